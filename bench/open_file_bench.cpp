// Opening a large file in the whole program, as a user does it, against a
// plain Qt program with one QTextEdit doing the same:
// - File > Open, the file's path typed into the file dialog, Return; timed
//   from the Return until the editor has painted the file's text;
// - the longest stall of the UI thread meanwhile (a 10 ms heartbeat timer,
//   the largest gap between its ticks, until a second after the text shows),
//   against the plain program's own QTextEdit::setPlainText time;
// - the peak resident memory with the file open;
// - the window made 160 px narrower: until the editor's first repaint;
// - one typed character and its Undo at the end of the text, through the
//   editor's key handling;
// - with the caret still at the end, the window made 100 px lower, 100 px
//   higher again, 160 px narrower and 160 px wider again: each until the
//   editor's first repaint.
// Files of more than 10 MB are not laid out to their end first (that takes
// QTextEdit minutes): there the four resizes are measured at the start of the
// text, right after it shows, and nothing is edited.
//
// Every size is measured with a file of short lines and one of long lines
// that wrap. Every open runs in a fresh child process of this program, the
// two programs alternating (A B A B ...), so that a busy spell of a shared
// machine falls on both; a verdict is the median of the per-pair ratios. The
// files are UTF-8: 65,536 short lines per MB, or lines of 170 characters.
//
//   open_file_bench [--sizes 1,10,50] [--lines short,wrapping] [--pairs 5]
//                   [--timeout SECONDS]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (for
// example xcb under Xvfb).

#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/editor/text_document_view.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// The editor's viewport in both programs while a file opens.
constexpr int viewport_width = 1000;
constexpr int viewport_height = 700;
constexpr int narrower_by = 160;
constexpr int lower_by = 100;
// The size whose memory, editing and narrower window have goals; smaller
// files are measured the same way, larger ones only while they open (laying a
// text out to its end takes QTextEdit minutes there).
constexpr int full_size = 10;
constexpr int edits = 5;

double seconds_between(clock_type::time_point from, clock_type::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// With OPEN_FILE_BENCH_TRACE set, a child tells on stderr where it is.
void trace(const char* step)
{
    static const bool on = std::getenv("OPEN_FILE_BENCH_TRACE") != nullptr;
    static const auto start = clock_type::now();
    if (on)
        std::fprintf(stderr, "%8.3f s  %s\n", seconds_between(start, clock_type::now()), step);
}

// The peak resident memory of this process, in KiB.
std::size_t peak_resident_kib()
{
#if defined(__linux__)
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return static_cast<std::size_t>(std::strtoull(line.c_str() + 6, nullptr, 10));
    }
#endif
    return 0;
}

// Runs the event loop for `ms` milliseconds.
void run_for(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until `done` or `seconds` have passed.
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

// ---- what a child measures ---------------------------------------------------

// The editor that holds the file: the text edit whose document has at least
// `chars` characters.
QTextEdit* editor_holding(qsizetype chars)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QTextEdit* edit : top->findChildren<QTextEdit*>())
            if (edit->document()->characterCount() >= chars)
                return edit;
    return nullptr;
}

// Notes the time when the viewport of an editor holding the file has finished
// painting: the paint event is delivered from inside the filter, so the time
// taken is after the paint.
class paint_watch : public QObject {
public:
    explicit paint_watch(qsizetype chars) : chars_(chars) { QApplication::instance()->installEventFilter(this); }

    // From now on the next paint of the editor counts.
    void arm() { painted.reset(); }

    std::optional<clock_type::time_point> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || inside_ || painted || !watched->isWidgetType())
            return false;
        auto* edit = qobject_cast<QTextEdit*>(static_cast<QWidget*>(watched)->parentWidget());
        if (!edit || edit->viewport() != watched || edit->document()->characterCount() < chars_)
            return false;
        inside_ = true;
        QCoreApplication::sendEvent(watched, event);
        inside_ = false;
        painted = clock_type::now();
        return true;
    }

private:
    qsizetype chars_;
    bool inside_ = false;
};

// The largest gap between the ticks of a 10 ms timer.
class heartbeat {
public:
    heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = clock_type::now();
            longest_ = std::max(longest_, seconds_between(last_, now));
            last_ = now;
        });
    }
    void start()
    {
        last_ = clock_type::now();
        longest_ = 0;
        timer_.start();
    }
    double stop()
    {
        timer_.stop();
        return std::max(longest_, seconds_between(last_, clock_type::now()));
    }

private:
    QTimer timer_;
    clock_type::time_point last_;
    double longest_ = 0;
};

// The side that differs between the two programs.
struct program_side {
    // Opens the file dialog through the program's own File > Open.
    std::function<void()> open_dialog;
    // Puts the caret at the end of the text of `edit`.
    std::function<void(QTextEdit&)> caret_to_end;
    // The editor of the selected document; null while there is none.
    std::function<QTextEdit*()> editor;
    QWidget* window = nullptr;
};

void send_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

QFileDialog* visible_file_dialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Sizes the window so that `edit`'s viewport is `width` x `height`.
void size_viewport(QWidget& window, QTextEdit& edit, int width, int height)
{
    for (int i = 0; i < 3; ++i) {
        const QSize viewport = edit.viewport()->size();
        if (viewport == QSize(width, height))
            return;
        window.resize(window.size() + QSize(width - viewport.width(), height - viewport.height()));
        run_for(100);
    }
}

// The window resized by `by`, until the editor's first repaint; nothing when
// it does not repaint within `timeout`.
std::optional<double> resized_seconds(program_side& side, paint_watch& watch, QSize by, double timeout)
{
    run_for(300);
    watch.arm();
    const auto t = clock_type::now();
    side.window->resize(side.window->size() + by);
    if (!run_until([&] { return watch.painted.has_value(); }, timeout))
        return std::nullopt;
    return seconds_between(t, *watch.painted);
}

// The resizes measured one after another, each from the size before.
struct resize_step {
    const char* name;
    QSize by;
};
const resize_step resize_steps[] = {
    {"lower", {0, -lower_by}},
    {"higher", {0, lower_by}},
    {"narrower", {-narrower_by, 0}},
    {"wider", {narrower_by, 0}},
};
constexpr int resize_count = 4;
constexpr int field_count = 6 + resize_count;

// Drives one open in this process and prints its figures on one line:
// open seconds, longest stall, setPlainText seconds (plain program only, else
// 0), peak KiB with the file open, edit + undo seconds, the narrower window's
// seconds, then the seconds of the lower, higher, narrower and wider window
// (with the caret at the end when `open_only` is false, else at the start).
int measure(program_side& side, const QString& path, qsizetype chars, double timeout, bool open_only,
            const double* set_plain_text)
{
    // The window up and idle, its editor at the common size.
    if (!run_until([&] { return side.window && side.window->isVisible() && side.editor(); }, timeout))
        return 3;
    run_for(300);
    size_viewport(*side.window, *side.editor(), viewport_width, viewport_height);
    run_for(300);

    trace("window ready, opening the file dialog");
    side.open_dialog();
    QFileDialog* dialog = nullptr;
    if (!run_until([&] { return (dialog = visible_file_dialog()) != nullptr; }, timeout))
        return 4;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return 5;
    name->setFocus();
    name->setText(path);
    run_for(300);

    paint_watch watch(chars);
    heartbeat beat;
    beat.start();
    const auto start = clock_type::now();
    trace("Return");
    send_key(name, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    if (!run_until([&] { return watch.painted.has_value(); }, timeout))
        return 6;
    const double open_seconds = seconds_between(start, *watch.painted);
    trace("text shown");
    run_for(1000);
    const double stall = beat.stop();
    const std::size_t peak = peak_resident_kib();
    double edit_seconds = 0;
    double narrower_seconds = 0;
    std::vector<double> resizes;
    const auto print = [&] {
        std::printf("%.6f %.6f %.6f %zu %.6f %.6f", open_seconds, stall, set_plain_text ? *set_plain_text : 0.0, peak,
                    edit_seconds, narrower_seconds);
        for (double r : resizes)
            std::printf(" %.6f", r);
        std::printf("\n");
        std::fflush(stdout);
    };
    QTextEdit* edit = editor_holding(chars);
    if (!edit)
        return 7;

    if (!open_only) {
        // The window narrower, the text laid out to its end and shown from its
        // start: until the editor repaints.
        edit->document()->documentLayout()->documentSize();
        run_for(300);
        trace("laid out, making the window narrower");
        watch.arm();
        const auto resize_start = clock_type::now();
        side.window->resize(side.window->width() - narrower_by, side.window->height());
        if (!run_until([&] { return watch.painted.has_value(); }, timeout))
            return 9;
        narrower_seconds = seconds_between(resize_start, *watch.painted);
        // Back to the common width.
        side.window->resize(side.window->width() + narrower_by, side.window->height());

        trace("repainted");
        // Edit at the end of the fully laid-out text.
        edit->document()->documentLayout()->documentSize();
        run_for(300);
        side.caret_to_end(*edit);
        run_for(300);
        for (int i = 0; i < edits; ++i) {
            const auto t = clock_type::now();
            send_key(edit, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::processEvents();
            send_key(edit, Qt::Key_Z, Qt::ControlModifier, QString());
            QApplication::processEvents();
            edit_seconds += seconds_between(t, clock_type::now());
        }
        if (edit->document()->characterCount() != chars)
            return 8;
    }

    // The window lower, higher, narrower and wider, each until the editor
    // repaints.
    for (int i = 0; i < resize_count; ++i) {
        trace(resize_steps[i].name);
        const std::optional<double> seconds = resized_seconds(side, watch, resize_steps[i].by, timeout);
        if (!seconds)
            return 10 + i;
        resizes.push_back(*seconds);
    }
    trace("repainted");
    print();
    return 0;
}

// ---- the two programs ------------------------------------------------------

int pelkora_child(int argc, char** argv, const QString& path, qsizetype chars, double timeout, bool open_only)
{
    // As the program's main does.
    quobit::give_large_blocks_their_own_memory();
    quobit::qt_string_converter string_converter;
    quobit::ui::ui_theme::set_instance(std::make_unique<quobit::ui::desktop::desktop_ui_theme>());
    quobit::ui::desktop::desktop_application application(argc, argv);
    application.config().set_fake_cloud(true);
    if (std::unique_ptr<QStyle> style = quobit::ui::ui_theme::instance().create_style())
        QApplication::setStyle(style.release());

    program_side side;
    side.open_dialog = [&] { application.open_file_from_dialog(); };
    side.editor = [&]() -> QTextEdit* {
        if (QWidget* window = application.current_main_window())
            for (QWidget* child : window->findChildren<QWidget*>())
                if (auto* view = dynamic_cast<quobit::ui::text_document_view*>(child); view && view->isVisible())
                    return view->text_view();
        return nullptr;
    };
    side.caret_to_end = [](QTextEdit& edit) {
        auto* view = dynamic_cast<quobit::ui::text_document_view::text_view_type*>(&edit);
        if (!view)
            return;
        const tmvc::position end = view->model->end_position();
        view->controller->select(end, end);
    };
    int result = 2;
    QTimer::singleShot(0, [&] {
        run_until([&] { return application.current_main_window() != nullptr; }, timeout);
        side.window = application.current_main_window();
        result = measure(side, path, chars, timeout, open_only, nullptr);
        std::fflush(stdout);
        std::_Exit(result); // tearing the program down is not part of opening
    });
    QApplication::exec();
    return result;
}

int plain_child(int argc, char** argv, const QString& path, qsizetype chars, double timeout, bool open_only)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto* edit = new QTextEdit(&window);
    window.setCentralWidget(edit);
    double set_plain_text = 0;
    QMenu* file_menu = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file_menu->addAction(QStringLiteral("&Open..."));
    QObject::connect(open, &QAction::triggered, &window, [&] {
        auto* dialog = new QFileDialog(&window, QStringLiteral("Select file to open"));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        QObject::connect(dialog, &QDialog::finished, dialog, [&, dialog](int result) {
            const QStringList files = dialog->selectedFiles();
            dialog->deleteLater();
            if (result != QDialog::Accepted || files.isEmpty())
                return;
            QFile file(files.front());
            if (!file.open(QIODevice::ReadOnly))
                return;
            const QString text = QString::fromUtf8(file.readAll());
            const auto start = clock_type::now();
            edit->setPlainText(text);
            set_plain_text = seconds_between(start, clock_type::now());
        });
        dialog->open();
    });
    window.show();

    program_side side;
    side.window = &window;
    side.open_dialog = [open] { open->trigger(); };
    side.caret_to_end = [](QTextEdit& e) { e.moveCursor(QTextCursor::End); };
    side.editor = [edit] { return edit; };
    int result = 2;
    QTimer::singleShot(0, [&] {
        result = measure(side, path, chars, timeout, open_only, &set_plain_text);
        std::fflush(stdout);
        std::_Exit(result);
    });
    QApplication::exec();
    return result;
}

// ---- the parent: files, children, ratios ------------------------------------

struct child_result {
    bool ok = false;
    QString failure;
    double open = 0;
    double stall = 0;
    double set_plain_text = 0;
    double peak_kib = 0;
    double edit = 0;
    double narrower = 0;
    std::vector<double> resizes;
};

// A test file and the characters of its text as a QTextDocument counts them:
// one per character (all in the basic plane), line breaks included, plus the
// final paragraph separator.
struct test_file {
    QString path;
    qsizetype chars = 0;
};

// `megabytes` MB of UTF-8, some characters of two bytes: short lines (65,536
// lines of 16 bytes per MB) or lines of 170 characters that wrap in the
// editor.
test_file write_test_file(const QTemporaryDir& dir, int megabytes, bool wrapping)
{
    test_file result;
    result.path = dir.filePath(QStringLiteral("text-%1mb-%2.txt")
                                   .arg(megabytes)
                                   .arg(wrapping ? QStringLiteral("wrapping") : QStringLiteral("short")));
    QFile file(result.path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const qsizetype bytes = qsizetype(megabytes) << 20;
    QByteArray words;
    while (words.size() < 200)
        words += "lorem ipsum dolor sit amet, consectetur na\xc3\xafve adipiscing elit; ";
    QByteArray chunk;
    qsizetype written = 0;
    qsizetype chars = 1;
    for (qsizetype i = 0; written + chunk.size() < bytes; ++i) {
        QByteArray line = QByteArray::number(i % 10000000).rightJustified(7, '0');
        if (wrapping) {
            line += ": ";
            // 170 characters: the words' two-byte character counts once.
            qsizetype n = 0;
            qsizetype take = 0;
            while (take < words.size() && 9 + n < 170) {
                if (words[take] != '\xc3')
                    ++n;
                ++take;
            }
            line += words.left(take);
            chars += 9 + n + 1;
        } else {
            line += ": na\xc3\xafve"; // 8 bytes, 7 characters
            chars += 15;
        }
        chunk += line;
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            written += chunk.size();
            chunk.clear();
        }
    }
    file.write(chunk);
    // The last line's break ends the text: QTextDocument counts it as an empty
    // last paragraph, whose separator is the one counted at the start.
    result.chars = chars;
    return result;
}

child_result run_child(const QString& side, const test_file& file, bool full, double timeout)
{
    child_result result;
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    // Settings and data of the child's own: a first open every time.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), side, file.path, QString::number(file.chars), QString::number(timeout),
                 full ? QStringLiteral("all") : QStringLiteral("open")});
    // Room for the start and the later steps besides the open itself; a
    // child stuck inside one layout cannot tell its own time out.
    if (!child.waitForFinished(static_cast<int>((timeout + 60) * 1000))) {
        child.kill();
        child.waitForFinished(-1);
        result.failure = QStringLiteral("not finished within %1 s").arg(timeout + 60);
        return result;
    }
    // The figures are the last line; the program may log before it.
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> fields = lines.back().trimmed().split(' ');
    if (child.exitCode() != 0 || fields.size() != field_count) {
        const int code = child.exitCode();
        if (code == 6)
            result.failure = QStringLiteral("no text shown within %1 s").arg(timeout);
        else if (code >= 10 && code < 10 + resize_count)
            result.failure = QStringLiteral("no repaint within %1 s after the window was made %2")
                                 .arg(timeout)
                                 .arg(QString::fromLatin1(resize_steps[code - 10].name));
        else
            result.failure = QStringLiteral("child failed with %1").arg(code);
        return result;
    }
    result.ok = true;
    result.open = fields[0].toDouble();
    result.stall = fields[1].toDouble();
    result.set_plain_text = fields[2].toDouble();
    result.peak_kib = fields[3].toDouble();
    result.edit = fields[4].toDouble();
    result.narrower = fields[5].toDouble();
    for (int i = 0; i < resize_count; ++i)
        result.resizes.push_back(fields[6 + i].toDouble());
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void print_ratio(const std::string& what, std::vector<double> ratios, double goal)
{
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    const double m = median(ratios);
    std::printf("%-66s %6.2f  (min %.2f, max %.2f, %zu pairs)", what.c_str(), m, ratios.front(), ratios.back(),
                ratios.size());
    if (goal > 0)
        std::printf("  goal <= %.2f %s", goal, m <= goal ? "met" : "MISSED");
    std::printf("\n");
}

// A resize's verdict: the ratio of the medians' pairs, met also within 50 ms of
// a plain program that repaints in under 40 ms.
void print_resize(const std::string& what, const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty())
        return;
    std::vector<double> ratios;
    std::vector<double> over;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ratios.push_back(b[i] > 0 ? a[i] / b[i] : 0);
        over.push_back(a[i] - b[i]);
    }
    const double m = median(ratios);
    const double plain = median(b);
    const double excess = median(over);
    const bool met = m <= 1.25 || (plain < 0.040 && excess <= 0.050);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-66s %6.2f  (min %.2f, max %.2f; %.3f vs %.3f s, %+.3f s)  goal <= 1.25 or +0.050 s %s\n",
                what.c_str(), m, ratios.front(), ratios.back(), median(a), plain, excess, met ? "met" : "MISSED");
}

void run_size(const QTemporaryDir& dir, int megabytes, bool wrapping, int pairs, double timeout)
{
    const test_file file = write_test_file(dir, megabytes, wrapping);
    const std::string kind = wrapping ? "wrapping lines" : "short lines";
    const std::string size = std::to_string(megabytes) + " MB " + kind;
    if (file.path.isEmpty()) {
        std::printf("%s: cannot write the test file\n", size.c_str());
        return;
    }
    const bool full = megabytes <= full_size;
    std::vector<child_result> pelkora;
    std::vector<child_result> plain;
    for (int i = 0; i < pairs; ++i) {
        pelkora.push_back(run_child(QStringLiteral("pelkora"), file, full, timeout));
        plain.push_back(run_child(QStringLiteral("plain"), file, full, timeout));
        const child_result& a = pelkora.back();
        const child_result& b = plain.back();
        const auto figure = [](const child_result& r, double value, int decimals) {
            return r.ok ? QByteArray::number(value, 'f', decimals) : QByteArray("-");
        };
        std::printf("  %s pair %d: open %s vs %s s, stall %s vs %s s (setPlainText %s s), peak %s vs %s MiB",
                    size.c_str(), i + 1, figure(a, a.open, 3).constData(), figure(b, b.open, 3).constData(),
                    figure(a, a.stall, 3).constData(), figure(b, b.stall, 3).constData(),
                    figure(b, b.set_plain_text, 3).constData(), figure(a, a.peak_kib / 1024, 0).constData(),
                    figure(b, b.peak_kib / 1024, 0).constData());
        if (full)
            std::printf(", edit+undo %s vs %s s, narrower %s vs %s s", figure(a, a.edit, 4).constData(),
                        figure(b, b.edit, 4).constData(), figure(a, a.narrower, 3).constData(),
                        figure(b, b.narrower, 3).constData());
        for (int r = 0; r < resize_count; ++r)
            std::printf(", %s %s vs %s s", resize_steps[r].name, figure(a, a.ok ? a.resizes[r] : 0, 3).constData(),
                        figure(b, b.ok ? b.resizes[r] : 0, 3).constData());
        std::printf("\n");
        std::fflush(stdout);
        if (!a.ok || !b.ok) {
            std::printf("  %s: %s%s; no further pairs of this file\n", size.c_str(),
                        a.ok ? "" : ("Pelkora: " + a.failure.toStdString()).c_str(),
                        b.ok ? "" : (" plain: " + b.failure.toStdString()).c_str());
            break;
        }
    }
    std::vector<double> open, stall_over, memory, edit, narrower;
    std::vector<double> a_open, b_open, a_stall, b_stall, b_set, a_peak, b_peak, a_narrower, b_narrower;
    std::vector<std::vector<double>> a_resize(resize_count), b_resize(resize_count);
    for (std::size_t i = 0; i < pelkora.size() && i < plain.size(); ++i) {
        const child_result& a = pelkora[i];
        const child_result& b = plain[i];
        if (!a.ok || !b.ok)
            continue;
        open.push_back(a.open / b.open);
        stall_over.push_back(a.stall - b.set_plain_text);
        memory.push_back(a.peak_kib / b.peak_kib);
        if (full && b.edit > 0) {
            edit.push_back(a.edit / b.edit);
            a_narrower.push_back(a.narrower);
            b_narrower.push_back(b.narrower);
        }
        for (int r = 0; r < resize_count; ++r) {
            a_resize[r].push_back(a.resizes[r]);
            b_resize[r].push_back(b.resizes[r]);
        }
        a_open.push_back(a.open);
        b_open.push_back(b.open);
        a_stall.push_back(a.stall);
        b_stall.push_back(b.stall);
        b_set.push_back(b.set_plain_text);
        a_peak.push_back(a.peak_kib / 1024);
        b_peak.push_back(b.peak_kib / 1024);
    }
    if (open.empty()) {
        std::printf("%s: no complete pair\n", size.c_str());
        return;
    }
    std::printf("%s (medians: open %.3f vs %.3f s; longest stall %.3f vs %.3f s, plain setPlainText %.3f s; peak "
                "%.0f vs %.0f MiB)\n",
                size.c_str(), median(a_open), median(b_open), median(a_stall), median(b_stall), median(b_set),
                median(a_peak), median(b_peak));
    print_ratio("  File > Open, Return to text shown: Pelkora vs QTextEdit", open, 1.25);
    std::sort(stall_over.begin(), stall_over.end());
    const double over = median(stall_over);
    std::printf("  %-64s %+6.3f s (min %+.3f, max %+.3f)  goal <= +0.100 %s\n",
                "longest UI stall minus plain setPlainText time", over, stall_over.front(), stall_over.back(),
                over <= 0.1 ? "met" : "MISSED");
    print_ratio("  peak resident memory with the file open", memory, 1.35);
    print_ratio("  one character and Undo at the end, " + std::to_string(edits) + " times", edit, 1.5);
    print_resize("  laid out, at the start: window 160 px narrower", a_narrower, b_narrower);
    const std::string where = full ? "caret at the end" : "at the start";
    for (int r = 0; r < resize_count; ++r) {
        const resize_step& step = resize_steps[r];
        const int by = step.by.width() ? std::abs(step.by.width()) : std::abs(step.by.height());
        print_resize("  " + where + ": window " + std::to_string(by) + " px " + step.name, a_resize[r], b_resize[r]);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 7 && std::string(argv[1]) == "--child") {
        const QString side = QString::fromLocal8Bit(argv[2]);
        const QString path = QString::fromLocal8Bit(argv[3]);
        const qsizetype chars = std::strtoll(argv[4], nullptr, 10);
        const double timeout = std::strtod(argv[5], nullptr);
        const bool open_only = std::string(argv[6]) == "open";
        int child_argc = 1;
        if (side == QLatin1String("pelkora"))
            return pelkora_child(child_argc, argv, path, chars, timeout, open_only);
        return plain_child(child_argc, argv, path, chars, timeout, open_only);
    }

    std::vector<int> sizes{1, 10, 50};
    std::vector<bool> kinds{false, true};
    int pairs = 5;
    double timeout = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes") {
            sizes.clear();
            for (const QByteArray& size : QByteArray(argv[i + 1]).split(','))
                sizes.push_back(size.toInt());
        } else if (option == "--lines") {
            kinds.clear();
            for (const QByteArray& kind : QByteArray(argv[i + 1]).split(','))
                kinds.push_back(kind == "wrapping");
        } else if (option == "--pairs") {
            pairs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--timeout") {
            timeout = std::strtod(argv[i + 1], nullptr);
        }
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    std::printf("File > Open in the whole program against a plain QTextEdit program; %d alternating pairs per file, "
                "platform %s\n",
                pairs, qgetenv("QT_QPA_PLATFORM").constData());
    for (int megabytes : sizes)
        for (bool wrapping : kinds)
            run_size(dir, megabytes, wrapping, pairs, timeout);
    return 0;
}
