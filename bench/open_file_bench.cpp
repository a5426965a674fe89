// Opening a large file in the whole program and working in it as a user does,
// against a plain Qt program with one QTextEdit doing the same:
// - File > Open, the file's path typed into the file dialog, Return; timed
//   from the Return until the editor has painted the file's text;
// - the longest stall of the UI thread meanwhile (a 10 ms heartbeat timer,
//   the largest gap between its ticks, until shortly after the text shows),
//   against the plain program's own QTextEdit::setPlainText time;
// - the peak resident memory with the file open;
// - then, each until the editor's next repaint: Ctrl+End right after the text
//   shows, a letter and Enter near the end, Ctrl+S of the whole text (until
//   the file is written; the longest stall of the UI thread meanwhile, the
//   save's hold on the window, at most 0.1 s: the file is written off the UI
//   thread; the plain program writes it on its UI thread), a letter and Ctrl+S
//   again with a key right after it (until the key shows; the longest stall
//   meanwhile, at most 0.1 s: the key waits neither for the save's encoding
//   nor for its write, which go on meanwhile; the plain program saves first,
//   then takes the key), the window lower, higher,
//   narrower, wider, maximised and restored (the caret near the end), Page
//   Down from the start, a paste of 10 MB at the end, its Undo, the paste once
//   more and its Undo, Ctrl+A + Delete, its Undo and Redo, a paste as large as
//   the file at the end and its Undo, then a text action over the whole text:
//   its start, its answer, Accept, the Undo of the answer and its Redo (not
//   in the plain program), then another whose answer is rejected (the plain program
//   puts the whole text back over the short answer), and last a paste of 10
//   MB into an empty editor (a new tab; the plain program's editor emptied
//   first). The paste at the end of the file is judged against the same
//   paste into the empty editor of a program that opens nothing (a child of
//   its own), once more after its Undo there too: a change costs what it
//   changes, not the length of the text it goes into. Each first paste is
//   compared with a first one: the first large edit of a program takes fresh
//   memory from the system, the next reuses what the Undo freed, and the last
//   steps of a run find a heap warmed by all the steps before them. An edit
//   ends with the repaint that shows it; for each edit the longest stall of
//   the UI thread meanwhile is measured too, and judged on its own: at most
//   half a second.
// With more than one size, each longest stall is judged by how it grows
// from one size to the next: at most as the text grows, and a tenth more
// (from 50 to 100 MB: 2.2 times): a change must not cost more than the
// text's length does.
// The same text actions run once more over the OpenAI back-end against a
// stand-in server on 127.0.0.1 that answers with the whole text it was sent
// ("openai" in the figures): the start, the request sent whole, the answer
// in place, Accept, its Undo and Redo and a Reject, after a Ctrl+A + Delete
// and its Undo in the same run. Each of these steps, over either back-end,
// is judged against Ctrl+A + Delete and its Undo of its own run: its
// longest stall at most twice the larger of the two.
// The open, the memory after it and the Undo of Ctrl+A + Delete are judged
// against the plain program here; the peers' figures (Mousepad's) are taken
// by hand on the same machine.
// A step that has not repainted within the step time-out ends that child: it
// says so, and the steps after it are not measured for that program (the
// plain QTextEdit lays a large text out to its end in one pass for Ctrl+End,
// which may take it minutes).
//
// The texts: short lines, lines of 170 characters that wrap, a table of 20
// tab-separated fields a line, lines of 464 characters of words in capitals,
// and mixed CJK (CJK with emoji and tabs, every 50th line 10 000 characters).
// Every open runs in a fresh child process of this program, the two programs
// alternating (A B A B ...), so that a busy spell of a shared machine falls
// on both; a verdict is the median of the per-pair ratios.
//
//   open_file_bench [--sizes 10,50] [--texts short,wrapping,table,capitals,cjk]
//                   [--pairs 5] [--timeout SECONDS] [--plain no] [--openai no]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (for
// example xcb under Xvfb).

#include "quobit/documents/ai_text_document.h"
#include "quobit/session/document_manager.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/text/text_modification.h"
#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/open_documents/document_tab_widget.h"

#include "bench_support.h"
#include "openai_standin.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The helpers every whole-program bench shares (bench_support.h).
using namespace bench;

// The editor's viewport in both programs while a file opens. Narrower than
// the editor's 800-px page, so that a narrower window narrows the text's
// column in both.
constexpr int viewport_width = 760;
constexpr int viewport_height = 700;
constexpr int narrower_by = 160;
constexpr int lower_by = 100;
constexpr int paste_megabytes = 10;

// With OPEN_FILE_BENCH_TRACE set, a child tells on stderr where it is.
void trace(const char* step)
{
    static const bool on = std::getenv("OPEN_FILE_BENCH_TRACE") != nullptr;
    static const auto start = clock_type::now();
    if (!on)
        return;
    // The clock's own reading too, so that a profile taken meanwhile (perf
    // record -k CLOCK_MONOTONIC) can be cut at the steps.
    const auto now = clock_type::now();
    std::fprintf(stderr, "%8.3f s  (clock %.6f)  %s\n", seconds_between(start, now),
                 std::chrono::duration<double>(now.time_since_epoch()).count(), step);
}

// ---- what a child measures ---------------------------------------------------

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
    // The editor of the selected document; null while there is none.
    std::function<QTextEdit*()> editor;
    QWidget* window = nullptr;
    // The plain program's setPlainText time, once it has run.
    const double* set_plain_text = nullptr;
    // An empty editor, shown, for the last paste: a new tab, or the
    // plain program's editor emptied.
    std::function<QTextEdit*()> empty_editor;
    // Selects the whole text and has it replaced by a text action's short
    // answer, waiting for it; then rejects the answer, which puts the whole
    // text back.
    std::function<bool()> answer_over_all;
    std::function<void()> reject_answer;
    // Saves the text to its file; `saved` tells when it is written and the
    // text not changed since, `saving` whether a save still runs.
    std::function<void()> save;
    std::function<bool()> saved;
    std::function<bool()> saving;
    // The same a step at a time, where the program has text actions: the
    // action started over the whole text, whether its answer is in, and
    // the answer accepted (empty in the plain program).
    std::function<bool()> start_over_all;
    std::function<bool()> answered;
    std::function<void()> accept_answer;
    // Over a stand-in server: whether the request has reached it whole, and
    // letting its answer go (empty where the answer comes by itself).
    std::function<bool()> sent;
    std::function<void()> release_answer;
    // Only the open, Ctrl+A + Delete and its Undo, and the text actions.
    bool actions_only = false;
};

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

// The text of the paste: short lines, as many as make `megabytes` MB.
QString paste_text(int megabytes)
{
    QString text;
    const qsizetype units = qsizetype(megabytes) << 20;
    text.reserve(units + 32);
    for (int i = 0; text.size() < units; ++i)
        text += QStringLiteral("pasted %1 line\n").arg(i, 7, 10, QLatin1Char('0'));
    return text;
}

// One measured step: `act`, then until the editor's next repaint that shows
// the text whole; the longest stall of the UI thread meanwhile as
// "<step>_stall".
class stepper {
public:
    stepper(paint_watch& watch, watchdog& dog, double timeout) : watch_(watch), dog_(dog), timeout_(timeout) {}

    bool step(const char* name, const std::function<void()>& act)
    {
        run_for(300);
        return step_now(name, act, {});
    }

    // The same without the quiet time before it, the repaint awaited only
    // once `ready` holds: for what follows a step at once (the answer to a
    // request that the step before sent).
    bool step_now(const char* name, const std::function<void()>& act, const std::function<bool()>& ready)
    {
        trace(name);
        dog_.arm(name);
        watch_.arm();
        beat_.start();
        const auto start = clock_type::now();
        act();
        if (ready && !run_until(ready, timeout_))
            return timed_out(name);
        if (ready)
            watch_.arm();
        if (!run_until([&] { return watch_.painted.has_value(); }, timeout_))
            return timed_out(name);
        dog_.disarm();
        const double stall = beat_.stop();
        report(name, seconds_between(start, *watch_.painted));
        report((std::string(name) + "_stall").c_str(), stall);
        return true;
    }

    // A step that ends when `done` holds rather than with a repaint (a save).
    bool step_until(const char* name, const std::function<void()>& act, const std::function<bool()>& done)
    {
        run_for(300);
        return step_now_until(name, act, done);
    }

    // The same without the quiet time before it.
    bool step_now_until(const char* name, const std::function<void()>& act, const std::function<bool()>& done)
    {
        trace(name);
        dog_.arm(name);
        beat_.start();
        const auto start = clock_type::now();
        act();
        if (!run_until(done, timeout_))
            return timed_out(name);
        const auto ended = clock_type::now();
        dog_.disarm();
        report(name, seconds_between(start, ended));
        report((std::string(name) + "_stall").c_str(), beat_.stop());
        return true;
    }

    // A step that changes nothing on screen (a copy): `act`, then half a
    // second of the event loop; the longest stall meanwhile.
    void unseen_step(const char* name, const std::function<void()>& act)
    {
        run_for(300);
        trace(name);
        dog_.arm(name);
        beat_.start();
        const auto start = clock_type::now();
        act();
        const double took = seconds_between(start, clock_type::now());
        run_for(500);
        dog_.disarm();
        report(name, took);
        report((std::string(name) + "_stall").c_str(), beat_.stop());
    }

private:
    static bool timed_out(const char* name)
    {
        std::printf("timeout %s\n", name);
        std::fflush(stdout);
        return false;
    }

    paint_watch& watch_;
    watchdog& dog_;
    double timeout_;
    heartbeat beat_;
};

// A text action over the whole text: its start until the popup shows, the
// request sent whole (over a stand-in server), its answer until the answer
// shows, Accept, the Undo that takes the answer back, its Redo and the Undo
// of that; then another action whose answer is rejected.
template <class Key>
bool measure_action_steps(program_side& side, stepper& s, QTextEdit* edit, const Key& key, qsizetype whole)
{
    const auto undo = key(Qt::Key_Z, Qt::ControlModifier, {});
    const auto redo = key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {});
    if (side.start_over_all) {
        bool started = false;
        if (!s.step("action_start", [&] { started = side.start_over_all(); }) || !started)
            return false;
        if (side.sent) {
            if (!s.step_now_until(
                    "action_sent", [] {}, side.sent))
                return false;
            if (!s.step_now("action_answer", side.release_answer, side.answered))
                return false;
        } else if (!s.step_now(
                       "action_answer", [] {}, side.answered)) {
            return false;
        }
        if (!s.step("accept", side.accept_answer) || !s.step("accept_undo", undo))
            return false;
        run_for(300);
        report("whole_after_accept_undo", text_length()(*edit) == whole ? 1 : 0);
        if (!s.step("accept_redo", redo) || !s.step("accept_redo_undo", undo))
            return false;
        run_for(300);
        report("whole_after_accept_redo_undo", text_length()(*edit) == whole ? 1 : 0);
    }
    trace("a text action over the whole text");
    if (!side.answer_over_all() || !s.step("reject", side.reject_answer))
        return false;
    run_for(300);
    report("whole_after_reject", text_length()(*edit) == whole ? 1 : 0);
    return true;
}

// Only Ctrl+A + Delete and its Undo, to judge the text actions by, and the
// text actions.
template <class Key>
int measure_actions(program_side& side, stepper& s, QTextEdit* edit, const Key& key)
{
    const qsizetype whole = text_length()(*edit);
    send_key(edit, Qt::Key_A, Qt::ControlModifier);
    if (!s.step("delete_all", key(Qt::Key_Delete, Qt::NoModifier, {}))
        || !s.step("delete_undo", key(Qt::Key_Z, Qt::ControlModifier, {})))
        return 0;
    run_for(300);
    report("whole", text_length()(*edit) == whole ? 1 : 0);
    measure_action_steps(side, s, edit, key, whole);
    return 0;
}

// Drives one open and the steps after it in this process and prints each
// figure as it has it.
int measure(program_side& side, const QString& path, qsizetype chars, double timeout)
{
    // The window up and idle, its editor at the common size.
    if (!run_until([&] { return side.window && side.window->isVisible() && side.editor(); }, 60))
        return 3;
    run_for(300);
    size_viewport(*side.window, *side.editor(), viewport_width, viewport_height);
    run_for(300);

    trace("window ready, opening the file dialog");
    side.open_dialog();
    QFileDialog* dialog = nullptr;
    if (!run_until([&] { return (dialog = visible_file_dialog()) != nullptr; }, 60))
        return 4;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return 5;
    name->setFocus();
    name->setText(path);
    run_for(300);

    watchdog dog(timeout);
    paint_watch watch(chars / 2);
    heartbeat beat;
    beat.start();
    const auto start = clock_type::now();
    trace("Return");
    dog.arm("open");
    send_key(name, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    if (!run_until([&] { return watch.painted.has_value(); }, timeout)) {
        std::printf("timeout open\n");
        return 0;
    }
    dog.disarm();
    report("open", seconds_between(start, *watch.painted));
    trace("text shown");
    run_for(300);
    report("stall", beat.stop());
    if (side.set_plain_text)
        report("set_plain_text", *side.set_plain_text);
    QTextEdit* edit = editor_holding(chars / 2);
    if (!edit)
        return 7;
    report("peak_mib", double(peak_resident_kib()) / 1024);
    watch.watch(edit);
    edit->setFocus();

    stepper s(watch, dog, timeout);
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        return [=] { send_key(edit, k, m, text); };
    };
    if (side.actions_only)
        return measure_actions(side, s, edit, key);
    const auto resize = [&](QSize by) { return [&, by] { side.window->resize(side.window->size() + by); }; };
    if (!s.step("ctrl_end", key(Qt::Key_End, Qt::ControlModifier)))
        return 0;
    // Near the end: two lines up.
    send_key(edit, Qt::Key_Up, Qt::NoModifier);
    send_key(edit, Qt::Key_Up, Qt::NoModifier);
    if (!s.step("letter", key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"))))
        return 0;
    if (!s.step("enter", key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"))))
        return 0;
    if (!s.step_until("save", side.save, side.saved))
        return 0;
    // Ctrl+S, and a key at once while the save runs; the next step only once
    // the save is written, so that it measures nothing of the save.
    send_key(edit, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    if (!s.step("save_key", [&] {
            side.save();
            send_key(edit, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
        }))
        return 0;
    if (!run_until([&] { return !side.saving(); }, timeout)) {
        std::printf("timeout save_key_write\n");
        return 0;
    }
    if (!s.step("lower", resize({0, -lower_by})) || !s.step("higher", resize({0, lower_by}))
        || !s.step("narrower", resize({-narrower_by, 0})) || !s.step("wider", resize({narrower_by, 0})))
        return 0;
    if (!s.step("maximised", [&] { side.window->showMaximized(); })
        || !s.step("restored", [&] { side.window->showNormal(); }))
        return 0;
    // The text as the edits above left it: what the Undo steps below must
    // give back.
    const qsizetype whole = text_length()(*edit);
    send_key(edit, Qt::Key_Home, Qt::ControlModifier);
    if (!s.step("page_down", key(Qt::Key_PageDown)))
        return 0;

    QApplication::clipboard()->setText(paste_text(paste_megabytes));
    send_key(edit, Qt::Key_End, Qt::ControlModifier);
    if (!s.step("paste", key(Qt::Key_V, Qt::ControlModifier))
        || !s.step("paste_undo", key(Qt::Key_Z, Qt::ControlModifier))
        || !s.step("paste_again", key(Qt::Key_V, Qt::ControlModifier))
        || !s.step("paste_again_undo", key(Qt::Key_Z, Qt::ControlModifier)))
        return 0;
    send_key(edit, Qt::Key_A, Qt::ControlModifier);
    if (!s.step("delete_all", key(Qt::Key_Delete)) || !s.step("delete_undo", key(Qt::Key_Z, Qt::ControlModifier)))
        return 0;
    run_for(300);
    // The text came back whole.
    report("whole", text_length()(*edit) == whole ? 1 : 0);
    if (!s.step("delete_redo", key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier))
        || !s.step("redo_undo", key(Qt::Key_Z, Qt::ControlModifier)))
        return 0;
    // A paste as large as the file at its end.
    QApplication::clipboard()->setText(paste_text(int(QFileInfo(path).size() >> 20)));
    send_key(edit, Qt::Key_End, Qt::ControlModifier);
    if (!s.step("paste_same", key(Qt::Key_V, Qt::ControlModifier))
        || !s.step("paste_same_undo", key(Qt::Key_Z, Qt::ControlModifier)))
        return 0;
    run_for(300);
    report("whole_again", text_length()(*edit) == whole ? 1 : 0);
    // The whole text copied, then cut and the cut undone.
    send_key(edit, Qt::Key_A, Qt::ControlModifier);
    s.unseen_step("copy_all", key(Qt::Key_C, Qt::ControlModifier));
    if (!s.step("cut_all", key(Qt::Key_X, Qt::ControlModifier))
        || !s.step("cut_undo", key(Qt::Key_Z, Qt::ControlModifier)))
        return 0;
    run_for(300);
    report("whole_after_cut", text_length()(*edit) == whole ? 1 : 0);
    if (!measure_action_steps(side, s, edit, key, whole))
        return 0;
    // The same paste as at the end of the file, into an empty editor.
    QTextEdit* empty = side.empty_editor();
    if (!empty)
        return 0;
    QApplication::clipboard()->setText(paste_text(paste_megabytes));
    empty->setFocus();
    watch.watch(empty);
    s.step("paste_empty", [&] { send_key(empty, Qt::Key_V, Qt::ControlModifier); });
    return 0;
}

// In a program that opens nothing: the paste of 10 MB into its empty editor,
// its Undo and the paste once more, as the paste at the end of the file is
// measured right after the open.
int measure_fresh_paste(program_side& side, double timeout)
{
    if (!run_until([&] { return side.window && side.window->isVisible() && side.editor(); }, 60))
        return 3;
    run_for(300);
    size_viewport(*side.window, *side.editor(), viewport_width, viewport_height);
    run_for(300);
    QTextEdit* empty = side.empty_editor();
    if (!empty)
        return 0;
    watchdog dog(timeout);
    paint_watch watch(0);
    watch.watch(empty);
    empty->setFocus();
    stepper s(watch, dog, timeout);
    const auto key = [&](int k) { return [=] { send_key(empty, k, Qt::ControlModifier); }; };
    QApplication::clipboard()->setText(paste_text(paste_megabytes));
    if (s.step("fresh_paste", key(Qt::Key_V)) && s.step("fresh_paste_undo", key(Qt::Key_Z)))
        s.step("fresh_paste_again", key(Qt::Key_V));
    return 0;
}

// ---- the two programs ------------------------------------------------------

// The whole program, set up as its main sets it up (bench::in_whole_program).
int pelkora_child(quobit::ui::desktop::desktop_application& application, const QString& path, qsizetype chars,
                  double timeout, bool fresh, bench::openai_standin* standin)
{
    program_side side;
    if (standin) {
        application.config().set_use_openai(true);
        application.config().set_openai_key(L"bench-key-0123456789");
        side.actions_only = true;
        side.sent = [standin] { return standin->received(); };
        side.release_answer = [standin] { standin->release(); };
    }
    side.open_dialog = [&] { application.open_file_from_dialog(); };
    side.editor = [&]() -> QTextEdit* {
        if (QWidget* window = application.current_main_window())
            for (QWidget* child : window->findChildren<QWidget*>())
                if (auto* view = dynamic_cast<quobit::ui::text_document_view*>(child); view && view->isVisible())
                    return view->text_view();
        return nullptr;
    };
    side.empty_editor = [&]() -> QTextEdit* {
        application.new_document();
        if (!run_until([&] { return side.editor() && text_length()(*side.editor()) == 1; }, 60))
            return nullptr;
        run_for(300);
        return side.editor();
    };
    const auto document = [&] {
        quobit::document_manager* manager = application.get_document_manager();
        return manager ? dynamic_cast<quobit::ai_text_document*>(manager->get_selected_loaded_document()) : nullptr;
    };
    const auto answer = [&]() -> quobit::text::text_modification* {
        if (quobit::ai_text_document* d = document())
            for (const auto& popup : d->get_text_document().popups())
                if (auto* modification = dynamic_cast<quobit::text::text_modification*>(popup.get()))
                    return modification;
        return nullptr;
    };
    side.start_over_all = [&] {
        quobit::ai_text_document* d = document();
        // The fake cloud's chat comes with the document, its agent with it.
        if (!d || !run_until([&] { return d->get_agent() != nullptr; }, 60))
            return false;
        d->get_text_document().controller.select_all();
        d->get_agent()->start_action(L"Shorten this");
        return true;
    };
    side.answered = [&] { return answer() != nullptr; };
    side.answer_over_all = [&] {
        if (!side.start_over_all())
            return false;
        // A stand-in server answers once the request is in whole and let go.
        if (side.sent) {
            if (!run_until(side.sent, 120))
                return false;
            side.release_answer();
        }
        return run_until(side.answered, 120);
    };
    side.accept_answer = [&] {
        if (quobit::text::text_modification* modification = answer())
            document()->get_agent()->accept_modification(modification);
    };
    side.reject_answer = [&] {
        if (quobit::text::text_modification* modification = answer())
            document()->get_agent()->reject_modification(modification);
    };
    // File > Save, the action Ctrl+S triggers.
    side.save = [&] {
        for (QAction* action : side.window->findChildren<QAction*>())
            if (action->shortcut() == QKeySequence(QKeySequence::Save)) {
                action->trigger();
                return;
            }
    };
    side.saved = [&] { return document() && !document()->is_modified(); };
    side.saving = [&] {
        for (auto* tab : side.window->findChildren<quobit::ui::document_tab_widget*>())
            if (tab->is_saving())
                return true;
        return false;
    };
    int result = 2;
    QTimer::singleShot(0, [&] {
        run_until([&] { return application.current_main_window() != nullptr; }, 60);
        side.window = application.current_main_window();
        result = fresh ? measure_fresh_paste(side, timeout) : measure(side, path, chars, timeout);
        std::fflush(stdout);
        std::_Exit(result); // tearing the program down is not part of the figures
    });
    QApplication::exec();
    return result;
}

int plain_child(int argc, char** argv, const QString& path, qsizetype chars, double timeout, bool fresh)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto* edit = new QTextEdit(&window);
    edit->setAcceptRichText(false);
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
    side.editor = [edit] { return edit; };
    side.set_plain_text = &set_plain_text;
    side.empty_editor = [edit] {
        edit->clear();
        run_for(300);
        return edit;
    };
    QString before_answer;
    side.answer_over_all = [&] {
        before_answer = edit->toPlainText();
        QTextCursor all(edit->document());
        all.select(QTextCursor::Document);
        all.insertText(QStringLiteral("[Fake AI response]"));
        return true;
    };
    side.reject_answer = [&] {
        QTextCursor all(edit->document());
        all.select(QTextCursor::Document);
        all.insertText(before_answer);
    };
    // As a plain editor saves: the whole text written on the UI thread.
    bool saved = false;
    side.save = [&] {
        QFile file(path);
        saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(edit->toPlainText().toUtf8()) >= 0
            && file.flush();
    };
    side.saved = [&] { return saved; };
    side.saving = [] { return false; };
    int result = 2;
    QTimer::singleShot(0, [&] {
        result = fresh ? measure_fresh_paste(side, timeout) : measure(side, path, chars, timeout);
        std::fflush(stdout);
        std::_Exit(result);
    });
    QApplication::exec();
    return result;
}

// ---- the parent: files, children, ratios ------------------------------------
// A test file and the characters of its text as a QTextDocument counts them:
// UTF-16 units, line breaks included, plus the final paragraph separator.
struct test_file {
    QString path;
    qsizetype chars = 0;
};

// One line of a text of the kind `kind`, numbered `i`.
QString text_line(const QString& kind, qsizetype i)
{
    static const QString words = QStringLiteral(
        "lorem ipsum dolor sit amet, consectetur na\u00efve adipiscing elit; sed do eiusmod tempor incididunt ut "
        "labore et dolore magna aliqua; ");
    static const QString capitals = QStringLiteral(
        "LOREM IPSUM DOLOR SIT AMET CONSECTETUR ADIPISCING ELIT SED DO EIUSMOD TEMPOR INCIDIDUNT UT LABORE ET DOLORE "
        "MAGNA ALIQUA ");
    static const QString cjk = QStringLiteral(
        "\u6587\u5b57\u306e\u5e45\u306f\u5e73\u5747\u306e\u4e8c\u500d\u3001\u4e2d\u6587\u548c\u65e5\u672c\u8a9e "
        "\U0001F600 \u00e9t\u00e9\t\ud55c\uad6d\uc5b4 \u6f22\u5b57\u304b\u306a\u30ab\u30ca\u3002");
    const QString number = QString::number(i % 10000000).rightJustified(7, QLatin1Char('0'));
    if (kind == QLatin1String("short"))
        return number + QStringLiteral(": na\u00efve");
    const auto repeat_to = [](const QString& what, qsizetype length) {
        QString line;
        while (line.size() < length)
            line += what;
        line.truncate(length);
        return line;
    };
    if (kind == QLatin1String("wrapping"))
        return number + QStringLiteral(": ") + repeat_to(words, 161);
    if (kind == QLatin1String("capitals"))
        return repeat_to(number + QLatin1Char(' ') + capitals, 464);
    if (kind == QLatin1String("table")) {
        QString line = number;
        for (int field = 1; field < 20; ++field)
            line += QLatin1Char('\t') + QString::number((i * 31 + field * 7) % 100000);
        return line;
    }
    // Mixed CJK: every 50th line 10 000 characters.
    return i % 50 == 49 ? repeat_to(number + cjk, 10000) : number + QLatin1Char(' ') + cjk;
}

// `megabytes` MB of UTF-8 of the kind `kind`.
test_file write_test_file(const QTemporaryDir& dir, int megabytes, const QString& kind)
{
    test_file result;
    result.path = dir.filePath(QStringLiteral("text-%1mb-%2.txt").arg(megabytes).arg(kind));
    QFile file(result.path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const qsizetype bytes = qsizetype(megabytes) << 20;
    QByteArray chunk;
    qsizetype written = 0;
    qsizetype chars = 1;
    for (qsizetype i = 0;; ++i) {
        const QString line = text_line(kind, i) + QLatin1Char('\n');
        const QByteArray utf8 = line.toUtf8();
        if (written + chunk.size() + utf8.size() > bytes)
            break;
        chunk += utf8;
        chars += line.size();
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

child_result run_child(const QString& side, const test_file& file, double timeout)
{
    // Room for the start and every step; each step's own time-out ends the
    // child sooner.
    const double whole = 20 * timeout + 120;
    return bench::run_child({side, file.path, QString::number(file.chars), QString::number(timeout)}, whole);
}

// The steps after the open, each until a repaint, and how each is judged.
// `hold`: a stall of the UI thread judged on its own, at most 0.1 s.
enum class goal_kind { ratio, view_step, stall, hold };
struct step_goal {
    const char* name;
    const char* what;
    goal_kind kind;
};
const step_goal steps[] = {
    {"ctrl_end", "Ctrl+End right after the text shows", goal_kind::view_step},
    {"letter", "a letter near the end", goal_kind::view_step},
    {"enter", "Enter near the end", goal_kind::view_step},
    {"save", "Ctrl+S of the whole text", goal_kind::hold},
    {"save_key", "a key right after Ctrl+S", goal_kind::hold},
    {"lower", "window 100 px lower", goal_kind::view_step},
    {"higher", "window 100 px higher", goal_kind::view_step},
    {"narrower", "window 160 px narrower", goal_kind::view_step},
    {"wider", "window 160 px wider", goal_kind::view_step},
    {"maximised", "window maximised", goal_kind::view_step},
    {"restored", "window restored", goal_kind::view_step},
    {"page_down", "Page Down from the start", goal_kind::view_step},
    {"paste", "paste of 10 MB at the end", goal_kind::stall},
    {"paste_undo", "Undo of the paste", goal_kind::stall},
    {"paste_again", "the paste at the end again", goal_kind::stall},
    {"delete_all", "Ctrl+A + Delete", goal_kind::stall},
    {"delete_undo", "Undo of the delete", goal_kind::stall},
    {"delete_redo", "Redo of the delete", goal_kind::stall},
    {"redo_undo", "Undo of the Redo", goal_kind::stall},
    {"paste_same", "paste as large as the file at the end", goal_kind::stall},
    {"paste_same_undo", "Undo of that paste", goal_kind::stall},
    {"copy_all", "Ctrl+A + Ctrl+C", goal_kind::stall},
    {"cut_all", "Ctrl+A + Ctrl+X", goal_kind::stall},
    {"cut_undo", "Undo of the cut", goal_kind::stall},
    {"action_start", "start of a text action over the whole text", goal_kind::stall},
    {"action_answer", "its answer in place of the whole text", goal_kind::stall},
    {"accept", "Accept of that answer", goal_kind::stall},
    {"accept_undo", "Undo of the accepted answer", goal_kind::stall},
    {"accept_redo", "Redo of the accepted answer", goal_kind::stall},
    {"accept_redo_undo", "Undo of that Redo", goal_kind::stall},
    {"reject", "Reject of an answer over the whole text", goal_kind::stall},
    {"paste_empty", "paste of 10 MB into an empty editor", goal_kind::stall},
    {"fresh_paste", "paste of 10 MB into an empty editor at start", goal_kind::stall},
    {"fresh_paste_again", "that paste again after its Undo", goal_kind::stall},
};

// False with "--plain no": only the whole program runs, for its own figures
// and their growth, in less time.
bool with_plain = true;
// False with "--openai no": the text actions over the OpenAI back-end are not run.
bool with_openai = true;

// One row of the summary: the medians of both programs and the verdict.
struct verdict_row {
    std::string text;
    std::string step;
    std::string cell;
};
std::vector<verdict_row> summary;

// The medians of the longest stalls of each text kind, by step and size,
// for their growth from one size to the next.
struct judged_text {
    int megabytes = 0;
    std::string kind;
};
judged_text judging;
std::map<std::string, std::map<std::string, std::map<int, double>>> stall_medians;

void note_stall(const std::string& step, double stall)
{
    stall_medians[judging.kind][step][judging.megabytes] = stall;
}

void add_cell(const std::string& text, const std::string& step, const std::string& cell)
{
    summary.push_back({text, step, cell});
}

template <class... Args>
std::string format(const char* pattern, Args... args)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// An edit of many megabytes: until the text is whole again, against the
// plain program where it finishes, and the longest stall of the UI thread
// meanwhile, which must be half a second at most.
void judge_stall(const std::string& text, const step_goal& goal, const std::vector<child_result>& a,
                 const std::vector<child_result>& b)
{
    std::vector<double> ours, plain, stalls, plain_stalls;
    const std::string stall_name = std::string(goal.name) + "_stall";
    int plain_timeouts = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto x = a[i].figure(goal.name))
            ours.push_back(*x);
        if (auto x = a[i].figure(stall_name))
            stalls.push_back(*x);
        if (auto y = b[i].figure(goal.name))
            plain.push_back(*y);
        if (auto y = b[i].figure(stall_name))
            plain_stalls.push_back(*y);
        if (b[i].timed_out == goal.name)
            ++plain_timeouts;
    }
    if (ours.empty() || stalls.empty()) {
        std::printf("  %-44s Pelkora: not measured\n", goal.what);
        add_cell(text, goal.name, "not measured");
        return;
    }
    const std::string theirs = plain.empty() ? (plain_timeouts ? "hang" : "–") : format("%.3f", median(plain));
    const std::string their_stall =
        plain_stalls.empty() ? (plain_timeouts ? "hang" : "–") : format("%.3f", median(plain_stalls));
    const double stall = median(stalls);
    const bool hold = goal.kind == goal_kind::hold;
    // A hold of a few milliseconds has no growth worth judging.
    if (!hold)
        note_stall(goal.name, stall);
    const double limit = hold ? 0.1 : 0.5;
    const bool met = stall <= limit;
    std::printf("  %-44s whole after %.3f vs %s s; longest stall %.3f vs %s s  goal <= %.1f s %s\n", goal.what,
                median(ours), theirs.c_str(), stall, their_stall.c_str(), limit, met ? "met" : "MISSED");
    add_cell(text, goal.name,
             format("stall %.3f vs %s s (whole %.2f vs %s s)", stall, their_stall.c_str(), median(ours), theirs.c_str())
                 + (met ? "" : " MISSED"));
}

void judge_step(const std::string& text, const step_goal& goal, const std::vector<child_result>& a,
                const std::vector<child_result>& b)
{
    if (goal.kind == goal_kind::stall || goal.kind == goal_kind::hold) {
        judge_stall(text, goal, a, b);
        return;
    }
    std::vector<double> ours, plain, ratios;
    int plain_timeouts = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const std::optional<double> x = a[i].figure(goal.name);
        const std::optional<double> y = b[i].figure(goal.name);
        if (b[i].timed_out == goal.name)
            ++plain_timeouts;
        if (x)
            ours.push_back(*x);
        if (x && y) {
            plain.push_back(*y);
            ratios.push_back(*y > 0 ? *x / *y : 0);
        }
    }
    if (ours.empty()) {
        std::printf("  %-44s Pelkora: not measured\n", goal.what);
        add_cell(text, goal.name, "not measured");
        return;
    }
    const double mine = median(ours);
    if (plain.empty() && goal.kind == goal_kind::ratio) {
        // An edit that the plain program never finishes: any end is better;
        // one it never reached has nothing to be compared with.
        std::printf("  %-44s %.3f s; plain: %s\n", goal.what, mine,
                    plain_timeouts ? "never returned (time-out), met" : "not reached, no verdict");
        add_cell(text, goal.name, format("%.3f s vs %s", mine, plain_timeouts ? "hang" : "–"));
        return;
    }
    if (plain.empty()) {
        const bool met = mine <= 0.100;
        std::printf("  %-44s %.3f s; plain: %s  goal <= 0.100 s %s\n", goal.what, mine,
                    plain_timeouts ? "never returned (time-out)" : "not reached", met ? "met" : "MISSED");
        add_cell(text, goal.name, format("%.3f s vs %s", mine, plain_timeouts ? "hang" : "–") + (met ? "" : " MISSED"));
        return;
    }
    const double theirs = median(plain);
    const double ratio = median(ratios);
    bool met = ratio <= 1.25;
    if (goal.kind == goal_kind::view_step) {
        // Where the plain program takes over a second, a ratio says little:
        // the step must be quick on its own.
        if (theirs > 1.0)
            met = mine <= 0.100;
        else
            met = met || (theirs < 0.040 && mine - theirs <= 0.050);
    }
    std::printf("  %-44s %.3f vs %.3f s, ratio %.2f  %s\n", goal.what, mine, theirs, ratio, met ? "met" : "MISSED");
    add_cell(text, goal.name, format("%.3f vs %.3f s", mine, theirs) + (met ? "" : " MISSED"));
}

// The paste of 10 MB at the end of the file against the same paste into the
// empty editor of a program that opened nothing: a change costs what it
// changes. Each the first paste of its program, right after the open or the
// start; then each once more after its Undo, as the heap's freed memory is
// reused. The paste into an empty editor at the end of a run is not judged:
// by then the heap has been warmed by every step before it.
void judge_paste_against_empty(const std::string& text, const std::vector<child_result>& a,
                               const std::vector<child_result>& b)
{
    struct comparison {
        const char* at_end;
        const char* empty;
        const char* label;
        const char* cell;
    };
    static const comparison comparisons[] = {
        {"paste", "fresh_paste", "first paste at the end against into an empty one", "paste_vs_empty"},
        {"paste_again", "fresh_paste_again", "the paste again, each after its Undo", "paste_again_vs_empty"},
    };
    for (const comparison& c : comparisons) {
        const auto ratios = [&](const std::vector<child_result>& runs, std::vector<double>& at_end,
                                std::vector<double>& empty) {
            std::vector<double> result;
            for (const child_result& r : runs) {
                const auto x = r.figure(c.at_end);
                const auto y = r.figure(c.empty);
                if (x && y && *y > 0) {
                    at_end.push_back(*x);
                    empty.push_back(*y);
                    result.push_back(*x / *y);
                }
            }
            return result;
        };
        std::vector<double> ours_end, ours_empty, plain_end, plain_empty;
        const std::vector<double> ours = ratios(a, ours_end, ours_empty);
        const std::vector<double> plain = ratios(b, plain_end, plain_empty);
        if (ours.empty()) {
            std::printf("  %-44s not measured\n", c.label);
            add_cell(text, c.cell, "not measured");
            continue;
        }
        const double ratio = median(ours);
        const bool met = ratio <= 1.25;
        std::printf(
            "  %-44s %.3f vs %.3f s, ratio %.2f  goal <= 1.25 %s (plain: %s)\n", c.label, median(ours_end),
            median(ours_empty), ratio, met ? "met" : "MISSED",
            plain.empty()
                ? "not measured"
                : format("%.3f vs %.3f s, ratio %.2f", median(plain_end), median(plain_empty), median(plain)).c_str());
        add_cell(text, c.cell, format("%.2f", ratio) + (met ? "" : " MISSED"));
    }
}

// The steps of the text actions, over the fake cloud and over the OpenAI
// back-end, each against Ctrl+A + Delete and its Undo of its own run: its
// longest stall at most 0.5 s and at most twice the larger of those two.
void judge_actions_against_delete(const std::string& text, const std::vector<child_result>& runs)
{
    static const char* const action_steps[] = {"action_start", "action_sent", "action_answer",    "accept",
                                               "accept_undo",  "accept_redo", "accept_redo_undo", "reject"};
    for (const char* prefix : {"", "openai_"}) {
        bool titled = false;
        for (const char* step : action_steps) {
            const std::string name = std::string(prefix) + step;
            std::vector<double> stalls, ratios;
            for (const child_result& r : runs) {
                const auto stall = r.figure(name + "_stall");
                const auto deleted = r.figure(std::string(prefix) + "delete_all_stall");
                const auto undone = r.figure(std::string(prefix) + "delete_undo_stall");
                if (!stall || !deleted || !undone)
                    continue;
                stalls.push_back(*stall);
                const double base = std::max(*deleted, *undone);
                ratios.push_back(base > 0 ? *stall / base : 0);
            }
            if (stalls.empty())
                continue;
            if (!titled) {
                std::printf("  text actions over %s, longest stall against Ctrl+A + Delete or its Undo:\n",
                            *prefix ? "the OpenAI back-end (stand-in server)" : "the fake cloud");
                titled = true;
            }
            const double stall = median(stalls);
            const double ratio = median(ratios);
            const bool met = stall <= 0.5 && ratio <= 2.0;
            std::printf("    %-20s %.3f s, %.2f times  goal <= 0.5 s and <= 2 times %s\n", step, stall, ratio,
                        met ? "met" : "MISSED");
            add_cell(text, name + "_vs_delete", format("%.3f s, %.2fx", stall, ratio) + (met ? "" : " MISSED"));
        }
    }
}

void run_text(const QTemporaryDir& dir, int megabytes, const QString& kind, int pairs, double timeout)
{
    const test_file file = write_test_file(dir, megabytes, kind);
    const std::string text = std::to_string(megabytes) + " MB " + kind.toStdString();
    judging = {megabytes, kind.toStdString()};
    if (file.path.isEmpty()) {
        std::printf("%s: cannot write the test file\n", text.c_str());
        return;
    }
    std::vector<child_result> pelkora;
    std::vector<child_result> plain;
    for (int i = 0; i < pairs; ++i) {
        pelkora.push_back(run_child(QStringLiteral("pelkora"), file, timeout));
        plain.push_back(with_plain ? run_child(QStringLiteral("plain"), file, timeout) : child_result{});
        // The paste into an empty editor, in programs that open nothing.
        pelkora.back().figures.merge(run_child(QStringLiteral("pelkora-fresh"), file, timeout).figures);
        // The text actions over the OpenAI back-end, figures named "openai_".
        if (with_openai)
            for (const auto& [name, value] : run_child(QStringLiteral("pelkora-openai"), file, timeout).figures)
                pelkora.back().figures.emplace("openai_" + name, value);
        if (with_plain)
            plain.back().figures.merge(run_child(QStringLiteral("plain-fresh"), file, timeout).figures);
        for (const auto* side : {&pelkora.back(), &plain.back()}) {
            if (side == &plain.back() && !with_plain)
                continue;
            std::printf("  %s pair %d %s:", text.c_str(), i + 1, side == &pelkora.back() ? "Pelkora" : "plain");
            bench::print_figures(*side);
            if (!side->failure.isEmpty())
                std::printf(" (%s)", side->failure.toStdString().c_str());
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    std::vector<double> open, stall, memory, a_open, b_open, a_stall, b_set, a_peak, b_peak;
    for (std::size_t i = 0; i < pelkora.size(); ++i) {
        const auto ao = pelkora[i].figure("open");
        const auto bo = plain[i].figure("open");
        if (ao)
            a_open.push_back(*ao);
        if (auto s = pelkora[i].figure("stall"))
            a_stall.push_back(*s);
        if (auto p = pelkora[i].figure("peak_mib"))
            a_peak.push_back(*p);
        if (bo)
            b_open.push_back(*bo);
        if (auto s = plain[i].figure("set_plain_text"))
            b_set.push_back(*s);
        if (auto p = plain[i].figure("peak_mib"))
            b_peak.push_back(*p);
        if (ao && bo)
            open.push_back(*ao / *bo);
        const auto ap = pelkora[i].figure("peak_mib");
        const auto bp = plain[i].figure("peak_mib");
        if (ap && bp)
            memory.push_back(*ap / *bp);
    }
    std::printf("%s\n", text.c_str());
    if (a_open.empty()) {
        std::printf("  no complete open\n");
        add_cell(text, "open", "not measured");
        return;
    }
    const double longest = median(a_stall);
    note_stall("stall", longest);
    if (open.empty()) {
        // The plain program never showed the text (a time-out), or did not
        // run: Pelkora's own figures are judged on their own.
        const char* theirs = with_plain ? "hang" : "–";
        std::printf("  %-44s %.3f s; plain: %s\n", "File > Open, Return to text shown", median(a_open),
                    with_plain ? "never showed the text (time-out)" : "not run");
        add_cell(text, "open", format("%.2f s vs %s", median(a_open), theirs));
        std::printf("  %-44s %.3f s  goal <= 0.5 s %s\n", "longest UI stall while opening", longest,
                    longest <= 0.5 ? "met" : "MISSED");
        add_cell(text, "stall", format("%.3f s vs %s", longest, theirs) + (longest <= 0.5 ? "" : " MISSED"));
        std::printf("  %-44s %.0f MiB\n", "peak resident memory", median(a_peak));
        add_cell(text, "peak", format("%.0f MiB", median(a_peak)));
    } else {
        const double open_ratio = median(open);
        std::printf("  %-44s %.3f vs %.3f s, ratio %.2f  goal <= 1.25 %s\n", "File > Open, Return to text shown",
                    median(a_open), median(b_open), open_ratio, open_ratio <= 1.25 ? "met" : "MISSED");
        add_cell(text, "open",
                 format("%.2f (%.2f s)", open_ratio, median(a_open)) + (open_ratio <= 1.25 ? "" : " MISSED"));
        std::printf("  %-44s %.3f s (plain setPlainText %.3f s)  goal <= 0.5 s %s\n", "longest UI stall while opening",
                    longest, median(b_set), longest <= 0.5 ? "met" : "MISSED");
        add_cell(text, "stall", format("%.3f s vs %.3f s", longest, median(b_set)) + (longest <= 0.5 ? "" : " MISSED"));
        const double memory_ratio = median(memory);
        std::printf("  %-44s %.0f vs %.0f MiB, ratio %.2f  goal <= 1.35 %s\n", "peak resident memory", median(a_peak),
                    median(b_peak), memory_ratio, memory_ratio <= 1.35 ? "met" : "MISSED");
        add_cell(text, "peak", format("%.2f", memory_ratio) + (memory_ratio <= 1.35 ? "" : " MISSED"));
    }
    for (const step_goal& goal : steps)
        judge_step(text, goal, pelkora, plain);
    judge_paste_against_empty(text, pelkora, plain);
    judge_actions_against_delete(text, pelkora);
    const std::pair<const char*, const char*> checks[] = {
        {"whole", "the edits and their Undo"},
        {"whole_again", "Redo, the large paste and their Undo"},
        {"whole_after_cut", "the cut and its Undo"},
        {"whole_after_accept_undo", "an accepted answer and its Undo"},
        {"whole_after_reject", "the rejected answer"},
        {"whole_after_accept_redo_undo", "the Redo of an accepted answer and its Undo"},
        {"openai_whole_after_accept_undo", "an accepted answer over OpenAI and its Undo"},
        {"openai_whole_after_accept_redo_undo", "the Redo of that answer and its Undo"},
        {"openai_whole_after_reject", "a rejected answer over OpenAI"},
    };
    for (const auto& [figure, after] : checks) {
        int whole = 0;
        for (const child_result& r : pelkora)
            whole += r.figure(figure).value_or(0) > 0;
        std::printf("  text whole after %s: %d of %zu runs\n", after, whole, pelkora.size());
    }
    std::fflush(stdout);
}

// How each longest stall grew from one size to the next: at most as the text
// grew, and a little (2.2 times from a text to one twice as long).
void print_growth()
{
    for (const auto& [kind, by_step] : stall_medians) {
        bool titled = false;
        for (const auto& [step, by_size] : by_step) {
            for (auto size = by_size.begin(); size != by_size.end() && std::next(size) != by_size.end(); ++size) {
                const auto larger = std::next(size);
                if (!titled) {
                    std::printf("\nLongest stalls from one size to the next, %s:\n", kind.c_str());
                    titled = true;
                }
                const double growth = size->second > 0 ? larger->second / size->second : 0;
                // As the text grows, and a tenth more: 2.2 from 50 to 100 MB.
                const double goal = 1.1 * larger->first / size->first;
                const bool met = growth <= goal;
                std::printf("  %-18s %3d MB %.3f s -> %3d MB %.3f s, growth %.2f  goal <= %.1f %s\n", step.c_str(),
                            size->first, size->second, larger->first, larger->second, growth, goal,
                            met ? "met" : "MISSED");
            }
        }
    }
}

// The summary as one table: a row a step, a column a text.
void print_summary()
{
    std::vector<std::string> texts;
    std::vector<std::string> rows{"open", "stall", "peak"};
    for (const step_goal& goal : steps)
        rows.push_back(goal.name);
    rows.push_back("paste_vs_empty");
    rows.push_back("paste_again_vs_empty");
    for (const char* prefix : {"", "openai_"})
        for (const char* step : {"action_start", "action_sent", "action_answer", "accept", "accept_undo", "accept_redo",
                                 "accept_redo_undo", "reject"})
            rows.push_back(std::string(prefix) + step + "_vs_delete");
    for (const verdict_row& row : summary)
        if (std::find(texts.begin(), texts.end(), row.text) == texts.end())
            texts.push_back(row.text);
    std::printf("\n| step |");
    for (const std::string& text : texts)
        std::printf(" %s |", text.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < texts.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const std::string& row : rows) {
        std::printf("| %s |", row.c_str());
        for (const std::string& text : texts) {
            std::string cell = "–";
            for (const verdict_row& v : summary)
                if (v.text == text && v.step == row)
                    cell = v.cell;
            std::printf(" %s |", cell.c_str());
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 6 && std::string(argv[1]) == "--child") {
        QString side = QString::fromLocal8Bit(argv[2]);
        const bool fresh = side.endsWith(QLatin1String("-fresh"));
        side.chop(fresh ? 6 : 0);
        // The text actions over the OpenAI back-end, against a stand-in
        // server of this process.
        std::unique_ptr<bench::openai_standin> standin;
        if (side == QLatin1String("pelkora-openai")) {
            standin = std::make_unique<bench::openai_standin>();
            qputenv("OPENAI_BASE_URL", QByteArray::fromStdString(standin->base_url()));
            side = QStringLiteral("pelkora");
        }
        const QString path = QString::fromLocal8Bit(argv[3]);
        const qsizetype chars = std::strtoll(argv[4], nullptr, 10);
        const double timeout = std::strtod(argv[5], nullptr);
        int child_argc = 1;
        if (side == QLatin1String("pelkora"))
            return bench::in_whole_program(
                child_argc, argv, [&](quobit::ui::desktop::desktop_application& application) {
                    return pelkora_child(application, path, chars, timeout, fresh, standin.get());
                });
        return plain_child(child_argc, argv, path, chars, timeout, fresh);
    }

    std::vector<int> sizes{10, 50};
    QStringList texts{QStringLiteral("short"), QStringLiteral("wrapping"), QStringLiteral("table"),
                      QStringLiteral("capitals"), QStringLiteral("cjk")};
    int pairs = 5;
    double timeout = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes") {
            sizes.clear();
            for (const QByteArray& size : QByteArray(argv[i + 1]).split(','))
                sizes.push_back(size.toInt());
        } else if (option == "--texts") {
            texts = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','));
        } else if (option == "--pairs") {
            pairs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--openai") {
            with_openai = std::string(argv[i + 1]) != "no";
        } else if (option == "--plain") {
            with_plain = std::string(argv[i + 1]) != "no";
        } else if (option == "--timeout") {
            timeout = std::strtod(argv[i + 1], nullptr);
        }
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    std::printf("File > Open and the steps after it in the whole program against a plain QTextEdit program; %d "
                "alternating pairs per text, platform %s, step time-out %.0f s\n",
                pairs, qgetenv("QT_QPA_PLATFORM").constData(), timeout);
    for (int megabytes : sizes)
        for (const QString& kind : texts)
            run_text(dir, megabytes, kind, pairs, timeout);
    print_growth();
    print_summary();
    return 0;
}
