#pragma once

// What the benchmarks that drive a whole program share. Every run is a fresh
// child process of the benchmark itself: the child starts the program (the
// whole one, or a plain Qt one), times steps each until the editor's next
// paint and prints each figure as "name value" on a line of its own; the
// parent runs the children and gathers what they printed.

#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"
#include "quobit/ui/editor/text_document_view.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_between(clock_type::time_point from, clock_type::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The peak resident memory of this process's own image. On Linux getrusage
// reports the larger of that and the peak of the process it was forked from
// (the benchmark itself, big once its texts are built), so the kernel's
// high-water mark of the current image is read instead.
inline std::size_t peak_resident_kib()
{
#if defined(__linux__)
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return static_cast<std::size_t>(std::strtoull(line.c_str() + 6, nullptr, 10));
    }
    return 0;
#elif defined(__unix__) || defined(__APPLE__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    return static_cast<std::size_t>(usage.ru_maxrss) / 1024;
#else
    return static_cast<std::size_t>(usage.ru_maxrss);
#endif
#else
    return 0;
#endif
}

// ---- in a child ---------------------------------------------------------------

// The length of the text that an editor shows, as a QTextDocument counts it
// (UTF-16 units with the line breaks, and one more): the widget's own for a
// plain QTextEdit. The whole program's editor holds only the lines near the
// view in its document: in its child this counts the model's text.
inline std::function<qsizetype(const QTextEdit&)>& text_length()
{
    static std::function<qsizetype(const QTextEdit&)> length = [](const QTextEdit& edit) {
        return qsizetype(edit.document()->characterCount());
    };
    return length;
}

// The length of the model's text of the whole program's editor, counted up
// to `enough` at most.
inline qsizetype model_text_length(const QTextEdit& edit, qsizetype enough = -1)
{
    const auto* view = dynamic_cast<const quobit::ui::text_document_view::text_view_type*>(&edit);
    if (!view || !view->model)
        return edit.document()->characterCount();
    qsizetype length = 0;
    for (const auto& line : view->model->lines()) {
        length += qsizetype(line.size()) + 1;
        if (enough >= 0 && length >= enough)
            break;
    }
    return length;
}

// Calls `run` with the whole program set up in this process as its main sets
// it up, its cloud the in-process fake; returns what `run` returns.
template <class Run>
int in_whole_program(int& argc, char** argv, Run&& run)
{
    quobit::give_large_blocks_their_own_memory();
    quobit::qt_string_converter string_converter;
    quobit::ui::ui_theme::set_instance(std::make_unique<quobit::ui::desktop::desktop_ui_theme>());
    quobit::ui::desktop::desktop_application application(argc, argv);
    application.config().set_fake_cloud(true);
    text_length() = [](const QTextEdit& edit) { return model_text_length(edit); };
    if (std::unique_ptr<QStyle> style = quobit::ui::ui_theme::instance().create_style())
        QApplication::setStyle(style.release());
    return run(application);
}

// Prints one figure of the child as "name value" on its own line, at once:
// a child that is ended later keeps what it has printed.
inline void report(const char* name, double value)
{
    std::printf("%s %.6f\n", name, value);
    std::fflush(stdout);
}

// Runs the event loop for `ms` milliseconds.
inline void run_for(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until `done` or `seconds` have passed.
inline bool run_until(const std::function<bool()>& done, double seconds)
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

inline void send_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// Whether `edit` shows a text of at least `chars` characters.
inline bool holds_at_least(const QTextEdit& edit, qsizetype chars)
{
    if (dynamic_cast<const quobit::ui::text_document_view::text_view_type*>(&edit))
        return model_text_length(edit, chars) >= chars;
    return text_length()(edit) >= chars;
}

// The editor that holds the file: the shown text edit whose text has at
// least `chars` characters.
inline QTextEdit* editor_holding(qsizetype chars)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QTextEdit* edit : top->findChildren<QTextEdit*>())
            if (edit->isVisible() && holds_at_least(*edit, chars))
                return edit;
    return nullptr;
}

// Notes the time when the viewport of the editor has finished painting: the
// paint event is delivered from inside the filter, so the time taken is after
// the paint. Until an editor is given, any editor holding at least `chars`
// characters counts.
class paint_watch : public QObject {
public:
    explicit paint_watch(qsizetype chars) : chars_(chars) { QApplication::instance()->installEventFilter(this); }

    // From now on the next paint of the editor counts.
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
        if (edit_ ? edit != edit_ : !holds_at_least(*edit, chars_))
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

// Ends the child when a step runs past its time: the UI thread may be inside
// one layout pass that the event loop never returns from. The child prints
// "timeout <step>" and exits with 0, keeping what it has printed.
class watchdog {
public:
    explicit watchdog(double seconds) : seconds_(seconds), thread_([this] { run(); }) {}
    ~watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void arm(const char* step)
    {
        const std::lock_guard lock(mutex_);
        step_ = step;
        deadline_ = clock_type::now()
            + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds_));
        armed_ = true;
        changed_.notify_all();
    }
    void disarm()
    {
        const std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                changed_.wait(lock);
                continue;
            }
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_
                && clock_type::now() >= deadline_) {
                std::printf("timeout %s\n", step_.c_str());
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
    }

    double seconds_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string step_;
    clock_type::time_point deadline_;
    bool armed_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// ---- in the parent --------------------------------------------------------------

// What one child printed: its figures by name, and the step it timed out in.
struct child_result {
    std::map<std::string, double> figures;
    std::string timed_out;
    QString failure;

    std::optional<double> figure(const std::string& name) const
    {
        const auto found = figures.find(name);
        if (found == figures.end())
            return std::nullopt;
        return found->second;
    }
};

// Runs this program again as "--child" followed by `arguments` and gathers
// what it printed; a child still running after `seconds` is ended.
inline child_result run_child(const QStringList& arguments, double seconds)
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
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    if (!child.waitForFinished(static_cast<int>(seconds * 1000))) {
        child.kill();
        child.waitForFinished(-1);
        result.failure = QStringLiteral("not finished within %1 s").arg(seconds);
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
    if (result.failure.isEmpty() && child.exitCode() != 0)
        result.failure = QStringLiteral("child failed with %1").arg(child.exitCode());
    return result;
}

// Prints the child's figures as " name=value" and the step it timed out in,
// if any, on the current line.
inline void print_figures(const child_result& result)
{
    for (const auto& [name, value] : result.figures)
        std::printf(" %s=%.3f", name.c_str(), value);
    if (!result.timed_out.empty())
        std::printf(" time-out in %s", result.timed_out.c_str());
}

} // namespace bench
