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
//   editor's key handling.
//
// Every open runs in a fresh child process of this program, the two programs
// alternating (A B A B ...), so that a busy spell of a shared machine falls on
// both; a verdict is the median of the per-pair ratios. The files are UTF-8,
// 65,536 lines per MB.
//
//   open_file_bench [--sizes 1,10,50] [--pairs 5] [--timeout SECONDS]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (for
// example xcb under Xvfb).

#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/text_document_view.h"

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

// Drives one open in this process and prints its figures on one line:
// open seconds, longest stall, setPlainText seconds (plain program only, else
// 0), peak KiB with the file open, edit + undo seconds, resize seconds.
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
    const auto print = [&](double edit_seconds, double resize_seconds) {
        std::printf("%.6f %.6f %.6f %zu %.6f %.6f\n", open_seconds, stall, set_plain_text ? *set_plain_text : 0.0, peak,
                    edit_seconds, resize_seconds);
        std::fflush(stdout);
    };
    if (open_only) {
        print(0, 0);
        return 0;
    }

    // The window narrower, the text laid out to its end and shown from its
    // start: until the editor repaints.
    QTextEdit* edit = editor_holding(chars);
    if (!edit)
        return 7;
    edit->document()->documentLayout()->documentSize();
    run_for(300);
    trace("laid out, making the window narrower");
    watch.arm();
    const auto resize_start = clock_type::now();
    side.window->resize(side.window->width() - narrower_by, side.window->height());
    if (!run_until([&] { return watch.painted.has_value(); }, timeout))
        return 9;
    const double resize_seconds = seconds_between(resize_start, *watch.painted);

    trace("repainted");
    // Edit at the end of the fully laid-out text.
    edit->document()->documentLayout()->documentSize();
    run_for(300);
    side.caret_to_end(*edit);
    run_for(300);
    double edit_seconds = 0;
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

    print(edit_seconds, resize_seconds);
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
    double resize = 0;
};

// 65,536 lines of 16 bytes per MB, some characters of two bytes.
QString write_test_file(const QTemporaryDir& dir, int megabytes)
{
    const QString path = dir.filePath(QStringLiteral("text-%1mb.txt").arg(megabytes));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const qsizetype lines = qsizetype(65536) * megabytes;
    QByteArray chunk;
    for (qsizetype i = 0; i < lines; ++i) {
        chunk += QByteArray::number(i % 10000000).rightJustified(7, '0');
        chunk += ": na\xc3\xafve\n"; // 9 bytes, 8 characters
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return path;
}

// Characters of the file as a QTextDocument counts them: one per character
// (all in the basic plane), line breaks included, plus the final paragraph
// separator.
qsizetype characters_of(int megabytes)
{
    return qsizetype(65536) * megabytes * 15 + 1;
}

child_result run_child(const QString& side, const QString& path, int megabytes, double timeout)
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
                {QStringLiteral("--child"), side, path, QString::number(characters_of(megabytes)),
                 QString::number(timeout), megabytes <= full_size ? QStringLiteral("all") : QStringLiteral("open")});
    // Room for the start and the later steps besides the open itself.
    if (!child.waitForFinished(static_cast<int>((timeout + 60) * 1000))) {
        child.kill();
        child.waitForFinished(-1);
        result.failure = QStringLiteral("no text shown within %1 s").arg(timeout);
        return result;
    }
    // The figures are the last line; the program may log before it.
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> fields = lines.back().trimmed().split(' ');
    if (child.exitCode() != 0 || fields.size() != 6) {
        result.failure = child.exitCode() == 6 ? QStringLiteral("no text shown within %1 s").arg(timeout)
                                               : QStringLiteral("child failed with %1").arg(child.exitCode());
        return result;
    }
    result.ok = true;
    result.open = fields[0].toDouble();
    result.stall = fields[1].toDouble();
    result.set_plain_text = fields[2].toDouble();
    result.peak_kib = fields[3].toDouble();
    result.edit = fields[4].toDouble();
    result.resize = fields[5].toDouble();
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
    std::printf("%-62s %6.2f  (min %.2f, max %.2f, %zu pairs)", what.c_str(), m, ratios.front(), ratios.back(),
                ratios.size());
    if (goal > 0)
        std::printf("  goal <= %.2f %s", goal, m <= goal ? "met" : "MISSED");
    std::printf("\n");
}

void run_size(const QTemporaryDir& dir, int megabytes, int pairs, double timeout)
{
    const QString path = write_test_file(dir, megabytes);
    if (path.isEmpty()) {
        std::printf("%d MB: cannot write the test file\n", megabytes);
        return;
    }
    std::vector<child_result> pelkora;
    std::vector<child_result> plain;
    for (int i = 0; i < pairs; ++i) {
        pelkora.push_back(run_child(QStringLiteral("pelkora"), path, megabytes, timeout));
        plain.push_back(run_child(QStringLiteral("plain"), path, megabytes, timeout));
        const child_result& a = pelkora.back();
        const child_result& b = plain.back();
        std::printf(
            "  %d MB pair %d: open %s vs %.3f s, stall %s vs %.3f s (setPlainText %.3f s), peak %s vs %.0f MiB, "
            "edit+undo %s vs %.4f s, narrower %s vs %.3f s\n",
            megabytes, i + 1, a.ok ? QByteArray::number(a.open, 'f', 3).constData() : "-", b.open,
            a.ok ? QByteArray::number(a.stall, 'f', 3).constData() : "-", b.stall, b.set_plain_text,
            a.ok ? QByteArray::number(a.peak_kib / 1024, 'f', 0).constData() : "-", b.peak_kib / 1024,
            a.ok ? QByteArray::number(a.edit, 'f', 4).constData() : "-", b.edit,
            a.ok ? QByteArray::number(a.resize, 'f', 3).constData() : "-", b.resize);
        std::fflush(stdout);
        if (!a.ok || !b.ok) {
            std::printf("  %d MB: %s%s; no further pairs of this size\n", megabytes,
                        a.ok ? "" : ("Pelkora: " + a.failure.toStdString()).c_str(),
                        b.ok ? "" : (" plain: " + b.failure.toStdString()).c_str());
            break;
        }
    }
    std::vector<double> open;
    std::vector<double> stall_over;
    std::vector<double> memory;
    std::vector<double> edit;
    std::vector<double> resize;
    std::vector<double> a_open, b_open, a_stall, b_stall, b_set, a_peak, b_peak, a_edit, b_edit, a_resize, b_resize;
    for (std::size_t i = 0; i < pelkora.size() && i < plain.size(); ++i) {
        const child_result& a = pelkora[i];
        const child_result& b = plain[i];
        if (!a.ok || !b.ok)
            continue;
        open.push_back(a.open / b.open);
        stall_over.push_back(a.stall - b.set_plain_text);
        memory.push_back(a.peak_kib / b.peak_kib);
        if (b.edit > 0 && b.resize > 0) {
            edit.push_back(a.edit / b.edit);
            resize.push_back(a.resize / b.resize);
            a_edit.push_back(a.edit);
            b_edit.push_back(b.edit);
            a_resize.push_back(a.resize);
            b_resize.push_back(b.resize);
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
        std::printf("%d MB: no complete pair\n", megabytes);
        return;
    }
    std::printf(
        "%d MB (medians: open %.3f vs %.3f s; longest stall %.3f vs %.3f s, plain setPlainText %.3f s; peak %.0f "
        "vs %.0f MiB)\n",
        megabytes, median(a_open), median(b_open), median(a_stall), median(b_stall), median(b_set), median(a_peak),
        median(b_peak));
    if (!edit.empty())
        std::printf("  (medians: %d edits and Undos %.4f vs %.4f s; narrower window %.3f vs %.3f s)\n", edits,
                    median(a_edit), median(b_edit), median(a_resize), median(b_resize));
    const std::string size = std::to_string(megabytes) + " MB";
    print_ratio("  File > Open " + size + ", Return to text shown: Pelkora vs QTextEdit", open, 1.25);
    std::sort(stall_over.begin(), stall_over.end());
    const double over = median(stall_over);
    std::printf("  %-60s %+6.3f s (min %+.3f, max %+.3f)  goal <= +0.100 %s\n",
                "longest UI stall minus plain setPlainText time", over, stall_over.front(), stall_over.back(),
                over <= 0.1 ? "met" : "MISSED");
    const bool goals = megabytes == full_size;
    print_ratio("  peak resident memory with the file open", memory, goals ? 1.35 : 0);
    print_ratio("  one character and Undo at the end, " + std::to_string(edits) + " times", edit, goals ? 1.5 : 0);
    print_ratio("  window 160 px narrower, to the editor's first repaint", resize, goals ? 1.25 : 0);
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
    int pairs = 5;
    double timeout = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes") {
            sizes.clear();
            for (const QByteArray& size : QByteArray(argv[i + 1]).split(','))
                sizes.push_back(size.toInt());
        } else if (option == "--pairs") {
            pairs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--timeout") {
            timeout = std::strtod(argv[i + 1], nullptr);
        }
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    std::printf("File > Open in the whole program against a plain QTextEdit program; %d alternating pairs per size, "
                "platform %s\n",
                pairs, qgetenv("QT_QPA_PLATFORM").constData());
    for (int megabytes : sizes)
        run_size(dir, megabytes, pairs, timeout);
    return 0;
}
