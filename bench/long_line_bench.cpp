// Lines without a place to break, and Undo and Redo far from the view, in the
// whole program:
// - a file of short lines with one line of base64 (letters and digits, so no
//   place to break in all of it: a blob, a hex dump, minified code) of 400 000
//   characters and of 2 MB, against the same file with a line of words of the
//   same length: File > Open until the text shows, then each step until the
//   editor's next repaint: Ctrl+End, Up into the long line, a letter, Enter,
//   Undo, Redo, Ctrl+Home, Page Down, the window narrower, Ctrl+A + Delete and
//   its Undo. A step of the blob is met at 1.25 times the same step of the
//   words, or within 50 ms;
// - after a paste of three lines of 300 000 letters into a text of short
//   lines, its Undo and Redo, against a plain QTextEdit program doing the
//   same; met at 1.25 times the plain program, or within 50 ms.
// Every run is a fresh child process of this program, the two sides
// alternating (A B A B ...), so that a busy spell of a shared machine falls on
// both; a verdict is the median of the per-pair ratios.
//
//   long_line_bench [--pairs 5] [--timeout SECONDS] [--only blob|paste]

#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"
#include "quobit/ui/desktop/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int window_width = 1000;
constexpr int window_height = 760;
constexpr int narrower_by = 160;
constexpr int short_lines_before = 100;
constexpr int pasted_line = 300000;

void report(const char* name, double value)
{
    std::printf("%s %.6f\n", name, value);
    std::fflush(stdout);
}

bool run_until(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void settle(int ms)
{
    run_until([] { return false; }, ms / 1000.0);
}

// The editor holding a text of at least `chars` characters.
QTextEdit* editor_holding(qsizetype chars)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QTextEdit* edit : top->findChildren<QTextEdit*>())
            if (edit->isVisible() && edit->document()->characterCount() >= chars)
                return edit;
    return nullptr;
}

// The time when an editor's viewport has finished its next paint: until an
// editor is given, any editor holding at least `chars` characters counts.
class paint_watch : public QObject {
public:
    explicit paint_watch(qsizetype chars) : chars_(chars) { QApplication::instance()->installEventFilter(this); }
    void arm() { painted.reset(); }
    void watch(QTextEdit* edit) { edit_ = edit; }
    std::optional<clock_type::time_point> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || inside_ || painted || !watched->isWidgetType())
            return false;
        auto* edit = qobject_cast<QTextEdit*>(static_cast<QWidget*>(watched)->parentWidget());
        if (!edit || edit->viewport() != watched)
            return false;
        if (edit_ ? edit != edit_ : edit->document()->characterCount() < chars_)
            return false;
        inside_ = true;
        QCoreApplication::sendEvent(watched, event);
        inside_ = false;
        painted = clock_type::now();
        return true;
    }

private:
    qsizetype chars_;
    QTextEdit* edit_ = nullptr;
    bool inside_ = false;
};

void send_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void send_keys(QWidget* target, QKeySequence::StandardKey which)
{
    const QKeyCombination combination = QKeySequence(which)[0];
    send_key(target, combination.key(), combination.keyboardModifiers());
}

// The step being timed, null between steps.
std::atomic<const char*> current_step{nullptr};

// Ends the child when a step runs past its time: the UI thread may be inside
// one layout pass that never returns to the event loop.
void start_watchdog(double seconds)
{
    std::thread([seconds] {
        for (;;) {
            const char* watched = current_step;
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            if (watched && current_step == watched) {
                std::printf("timeout %s\n", watched);
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
    }).detach();
}

// One timed step: `act`, then until the editor's next paint.
bool step(paint_watch& watch, const char* name, const std::function<void()>& act, double timeout)
{
    settle(300);
    current_step = name;
    watch.arm();
    const auto start = clock_type::now();
    act();
    if (!run_until([&] { return watch.painted.has_value(); }, timeout)) {
        std::printf("timeout %s\n", name);
        return false;
    }
    report(name, std::chrono::duration<double>(*watch.painted - start).count());
    current_step = nullptr;
    return true;
}

// The steps in a file with one long line near its end.
void blob_steps(QWidget& window, QTextEdit& edit, paint_watch& watch, double timeout)
{
    edit.setFocus();
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        return [=, &edit] { send_key(&edit, k, m, text); };
    };
    const auto keys = [&](QKeySequence::StandardKey which) { return [=, &edit] { send_keys(&edit, which); }; };
    if (!step(watch, "ctrl_end", key(Qt::Key_End, Qt::ControlModifier), timeout)
        || !step(watch, "up_into", key(Qt::Key_Up), timeout)
        || !step(watch, "letter", key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")), timeout)
        || !step(watch, "enter", key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")), timeout)
        || !step(watch, "undo", keys(QKeySequence::Undo), timeout)
        || !step(watch, "redo", keys(QKeySequence::Redo), timeout)
        || !step(watch, "ctrl_home", key(Qt::Key_Home, Qt::ControlModifier), timeout)
        || !step(watch, "page_down", key(Qt::Key_PageDown), timeout)
        || !step(
            watch, "narrower", [&] { window.resize(window.size() - QSize(narrower_by, 0)); }, timeout))
        return;
    send_keys(&edit, QKeySequence::SelectAll);
    if (!step(watch, "delete_all", key(Qt::Key_Delete), timeout))
        return;
    step(watch, "delete_undo", keys(QKeySequence::Undo), timeout);
}

// A paste of three long lines in the middle of the text, then its Undo and
// Redo.
void paste_steps(QTextEdit& edit, paint_watch& watch, double timeout)
{
    edit.setFocus();
    send_key(&edit, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < short_lines_before / 2; ++i)
        send_key(&edit, Qt::Key_Down);
    const QString letters(pasted_line, QLatin1Char('q'));
    QApplication::clipboard()->setText(letters + QLatin1Char('\n') + letters + QLatin1Char('\n') + letters);
    if (!step(
            watch, "paste", [&] { send_keys(&edit, QKeySequence::Paste); }, timeout))
        return;
    if (!step(
            watch, "paste_undo", [&] { send_keys(&edit, QKeySequence::Undo); }, timeout))
        return;
    step(
        watch, "paste_redo", [&] { send_keys(&edit, QKeySequence::Redo); }, timeout);
}

// Opens the file with `open` in `window`, then runs the steps of `what`, and
// ends the process.
void drive(QWidget& window, const std::function<void()>& open, const QString& what, qsizetype chars, double timeout)
{
    window.resize(window_width, window_height);
    settle(500);
    paint_watch watch(chars / 2);
    current_step = "open";
    const auto start = clock_type::now();
    open();
    if (!run_until([&] { return watch.painted.has_value(); }, timeout)) {
        std::printf("timeout open\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    report("open", std::chrono::duration<double>(*watch.painted - start).count());
    current_step = nullptr;
    QTextEdit* edit = editor_holding(chars / 2);
    if (!edit)
        std::_Exit(5);
    // The text may go: the steps count this editor's paints.
    watch.watch(edit);
    if (what == QLatin1String("blob"))
        blob_steps(window, *edit, watch, timeout);
    else
        paste_steps(*edit, watch, timeout);
    std::fflush(stdout);
    std::_Exit(0); // tearing the program down is not part of the figures
}

int pelkora_child(int argc, char** argv, const QString& what, const QString& path, qsizetype chars, double timeout)
{
    // As the program's main does.
    quobit::give_large_blocks_their_own_memory();
    quobit::qt_string_converter string_converter;
    quobit::ui::ui_theme::set_instance(std::make_unique<quobit::ui::desktop::desktop_ui_theme>());
    quobit::ui::desktop::desktop_application application(argc, argv);
    application.config().set_fake_cloud(true);
    if (std::unique_ptr<QStyle> style = quobit::ui::ui_theme::instance().create_style())
        QApplication::setStyle(style.release());
    QTimer::singleShot(0, [&] {
        run_until([&] { return application.current_main_window() != nullptr; }, 60);
        QWidget* window = application.current_main_window();
        if (!window)
            std::_Exit(3);
        drive(
            *window, [&] { application.open_file(path.toStdString()); }, what, chars, timeout);
    });
    return QApplication::exec();
}

int plain_child(int argc, char** argv, const QString& what, const QString& path, qsizetype chars, double timeout)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto* edit = new QTextEdit(&window);
    edit->setAcceptRichText(false);
    window.setCentralWidget(edit);
    window.show();
    QTimer::singleShot(0, [&] {
        drive(
            window,
            [&] {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    edit->setPlainText(QString::fromUtf8(file.readAll()));
            },
            what, chars, timeout);
    });
    return QApplication::exec();
}

// ---- the parent --------------------------------------------------------------

struct child_result {
    std::map<std::string, double> figures;
    std::string timed_out;
};

// `lines` short lines, the long line, one short line; the characters as
// QTextDocument counts them.
qsizetype write_file(const QString& path, const QString& long_line)
{
    QString text;
    for (int i = 0; i < short_lines_before; ++i)
        text += QStringLiteral("short line %1\n").arg(i);
    text += long_line + QStringLiteral("\nthe last line");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(text.toUtf8());
    return text.size() + 1;
}

QString base64_line(qsizetype length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString line(length, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        line[i] = QLatin1Char(alphabet[(state >> 16) % 62]);
    }
    return line;
}

QString words_line(qsizetype length)
{
    static const QString words = QStringLiteral(
        "lorem ipsum dolor sit amet, consectetur adipiscing elit; sed do eiusmod tempor incididunt ut labore ");
    QString line;
    line.reserve(length + words.size());
    while (line.size() < length)
        line += words;
    line.truncate(length);
    return line;
}

child_result run_child(const QStringList& arguments, double timeout)
{
    child_result result;
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    if (!child.waitForFinished(int((15 * timeout + 60) * 1000))) {
        child.kill();
        child.waitForFinished(-1);
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 2)
            continue;
        if (fields[0] == "timeout")
            result.timed_out = fields[1].toStdString();
        else
            result.figures[fields[0].toStdString()] = fields[1].toDouble();
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The verdict of one step: the median of `ours` against `theirs`, met at a
// ratio of 1.25 or within 50 ms.
void judge(const char* what, const std::vector<child_result>& ours, const std::vector<child_result>& theirs,
           const char* name, const char* their_side)
{
    std::vector<double> a, b, ratios;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        const auto x = ours[i].figures.find(name);
        const auto y = theirs[i].figures.find(name);
        if (x != ours[i].figures.end())
            a.push_back(x->second);
        if (y != theirs[i].figures.end())
            b.push_back(y->second);
        if (x != ours[i].figures.end() && y != theirs[i].figures.end() && y->second > 0)
            ratios.push_back(x->second / y->second);
    }
    if (a.empty()) {
        std::printf("  %-34s not measured\n", what);
        return;
    }
    const double mine = median(a);
    if (ratios.empty()) {
        std::printf("  %-34s %.3f s; %s: not measured (time-out)  %s\n", what, mine, their_side,
                    mine <= 0.050 ? "met" : "no verdict");
        return;
    }
    const double ratio = median(ratios);
    const bool met = ratio <= 1.25 || mine <= 0.050;
    std::printf("  %-34s %.3f vs %.3f s (%s), ratio %.2f (min %.2f, max %.2f)  %s\n", what, mine, median(b), their_side,
                ratio, *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                met ? "met" : "MISSED");
    std::fflush(stdout);
}

void print_runs(const char* label, int pair, const child_result& r)
{
    std::printf("    pair %d %s:", pair, label);
    for (const auto& [name, value] : r.figures)
        std::printf(" %s=%.3f", name.c_str(), value);
    if (!r.timed_out.empty())
        std::printf(" time-out in %s", r.timed_out.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void run_blob(const QTemporaryDir& dir, qsizetype length, const char* label, int pairs, double timeout)
{
    const QString blob = dir.filePath(QStringLiteral("blob-%1.txt").arg(length));
    const QString words = dir.filePath(QStringLiteral("words-%1.txt").arg(length));
    const qsizetype blob_chars = write_file(blob, base64_line(length));
    const qsizetype words_chars = write_file(words, words_line(length));
    std::printf("a line of %s characters of base64 against one of words, among short lines\n", label);
    std::vector<child_result> a, b;
    for (int i = 0; i < pairs; ++i) {
        a.push_back(run_child({QStringLiteral("pelkora"), QStringLiteral("blob"), blob, QString::number(blob_chars),
                               QString::number(timeout)},
                              timeout));
        b.push_back(run_child({QStringLiteral("pelkora"), QStringLiteral("blob"), words, QString::number(words_chars),
                               QString::number(timeout)},
                              timeout));
        print_runs("base64", i + 1, a.back());
        print_runs("words", i + 1, b.back());
    }
    const std::pair<const char*, const char*> steps[] = {
        {"open", "File > Open until the text shows"},
        {"ctrl_end", "Ctrl+End"},
        {"up_into", "Up into the long line"},
        {"letter", "a letter in it"},
        {"enter", "Enter in it"},
        {"undo", "Undo of the Enter"},
        {"redo", "Redo of the Enter"},
        {"ctrl_home", "Ctrl+Home"},
        {"page_down", "Page Down"},
        {"narrower", "window 160 px narrower"},
        {"delete_all", "Ctrl+A + Delete"},
        {"delete_undo", "Undo of the delete"},
    };
    for (const auto& [name, what] : steps)
        judge(what, a, b, name, "words");
}

void run_paste(const QTemporaryDir& dir, int pairs, double timeout)
{
    const QString path = dir.filePath(QStringLiteral("short.txt"));
    QString text;
    for (int i = 0; i < 2 * short_lines_before; ++i)
        text += QStringLiteral("short line %1\n").arg(i);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.close();
    const QString chars = QString::number(text.size() / 2);
    std::printf("a paste of three lines of %d letters into short lines, then its Undo and Redo, against plain "
                "QTextEdit\n",
                pasted_line);
    std::vector<child_result> a, b;
    for (int i = 0; i < pairs; ++i) {
        a.push_back(run_child(
            {QStringLiteral("pelkora"), QStringLiteral("paste"), path, chars, QString::number(timeout)}, timeout));
        b.push_back(run_child({QStringLiteral("plain"), QStringLiteral("paste"), path, chars, QString::number(timeout)},
                              timeout));
        print_runs("Pelkora", i + 1, a.back());
        print_runs("plain", i + 1, b.back());
    }
    judge("the paste", a, b, "paste", "plain");
    judge("its Undo", a, b, "paste_undo", "plain");
    judge("its Redo", a, b, "paste_redo", "plain");
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 7 && std::string(argv[1]) == "--child") {
        int child_argc = 1;
        const QString what = QString::fromLocal8Bit(argv[3]);
        const QString path = QString::fromLocal8Bit(argv[4]);
        const qsizetype chars = std::strtoll(argv[5], nullptr, 10);
        const double timeout = std::strtod(argv[6], nullptr);
        start_watchdog(timeout);
        if (std::string(argv[2]) == "pelkora")
            return pelkora_child(child_argc, argv, what, path, chars, timeout);
        return plain_child(child_argc, argv, what, path, chars, timeout);
    }
    int pairs = 5;
    double timeout = 60;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pairs")
            pairs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--timeout")
            timeout = std::strtod(argv[i + 1], nullptr);
        else if (option == "--only")
            only = argv[i + 1];
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    std::printf("%d alternating pairs, platform %s, step time-out %.0f s\n", pairs,
                qgetenv("QT_QPA_PLATFORM").constData(), timeout);
    if (only.empty() || only == "blob") {
        run_blob(dir, 400000, "400 000", pairs, timeout);
        run_blob(dir, 2 << 20, "2 MB (2 097 152)", pairs, timeout);
    }
    if (only.empty() || only == "paste")
        run_paste(dir, pairs, timeout);
    return 0;
}
