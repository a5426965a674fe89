// Random use of the real application and main window: each step is one thing
// a user does (typing, selecting, Undo and Redo, text actions, the popups'
// buttons, chat turns, Delete chat, New, Close and Close All, cloud documents,
// tabs, context menus, dialogs, settings, signing out and in), with the fake
// cloud answering some turns later (and failing now and then), the automatic
// saves running out in turns, and every question answered at random.
//
// After every step each open document's editor shows exactly the text and the
// selection of its model, and the tabs show the open documents. Now and then
// every answer is let in; then nothing may be left waiting ("Saving
// document", "Processing text...", a busy chat), the Documents panel lists
// what the service holds, and a cloud document that counts as saved holds
// what the service holds. A sanitizer report, a crash or a failed check
// prints the seed and the last steps, so that the run can be repeated.
//
// PELKORA_RANDOM_USE_SEED (one seed or several, comma-separated) and
// PELKORA_RANDOM_USE_STEPS (steps per seed) run it longer;
// PELKORA_RANDOM_USE_VERBOSE=1 prints every step once taken, and
// PELKORA_RANDOM_USE_SKIP (kinds of step, comma-separated, as in `kinds`
// below) leaves some kinds out, to see whether a fault needs them.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/documents/cloud_document_list_item.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_unavailable_widget.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/cloud_documents/cloud_document_list_model.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "quobit/ui/cloud_documents/document_list_delegate.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "quobit/ui/text_actions/text_action_menu_widget.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "support/held_event_queue_impl.h"
#include "support/random_fake_cloud.h"
#include "support/wait_until.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/widget_text.h"
#include "utf/qt_conversion.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own, Clang through __has_feature. The
// Clang test sits in a nested #if because a preprocessor that lacks __has_feature could not parse
// the call if it stood in the same condition as the defined() check.
#define PELKORA_RANDOM_USE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELKORA_RANDOM_USE_SANITIZED 1
#endif
#endif
#ifdef PELKORA_RANDOM_USE_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using quobit::ui::text_document_view;

// The seeds and the steps of each that CI runs: together well under a minute
// with the sanitizers.
const std::vector<std::uint64_t> ci_seeds = {1, 2, 3};
// With a check of everything after each 60th step and one more after the last, 800 steps give 14
// such checks for a seed: 13 at steps 60 to 780 and one at step 800.
const int ci_steps = 800;
// How many steps a failure report shows.
const std::size_t journal_length = 40;
// Every this many steps all answers are let in and nothing may be left waiting.
const int quiet_interval = 60;

// Reads the comma-separated seeds, so "5, 7" gives 5 and 7, since the parts are trimmed before
// they are converted. A part that is no number converts to 0 and runs as seed 0. An unset or empty
// variable leaves the CI seeds.
std::vector<std::uint64_t> seeds_to_run()
{
    const QByteArray value = qgetenv("PELKORA_RANDOM_USE_SEED");
    if (value.isEmpty())
        return ci_seeds;
    std::vector<std::uint64_t> seeds;
    for (const QByteArray& part : value.split(','))
        seeds.push_back(part.trimmed().toULongLong());
    return seeds;
}

// An unset variable, a value that is no number, zero and a negative count all fall back to the CI
// count, so the result is at least 1 and run_seed makes at least one step.
int steps_to_run()
{
    bool ok = false;
    const int steps = qEnvironmentVariableIntValue("PELKORA_RANDOM_USE_STEPS", &ok);
    return ok && steps > 0 ? steps : ci_steps;
}

// The steps taken so far, for the report of a failure or a crash.
class step_journal {
public:
    // Empties the journal for the next seed, so that a report never mixes the steps of two runs.
    // The verbose setting stays, as it belongs to the whole test.
    void start(std::uint64_t seed)
    {
        seed_ = seed;
        step_ = 0;
        steps_.clear();
    }
    // The same step number may be added twice: run_seed adds a second line when it lets every
    // answer in after a step. The line goes in before the oldest is dropped, so between calls at
    // most 40 lines are kept.
    void add(int step, const std::string& what)
    {
        step_ = step;
        // One line per step: line breaks and tabs typed are shown escaped.
        std::string line = "step " + std::to_string(step) + ": ";
        // A typed tab or line break would split or shift the line in the report. The text "a",
        // line break, "b" is therefore stored as a\nb, with a backslash and the letter n.
        for (const char c : what)
            line += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
        steps_.push_back(line);
        if (steps_.size() > journal_length)
            steps_.pop_front();
        if (verbose_) {
            std::fprintf(stderr, "[random use %llu] %s\n", static_cast<unsigned long long>(seed_),
                         steps_.back().c_str());
            std::fflush(stderr);
        }
    }
    // The repeat command gives the step reached as the number of steps, because the same seed
    // draws the same choices up to that point. The last step of a run also gets the check with
    // every answer in, so a repeat that ends at step 137 runs that check there, although the
    // longer run did not.
    std::string report() const
    {
        std::ostringstream text;
        text << "Random use failed: seed " << seed_ << ", step " << step_ << ". Repeat with\n"
             << "  PELKORA_RANDOM_USE_SEED=" << seed_ << " PELKORA_RANDOM_USE_STEPS=" << step_
             << " ui_app_tests --gtest_filter='random_use_test.*'\n"
             << "The last steps:\n";
        for (const std::string& line : steps_)
            text << "  " << line << '\n';
        return text.str();
    }
    void set_verbose(bool verbose) { verbose_ = verbose; }
    bool verbose() const { return verbose_; }

private:
    std::uint64_t seed_ = 0;
    int step_ = 0;
    bool verbose_ = false;
    // A deque, since lines are added at the back and the oldest leaves at the front once the limit
    // is passed.
    std::deque<std::string> steps_;
};

// The journal of the running test, for a crash that ends the process.
step_journal* crash_journal = nullptr;

// Takes no argument, because neither the sanitizer's death callback nor a signal handler can carry
// the journal along; it comes from the global pointer instead. The pointer is null outside the
// life of a crash_report, and then nothing is printed.
void print_crash_journal()
{
    if (crash_journal)
        std::fputs(crash_journal->report().c_str(), stderr);
}

#ifndef PELKORA_RANDOM_USE_SANITIZED
// After the journal is printed, the default action is restored and the signal raised again, so the
// process still ends by the signal that hit it and its parent sees a crash. Without SIG_DFL the
// second signal would come back to this handler.
void on_fatal_signal(int signal)
{
    print_crash_journal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

// Reports the journal when the process dies: after a sanitizer's report, or
// on a fatal signal in a build without one.
class crash_report {
public:
    // The pointer is set before the callback or the handlers are installed, so that a crash right
    // afterwards already finds the journal. The journal must outlive this object, which keeps no
    // copy of it.
    explicit crash_report(step_journal& journal)
    {
        crash_journal = &journal;
#ifdef PELKORA_RANDOM_USE_SANITIZED
        __sanitizer_set_death_callback(&print_crash_journal);
#else
        for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL})
            std::signal(signal, &on_fatal_signal);
#endif
    }
    // Undoes the constructor in reverse: first nothing calls print_crash_journal any more, then
    // the pointer goes. The signals return to their default action, not to a handler that may have
    // been installed earlier.
    ~crash_report()
    {
#ifdef PELKORA_RANDOM_USE_SANITIZED
        __sanitizer_set_death_callback(nullptr);
#else
        for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL})
            std::signal(signal, SIG_DFL);
#endif
        crash_journal = nullptr;
    }
    // The registration is global to the process, so a copy that was destroyed would switch the
    // report off while the first object still lives.
    crash_report(const crash_report&) = delete;
    crash_report& operator=(const crash_report&) = delete;
};

// The editor's text as one unit per model unit, with its block breaks as '\n'.
QString shown_text(QTextEdit& edit)
{
    // The raw text keeps one unit per position and marks block breaks with U+2029. toPlainText
    // would not do for an exact comparison, as it also turns non-breaking spaces into plain ones.
    // Two blocks "a" and "b" come out as "a\nb".
    QString text = edit.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The model's lines [first, end), which the editor's document holds.
QString model_text(const quobit::text::text_document& document, std::size_t first, std::size_t end)
{
    const auto& model = document.model;
    end = std::clamp<std::size_t>(end, first + 1, model.line_count());
    QString text =
        tmvc::qt::native::to_widget_text(model.text_of_range({{first, 0}, {end - 1, model.line_length(end - 1)}}));
    // The same replacement as in shown_text, so that a U+2029 reads as a line break on both sides
    // and cannot make equal texts differ.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Key presses that carry their characters, as typed letters without a key of
// their own arrive; a surrogate pair is one press.
void type_keys(QWidget& widget, const QString& text)
{
    // Walks over UTF-16 units. For "a", an emoji and "b" the four units become three presses: at
    // index 1 the length is 2, so the index moves on by one more and the loop continues with "b"
    // at index 3. A high surrogate at the very end is sent alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// Press, release, double click and release, as a double click arrives.
void double_click(QWidget& widget, QPoint at)
{
    // The second press arrives as the double-click event itself, so no third press is sent. The
    // first press and release still matter: they move the caret and drop an old selection, as they
    // do for a real double click.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Names the buttons for the journal. Abort and Ignore, which answer_of can also choose, have no
// case here and appear as their number.
std::string button_name(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return "Yes";
    case QMessageBox::No:
        return "No";
    case QMessageBox::Save:
        return "Save";
    case QMessageBox::SaveAll:
        return "Save All";
    case QMessageBox::Discard:
        return "Discard";
    case QMessageBox::Cancel:
        return "Cancel";
    case QMessageBox::Retry:
        return "Retry";
    case QMessageBox::Ok:
        return "OK";
    default:
        return std::to_string(button);
    }
}

// Accepts null, so that the result of a lookup can be passed straight in. Both tests take the
// parents into account: a button inside a hidden panel or a disabled dialog is not usable,
// whatever its own flags say.
bool usable(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->isEnabled();
}

// Runs the program under a seed. run_seed repeats one cycle: take_step performs one user action,
// world_turn lets time pass for the held answers, timers and questions, and check_texts compares
// editors with models; check_quiet joins at intervals. Choices are drawn from the one generator
// `random`, so an added, removed or reordered draw changes what a known seed does from there on.
// The program may end and start again within one run, so widgets are looked up anew instead of
// being kept.
class random_use_test : public support::desktop_app_test {
protected:
    using step_function = std::string (random_use_test::*)();
    // The name is what PELKORA_RANDOM_USE_SKIP is compared with and need not match the method's
    // name. The weight counts relative to the sum of the others, not as a percentage.
    struct step_kind {
        const char* name;
        int weight;
        step_function run;
    };

    void SetUp() override
    {
        desktop_app_test::SetUp();
        journal.set_verbose(qEnvironmentVariableIntValue("PELKORA_RANDOM_USE_VERBOSE") != 0);
        // An unset variable yields no name or an empty one, and empty names are passed over, so
        // nothing is skipped by default. Names that match no kind have no effect.
        for (const QByteArray& name : qgetenv("PELKORA_RANDOM_USE_SKIP").split(','))
            if (!name.trimmed().isEmpty())
                skipped.insert(name.trimmed().toStdString());
        // answer_menu acts only on the second tick that sees the same popup, so with 5 ms between
        // ticks a menu stays open for about 5 to 10 ms before it is answered.
        menu_answerer.setInterval(5);
        QObject::connect(&menu_answerer, &QTimer::timeout, [this] { answer_menu(); });
        theme->choose_answer = [this](const support::recording_ui_theme::box& box) { return answer_of(box); };
        theme->choose_file = [this](const support::recording_ui_theme::file_choice& choice) { return file_of(choice); };
        // Most answers come at once; now and then the user thinks a few
        // turns, while the program and the service go on.
        theme->deliver = [this](std::function<void()> answer) {
            // Even a prompt answer goes through a timer of 0 ms, so it arrives on a later turn of
            // the event loop and not inside the call that asked. The other fifth waits in
            // open_questions for 1 to 4 world turns. The turn that ends the asking step counts as
            // the first, so a question with 4 is answered three steps later, unless check_quiet
            // comes first.
            if (chance(0.8))
                QTimer::singleShot(0, QCoreApplication::instance(), std::move(answer));
            else
                open_questions.push_back({pick(1, 4), std::move(answer)});
        };
        theme->choose_font = [this](const QFont& initial) -> std::optional<QFont> {
            if (chance(0.3))
                return std::nullopt;
            // Only the size changes, which is enough to alter the layout of the text; the family
            // stays the one the dialog was opened with.
            QFont font = initial;
            font.setPointSize(pick(6, 30));
            return font;
        };
        // Each file stands for a case: indentation and a brace, letters of two and three bytes, no
        // content, bytes that are not valid UTF-8, and a path for which no file is written. The
        // last two give await_file_loads loads that end with an error.
        local_files = {
            write_file("notes.txt", "First line\n    indented\n}\nlast"),
            write_file("umlauts.txt", "gr\xC3\xBC\xC3\x9F dich\n\xE6\x97\xA5\xE6\x9C\xAC\n"),
            write_file("empty.txt", ""),
            write_file("broken.txt", "valid \xFF\xFE not UTF-8"),
            temp_path("missing.txt"),
        };
    }

    void TearDown() override
    {
        // run_seed has normally ended the program already. Then app and cloud are null, and this
        // call only stops the timer and clears what is clear. It must come before the hooks are
        // taken off, since closing the program can still process events.
        end_program();
        // The theme outlives this test.
        theme->choose_answer = nullptr;
        // The hooks capture this test object. Left in place, they would be called on a destroyed
        // object by the next test that opens a box.
        theme->choose_file = nullptr;
        theme->choose_font = nullptr;
        theme->deliver = nullptr;
        desktop_app_test::TearDown();
    }

    // One whole run: `steps` steps from a fresh start under `seed`.
    void run_seed(std::uint64_t seed, int steps)
    {
        // The generator is seeded before start_program, which already draws from it: the options
        // of the fake cloud and whether the service is slow belong to the seed as well.
        random.seed(seed);
        journal.start(seed);
        // A settings file of the seed's own.
        program = "desktop_random_use_" + std::to_string(seed);
        start_program();
        for (int step = 1; step <= steps; ++step) {
            // The line can only be written once the step has run, as its text tells what happened.
            // When the process dies inside take_step, the last line of the journal is therefore
            // the step before.
            journal.add(step, take_step());
            world_turn();
            // Runs after world_turn, so the editors are compared when the answers due in this step
            // have already changed the models.
            check_texts();
            if (!failure.empty())
                break;
            // True at steps 60, 120 and so on, and at the last step, so that a short run also ends
            // with this check. The extra journal line tells a failure found here from one found by
            // the comparison after the step.
            if (step % quiet_interval == 0 || step == steps) {
                journal.add(step, "(every answer delivered)");
                ++tally["checks with every answer in"];
                check_quiet();
                if (!failure.empty())
                    break;
            }
        }
        // The program ends before the failure is reported and before the tally is printed, because
        // end_program adds the calls made to the cloud to that tally.
        end_program();
        if (!failure.empty())
            ADD_FAILURE() << failure << '\n' << journal.report();
        // ADD_FAILURE does not leave the function, so the test goes on with the next seed. The
        // failure has to be emptied here, or the next run would stop after its first step with the
        // old message.
        failure.clear();
        if (journal.verbose()) {
            std::string summary = "[random use " + std::to_string(seed) + "] done:";
            for (const auto& [what, count] : tally)
                summary += "\n  " + what + ": " + std::to_string(count);
            std::fprintf(stderr, "%s\n", summary.c_str());
        }
        tally.clear();
    }

    // ---- the program ---------------------------------------------------------

    void start_program()
    {
        // The event queue owns its implementation; the raw pointer is kept beside it because the
        // steps need advance, release_all and held, which they call on the implementation. The
        // function given here is asked for the number of turns an answer is to be held.
        auto* held = new support::held_event_queue_impl([this] { return hold_turns(); });
        answers_impl = held;
        answers = std::make_unique<quobit::async::event_queue>(std::unique_ptr<quobit::async::event_queue_impl>(held));
        // The cloud documents' timers (their automatic saves) run out in
        // turns too; everything else they post runs on the program's queue.
        auto* timers_impl = new support::held_event_queue_impl([this] { return pick(0, 30); },
                                                               [this](const std::function<void()>& action) {
                                                                   // A timer that has run out hands its action to the
                                                                   // program's own queue. The check matters because the
                                                                   // timers' queue is made before the program and
                                                                   // destroyed after it, so it can exist while there is
                                                                   // no program.
                                                                   if (app)
                                                                       app->post(action);
                                                               });
        cloud_timers_impl = timers_impl;
        cloud_timers =
            std::make_unique<quobit::async::event_queue>(std::unique_ptr<quobit::async::event_queue_impl>(timers_impl));
        make_app();
        // The program gets a plain pointer to the queue, so the queue has to stay until the
        // program is gone. end_program keeps to that order.
        app->cloud_document_queue = cloud_timers.get();
        support::random_fake_cloud::options options;
        // One start in two has a service without text actions. In the list of failure rates 0.05
        // stands twice and is therefore drawn half of the time, while 0.02 and 0.2 come up in a
        // quarter of the starts each.
        options.without_actions = chance(0.5);
        // Some runs meet a service in a bad hour.
        options.failure_chance = pick_from(std::vector<double>{0.02, 0.05, 0.05, 0.2});
        slow_service = chance(0.3);
        // The factory runs later, when the program asks for its client, so it copies the options,
        // which are a local of this function. It hands ownership to the caller and keeps only a
        // plain pointer for the checks; the wait below uses that pointer as the sign that the
        // program has started.
        app->cloud_factory = [this, options](quobit::async::event_queue&) {
            auto made = std::make_unique<support::random_fake_cloud>(*answers, random, options);
            cloud = made.get();
            return made;
        };
        // The start waits for a timer of its own; from then on the steps
        // drive everything.
        if (!support::wait_until([this] { return cloud != nullptr; }))
            fail("the program did not start");
        // A menu remembered from an earlier start must not be taken for one that this program left
        // open.
        open_menu.clear();
    }

    // The program ends; the answers it never heard go with it.
    void end_program()
    {
        // Stopped first, so that no menu is answered, and no random number drawn for it, while the
        // program closes down.
        menu_answerer.stop();
        // The boxes still open go with the program, unanswered.
        open_questions.clear();
        if (open_menu)
            open_menu->close();
        // Events already queued run while the program still exists. The open questions were
        // dropped before this, so none of their answers can start new work here.
        if (app)
            settle();
        // The counts are read before the program is destroyed, because the fake cloud was handed
        // over to it and goes with it. The names get a prefix so that calls and failures stay
        // apart in the summary.
        if (cloud) {
            for (const auto& [operation, count] : cloud->calls)
                tally["cloud " + operation] += count;
            for (const auto& [operation, count] : cloud->failures)
                tally["cloud " + operation + " failed"] += count;
            ++tally["program runs"];
        }
        if (app)
            for (const std::string& made : app->journal)
                ++tally[made + " windows"];
        // The order follows who uses whom. The plain pointer into the program goes first, then the
        // program with its cloud client, which refer to both queues, and then each queue followed
        // by the pointer to its implementation. With a queue destroyed earlier, the program could
        // still post to it while closing.
        cloud = nullptr;
        app.reset();
        cloud_timers.reset();
        cloud_timers_impl = nullptr;
        answers.reset();
        answers_impl = nullptr;
    }

    // Answers of 0 turns arrive at the end of the step that asked. A slow
    // service answers later, and now and then very late.
    int hold_turns()
    {
        // One roll of 0 to 99 picks the band. Normally 0-49 means at once, 50-79 one turn, 80-94
        // two to five turns and 95-99 six to twenty. With a slow service the bands are 0-19,
        // 20-39, 40-94 with two to ten turns, and 95-99 with six to sixty. Later requests can so
        // be answered before earlier ones.
        const int roll = pick(0, 99);
        if (roll < (slow_service ? 20 : 50))
            return 0;
        if (roll < (slow_service ? 40 : 80))
            return 1;
        if (roll < 95)
            return pick(2, slow_service ? 10 : 5);
        return pick(6, slow_service ? 60 : 20);
    }

    // Lets the world move on by one turn after a step. Files come first, so that the time a worker
    // thread takes does not decide which answers a document meets; then the held answers, the
    // timers and the questions advance. The menu timer, started in take_step, runs until the end,
    // because an answer arriving here may open a menu in a loop of its own that would otherwise
    // never return.
    void world_turn()
    {
        settle();
        await_file_loads();
        if (answers_impl)
            answers_impl->advance();
        if (cloud_timers_impl)
            cloud_timers_impl->advance();
        answer_open_questions(false);
        settle();
        menu_answerer.stop();
        seen_menu.clear();
    }

    // Files are read and written on worker threads; the run waits for them,
    // so that a seed repeats the same steps.
    void await_file_loads()
    {
        // A save still running would make the contents of a file depend on the speed of the
        // machine, and a later step might read it half way. The wait ends with a failure instead
        // of hanging the run.
        if (!wait_for_saves())
            fail("a file is still being saved after a long wait");
        // A file counts as loading while it has neither a loaded document nor an error. Without
        // the test for the error, a missing or unreadable file would be waited for in vain.
        const auto loading = [this] {
            if (manager())
                for (quobit::document* doc : manager()->get_documents())
                    if (auto* file = dynamic_cast<quobit::loadable_file_ai_text_document*>(doc);
                        file && !file->get_loaded_document() && file->get_load_error().empty())
                        return true;
            return false;
        };
        // The condition is tested before the wait, so the usual step without a loading file does
        // not enter the wait at all.
        if (loading() && !support::wait_until([&loading] { return !loading(); }))
            fail("a file is still loading after a long wait");
        settle();
    }

    // The user answers the questions whose time has come (all of them, with
    // `all`), oldest first.
    void answer_open_questions(bool all)
    {
        // The due answers are moved out first and called only after open_questions has its new
        // content. An answer may ask the next question at once, which adds to open_questions and
        // would upset a loop still running over it. Such a new question waits for its own time,
        // also when `all` is set.
        std::vector<std::function<void()>> due;
        std::vector<open_question> waiting;
        for (open_question& question : open_questions) {
            if (all || --question.turns_left <= 0)
                due.push_back(std::move(question.answer));
            else
                waiting.push_back(std::move(question));
        }
        open_questions = std::move(waiting);
        for (const std::function<void()>& answer : due)
            answer();
    }

    // A popup menu that stays open a little while, but the one left open on
    // purpose, gets an entry chosen or is closed.
    void answer_menu()
    {
        // Called by the timer, also from inside a menu's own event loop. The first tick that sees
        // a popup only remembers it, so a popup that closes by itself at once is left alone; the
        // second tick answers it. Without this, a menu that runs its own loop would block the run
        // for good.
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || popup == open_menu) {
            seen_menu.clear();
            return;
        }
        if (popup != seen_menu) {
            seen_menu = popup;
            return;
        }
        seen_menu.clear();
        std::string what = std::string("menu ") + popup->metaObject()->className();
        // 99 is meant to lie past the last entry, so that choose_in_popup_menu only closes the
        // menu. A draw of 0 to 3 picks one of the first four entries and also just closes a menu
        // that has fewer.
        choose_in_popup_menu(chance(0.3) ? 99 : pick(0, 3), what);
        journal_note(what);
    }

    // ---- random choices -----------------------------------------------------

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    // True with probability p. Like pick, it uses up part of the random sequence at each call, so
    // it must not be called from code that only looks, such as state or popup_buttons.
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }
    // The list must not be empty, as the range to draw from would then end below its start;
    // callers test for that first or pass a fixed list. An entry that stands in the list twice is
    // drawn twice as often.
    template <class T>
    T pick_from(const std::vector<T>& values)
    {
        return values[static_cast<std::size_t>(pick(0, static_cast<int>(values.size()) - 1))];
    }

    // Collects the buttons that the box really offers, in a fixed order, so that the same draw
    // means the same button in a repeat. A box with none of them counts as cancelled.
    int answer_of(const support::recording_ui_theme::box& box)
    {
        std::vector<int> offered;
        for (const QMessageBox::StandardButton button :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Save, QMessageBox::SaveAll, QMessageBox::Discard,
              QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Ok, QMessageBox::Abort, QMessageBox::Ignore})
            if (box.buttons.testFlag(button))
                offered.push_back(button);
        const int answer = offered.empty() ? QMessageBox::Cancel : pick_from(offered);
        journal_note("question \"" + box.text.left(60).toStdString() + "\" answered " + button_name(answer));
        return answer;
    }

    // An empty name stands for a cancelled dialog. When saving, 20 percent are cancelled, 8
    // percent go to a folder that this test does not create, so that the write cannot succeed, and
    // 72 percent to one of four names. With so few names, later saves meet files that already
    // exist or are open in a tab.
    QString file_of(const support::recording_ui_theme::file_choice& choice)
    {
        QString answer;
        if (chance(0.2))
            answer = QString();
        else if (!choice.save)
            answer = pick_from(local_files);
        else if (chance(0.1))
            answer = temp_path("no-such-folder/saved.txt");
        else
            answer = temp_path(QStringLiteral("saved-%1.txt").arg(pick(1, 4)));
        journal_note("file choice \"" + choice.caption.toStdString() + "\" answered \"" + answer.toStdString() + "\"");
        return answer;
    }

    // Notes what happened inside a step (questions answered, files chosen).
    void journal_note(const std::string& note) { notes.push_back(note); }

    // ---- one step -----------------------------------------------------------

    std::string take_step()
    {
        // Notes are collected anew for each step: questions and file choices answered while the
        // step runs are added to its line behind the action itself.
        notes.clear();
        // Menus that the toolkit opens in a loop of their own (a toolbar's
        // overflow button, say) are answered from inside that loop.
        menu_answerer.start();
        std::string what = choose_and_act();
        for (const std::string& note : notes)
            what += "; " + note;
        // The state is read after the action, so the line shows what the step led to, not what it
        // started from.
        return what + state();
    }

    // What the user sees after a step, briefly: the tabs, the selected one
    // and a modal window.
    std::string state() const
    {
        // Looks only and draws nothing from the generator, so what is printed about a step does
        // not influence the run.
        std::string text = " [";
        if (quobit::ui::document_list_widget* list = window() && window()->isVisible() ? tabs() : nullptr) {
            const int current = list->get_tab_bar()->current_index();
            text += std::to_string(list->get_tab_bar()->count()) + " tabs";
            if (current >= 0)
                text += ", \"" + list->get_tab_bar()->tab(current)->text().toStdString() + "\"";
        } else {
            text += "no main window";
        }
        if (QWidget* modal = QApplication::activeModalWidget())
            text += ", window \"" + modal->windowTitle().toStdString() + "\"";
        return text + "]";
    }

    // Goes through the cases in the order in which they would stop a user: a menu left open, a
    // question, a modal window, a main window that has closed, no main window at all. Only when
    // none applies is an ordinary step drawn. A step triggered behind a modal window would do
    // something no user can do.
    std::string choose_and_act()
    {
        if (open_menu && open_menu->isVisible())
            return act_in_open_menu();
        open_menu.clear();
        // The step passes without any action. world_turn then counts the question down by one, so
        // the wait ends after a few steps.
        if (!open_questions.empty())
            return "wait (a question is open)";
        if (QWidget* modal = QApplication::activeModalWidget())
            return act_in_dialog(modal);
        if (window() && !window()->isVisible()) {
            // The window closed itself once its documents were saved: the
            // program has ended, and the user starts it again.
            end_program();
            start_program();
            return "the program ended; started again";
        }
        if (!window())
            return "wait (no main window)";
        // Without a document the user mostly makes or opens one.
        if (manager() && manager()->get_documents().empty() && chance(0.6)) {
            // The rest, four times in ten, goes on to the ordinary steps, so that these also meet
            // a window without documents. Most of the methods then find no editor or tab and say
            // so in the journal.
            static const std::vector<step_function> openers = {&random_use_test::new_document,
                                                               &random_use_test::open_cloud_document,
                                                               &random_use_test::open_local_file};
            return (this->*pick_from(openers))();
        }
        static const std::vector<step_kind> kinds = {
            {"type", 20, &random_use_test::type_text},
            {"key", 10, &random_use_test::press_key},
            {"click", 6, &random_use_test::click_in_text},
            {"input_method", 3, &random_use_test::input_method},
            {"drop", 2, &random_use_test::drop_text},
            {"undo", 5, &random_use_test::undo_or_redo},
            {"edit_menu", 4, &random_use_test::edit_menu_entry},
            {"text_action", 8, &random_use_test::run_text_action},
            {"popup", 8, &random_use_test::press_popup_button},
            {"context_menu", 6, &random_use_test::open_text_context_menu},
            {"chat", 6, &random_use_test::chat_turn},
            {"access", 2, &random_use_test::change_access},
            {"delete_chat", 3, &random_use_test::delete_chat},
            {"new", 3, &random_use_test::new_document},
            {"close", 4, &random_use_test::close_tab},
            {"close_all", 1, &random_use_test::close_all},
            {"tab", 5, &random_use_test::switch_tab},
            {"open_cloud", 4, &random_use_test::open_cloud_document},
            {"cloud_buttons", 2, &random_use_test::hover_delete_cloud_document},
            {"documents_menu", 3, &random_use_test::documents_context_menu},
            {"panel", 1, &random_use_test::cloud_panel_action},
            {"save", 2, &random_use_test::save_document},
            {"open_file", 2, &random_use_test::open_local_file},
            {"toolbar_menu", 1, &random_use_test::toolbar_context_menu},
            {"settings", 1, &random_use_test::open_settings},
            {"view", 1, &random_use_test::toggle_view},
            {"resize", 1, &random_use_test::resize_window},
            {"sign_out", 1, &random_use_test::sign_out},
            {"exit", 1, &random_use_test::exit_program},
            {"wait", 3, &random_use_test::wait},
        };
        // The roll is taken along the list. With the weights 20, 10 and 6 at its start, a roll of
        // 25 is not below 20, becomes 5, is below 10 and picks "key". Nothing between the two
        // loops processes events, so both see the same weights and the roll always lands on a
        // kind. At least one kind must keep a weight, since pick needs a range that is not empty.
        int total = 0;
        for (const step_kind& kind : kinds)
            total += weight_of(kind);
        int roll = pick(0, total - 1);
        for (const step_kind& kind : kinds) {
            if (roll < weight_of(kind))
                return (this->*kind.run)();
            roll -= weight_of(kind);
        }
        return "wait";
    }

    // Kinds named in PELKORA_RANDOM_USE_SKIP are never chosen.
    int weight_of(const step_kind& kind) const
    {
        // A skipped kind lowers the sum of the weights, so each roll may then select something
        // else. The same seed therefore takes another path with kinds left out, and a failure has
        // to be repeated with the same ones left out.
        if (skipped.contains(kind.name))
            return 0;
        // Popups over the text are few: when some are shown, the user
        // answers them more often.
        if (kind.run == &random_use_test::press_popup_button && !popup_buttons().empty())
            return kind.weight * 4;
        // With popups on screen the weight of "popup" rises from 8 to 32 and the sum from 119 to
        // 143, so its share goes from about 7 to about 22 percent. The lookup of the buttons draws
        // nothing, which matters because this method runs for both loops of the choice.
        return kind.weight;
    }

    // Does nothing itself; the answers, timers and files still move on in world_turn, so a run of
    // such steps lets the service catch up with the user.
    std::string wait() { return "wait"; }

    // ---- the editor ---------------------------------------------------------

    // The editor of the selected document, with the focus, as after a click.
    QTextEdit* focused_editor()
    {
        // Gives null when there is no editor, which callers turn into a journal line. The window
        // is activated before the focus is set, because keyboard focus counts only in the active
        // window.
        QTextEdit* edit = current_editor();
        if (!edit)
            return nullptr;
        window()->activateWindow();
        edit->setFocus();
        return edit;
    }

    QString random_text()
    {
        // Words, spaces and tabs, braces (which indent), letters beyond
        // ASCII and one beyond 16 bits (a surrogate pair).
        static const QStringList split =
            QString::fromUtf8("hello|world| | |a|Z|42|.|,|{|}|\t|  |\xC3\xBC|\xC3\x9F|\xE6\x97\xA5\xE6\x9C\xAC|"
                              "\xF0\x9F\x98\x80|x|(|)")
                .split(QLatin1Char('|'));
        // The bar separates the pieces and so can never be typed itself. A single space stands
        // twice among the 20 pieces and comes up one time in ten. There is no line break here:
        // those come from the Return key, from dropped text and from files. With no empty piece,
        // the text always has at least one character.
        static const std::vector<QString> pieces(split.begin(), split.end());
        QString text;
        const int count = pick(1, 6);
        for (int i = 0; i < count; ++i)
            text += pick_from(pieces);
        return text;
    }

    std::string type_text()
    {
        QTextEdit* edit = focused_editor();
        if (!edit)
            return "type: no editor";
        const QString text = random_text();
        // The text goes in as key presses and not through a call that sets it, so the editor's own
        // handling of typed characters, such as indenting at braces, is part of the test.
        type_keys(*edit, text);
        return "type \"" + text.toStdString() + "\"";
    }

    std::string press_key()
    {
        QTextEdit* edit = focused_editor();
        if (!edit)
            return "key: no editor";
        struct key_case {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        // Return and Backspace stand here twice and are pressed twice as often, which keeps lines
        // being made and joined. Shift+Tab is sent as Key_Backtab, since that is the key Qt
        // reports for it.
        static const std::vector<key_case> keys = {
            {"Left", Qt::Key_Left, Qt::NoModifier},
            {"Right", Qt::Key_Right, Qt::NoModifier},
            {"Up", Qt::Key_Up, Qt::NoModifier},
            {"Down", Qt::Key_Down, Qt::NoModifier},
            {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier},
            {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
            {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier},
            {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier},
            {"Home", Qt::Key_Home, Qt::NoModifier},
            {"End", Qt::Key_End, Qt::NoModifier},
            {"Shift+End", Qt::Key_End, Qt::ShiftModifier},
            {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
            {"Ctrl+Shift+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
            {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier},
            {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
            {"PageDown", Qt::Key_PageDown, Qt::NoModifier},
            {"Return", Qt::Key_Return, Qt::NoModifier},
            {"Return", Qt::Key_Return, Qt::NoModifier},
            {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
            {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
            {"Delete", Qt::Key_Delete, Qt::NoModifier},
            {"Tab", Qt::Key_Tab, Qt::NoModifier},
            {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
            {"Insert", Qt::Key_Insert, Qt::NoModifier},
            {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
            {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
            {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
            {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
            {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
            {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
            {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
            {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
            {"Escape", Qt::Key_Escape, Qt::NoModifier},
            // The window's own.
            {"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
            {"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
            {"Ctrl+O", Qt::Key_O, Qt::ControlModifier},
            // The built-in text actions' shortcuts.
            {"Ctrl+G", Qt::Key_G, Qt::ControlModifier},
            {"Ctrl+I", Qt::Key_I, Qt::ControlModifier},
            {"Ctrl+E", Qt::Key_E, Qt::ControlModifier},
        };
        const key_case& key = pick_from(keys);
        // The editor gets the shortcuts of the window as well. QTest offers a press to the
        // shortcuts before the widget, which is how Ctrl+N sent to the editor can reach the
        // window's action.
        QTest::keyClick(edit, key.key, key.modifiers);
        return std::string("key ") + key.name;
    }

    // A point inside the editor's text area, near the text.
    QPoint point_in_text(QTextEdit& edit)
    {
        // The rectangle of a caret at the very start of the document shows where the text begins
        // in the visible area; its top is negative once the view is scrolled down. With the start
        // at (4,4) in an area of 600 by 400, x is drawn from 0 to 304 and y from 0 to 164. The
        // upper limits never fall below 1, also when the start lies far above the visible area.
        const QRect area = edit.viewport()->rect();
        const QRect text = edit.cursorRect(QTextCursor(edit.document()));
        const int x = pick(std::max(0, text.left() - 20), std::max(1, std::min(area.width() - 1, text.left() + 300)));
        const int y = pick(std::max(0, text.top() - 10), std::max(1, std::min(area.height() - 1, text.top() + 160)));
        return {x, y};
    }

    std::string click_in_text()
    {
        QTextEdit* edit = focused_editor();
        if (!edit)
            return "click: no editor";
        const QPoint at = point_in_text(*edit);
        const QString where = QStringLiteral("(%1,%2)").arg(at.x()).arg(at.y());
        // The five gestures are equally likely. The default case stands for 3 only: a drag between
        // two points drawn independently, so a selection may run backwards or be empty.
        switch (pick(0, 4)) {
        case 0:
            QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            return "click at " + where.toStdString();
        case 4:
            // Pastes the primary selection where the platform has one.
            QTest::mouseClick(edit->viewport(), Qt::MiddleButton, Qt::NoModifier, at);
            return "middle click at " + where.toStdString();
        case 1:
            QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
            return "shift+click at " + where.toStdString();
        case 2:
            double_click(*edit->viewport(), at);
            return "double click at " + where.toStdString();
        default: {
            const QPoint to = point_in_text(*edit);
            QTest::mousePress(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            // The move with the button held is what extends the selection; press and release alone
            // would be two ends of a click.
            QTest::mouseMove(edit->viewport(), to);
            QTest::mouseRelease(edit->viewport(), Qt::LeftButton, Qt::NoModifier, to);
            return "drag from " + where.toStdString() + " to (" + std::to_string(to.x()) + "," + std::to_string(to.y())
                + ")";
        }
        }
    }

    // What an input method sends: text being composed, text committed (now
    // and then replacing a few units around the caret), or both in turn.
    std::string input_method()
    {
        QTextEdit* edit = focused_editor();
        if (!edit)
            return "input method: no editor";
        const QString text = random_text();
        // The commit part is set only when there is text to insert or something to replace.
        // Otherwise the event carries composed text alone, which an editor shows but does not
        // count as part of its document.
        const auto send = [edit](const QString& preedit, const QString& commit, int from, int length) {
            QInputMethodEvent event(preedit, {});
            if (!commit.isEmpty() || length > 0)
                event.setCommitString(commit, from, length);
            QApplication::sendEvent(edit, &event);
        };
        switch (pick(0, 3)) {
        case 0:
            // The composition is left open, so the following steps, whether keys, clicks, answers
            // or closing the tab, meet an editor that still shows uncommitted text.
            send(text, QString(), 0, 0);
            return "input method composes \"" + text.toStdString() + "\"";
        case 1:
            send(QString(), text, 0, 0);
            return "input method commits \"" + text.toStdString() + "\"";
        case 2: {
            // The start counts from the caret. With -3 and a length of 4, three units before the
            // caret and one after it are replaced; with a length of 0 the text goes in at the
            // start given and nothing is removed. Near the ends of the text the range can reach
            // beyond it, which is one of the cases wanted here.
            const int from = -pick(0, 3);
            const int length = pick(0, 4);
            send(QString(), text, from, length);
            return "input method commits \"" + text.toStdString() + "\" over " + std::to_string(from) + "+"
                + std::to_string(length);
        }
        default:
            // Two events in a row, as when a word is composed and then accepted: the second has no
            // composed text, so the composition must vanish and only the committed text may stay.
            send(text.left(2), QString(), 0, 0);
            send(QString(), text, 0, 0);
            return "input method composes, then commits \"" + text.toStdString() + "\"";
        }
    }

    // Text dragged in from elsewhere, dropped at a point of the text or taken away again.
    std::string drop_text()
    {
        QTextEdit* edit = focused_editor();
        if (!edit)
            return "drop: no editor";
        // The data lives on the stack of this call. The events only point to it, so they are all
        // sent, and not posted, before the function returns.
        QMimeData data;
        const QString text = chance(0.3) ? random_text() + "\n" + random_text() : random_text();
        data.setText(text);
        const QPoint at = point_in_text(*edit);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // The events keep the order of a real drag: enter, move, then drop or leave. An editor
        // that has not accepted the enter event may ignore the rest.
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit->viewport(), &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit->viewport(), &move);
        // After the leave event the text must be as before, which the comparison after the step
        // would show only if editor and model differed.
        if (chance(0.2)) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(edit->viewport(), &leave);
            return "drag \"" + text.toStdString() + "\" over the text and away";
        }
        QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit->viewport(), &drop);
        return "drop \"" + text.toStdString() + "\" at (" + std::to_string(at.x()) + "," + std::to_string(at.y()) + ")";
    }

    // Triggers the menu bar's entry when the user could click it.
    std::string trigger_menu(const QStringList& path)
    {
        QAction* action = menu_action(path);
        const std::string name = path.join(" > ").toStdString();
        if (!action)
            return name + ": no entry";
        // A disabled entry is only noted, as a user could not click it. The journal thereby shows
        // that the step had no effect and why.
        if (!action->isEnabled())
            return name + " (disabled)";
        action->trigger();
        return name;
    }

    // Undo is preferred to Redo, because Redo has something to do only after an Undo.
    std::string undo_or_redo() { return trigger_menu({"Edit", chance(0.6) ? "Undo" : "Redo"}); }

    std::string edit_menu_entry()
    {
        return trigger_menu({"Edit", pick_from(std::vector<QString>{"Cut", "Copy", "Paste", "Delete", "Select All"})});
    }

    // The text actions as the toolbar shows them.
    std::vector<QAction*> toolbar_text_actions() const
    {
        // Leaves the separators out. When the toolbar is not found the list is empty, so callers
        // have to check before they draw from it.
        std::vector<QAction*> found;
        auto* toolbar = window()->findChild<QToolBar*>("ui/main_window/text_actions_toolbar");
        if (toolbar)
            for (QAction* action : toolbar->actions())
                if (!action->isSeparator())
                    found.push_back(action);
        return found;
    }

    // With `probability`, selects some text first, as a user does before a
    // text action: a word, a line or all. Gives what it did, or nothing.
    std::string maybe_select(double probability)
    {
        // Returns a phrase that ends in a comma, made to stand in front of the caller's own text,
        // or an empty string. Without an editor no chance is drawn.
        QTextEdit* edit = focused_editor();
        if (!edit || !chance(probability))
            return {};
        switch (pick(0, 2)) {
        case 0:
            double_click(*edit->viewport(), point_in_text(*edit));
            return "select a word, ";
        case 1:
            // Home and Shift+End select what those keys reach from the caret, so the line break at
            // the end is not part of the selection.
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
            return "select a line, ";
        default:
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            return "select all, ";
        }
    }

    std::string run_text_action()
    {
        const std::string selected = maybe_select(0.7);
        std::vector<QAction*> actions = toolbar_text_actions();
        // Mostly one of the user's actions, now and then New or Edit Actions.
        std::vector<QAction*> own;
        // The entries for making and editing actions are known by the start of their text. When
        // only they are there, `own` stays empty and the draw below takes one of them; otherwise
        // they share the remaining 15 percent with the user's actions.
        for (QAction* action : actions)
            if (!action->text().startsWith("New Action") && !action->text().startsWith("Edit Actions"))
                own.push_back(action);
        if (!own.empty() && chance(0.85))
            actions = own;
        if (actions.empty())
            return "text action: none";
        QAction* action = pick_from(actions);
        const std::string name = action->text().toStdString();
        if (!action->isEnabled())
            return selected + "toolbar " + name + " (disabled)";
        action->trigger();
        return selected + "toolbar " + name;
    }

    // The Accept, Reject and Cancel buttons over the selected document's text.
    std::vector<QToolButton*> popup_buttons() const
    {
        // Only looks and draws nothing, since weight_of asks it while a step is being chosen. The
        // texts tell these buttons from others inside the view, and buttons without a default
        // action are passed over before their text is read.
        std::vector<QToolButton*> buttons;
        text_document_view* view = current_view();
        if (!view)
            return buttons;
        for (QToolButton* button : view->findChildren<QToolButton*>())
            if (usable(button) && button->defaultAction()) {
                const QString text = button->defaultAction()->text();
                if (text == "Accept" || text == "Reject" || text == "Cancel")
                    buttons.push_back(button);
            }
        return buttons;
    }

    std::string press_popup_button()
    {
        const std::vector<QToolButton*> buttons = popup_buttons();
        if (buttons.empty())
            return "popup: none";
        QToolButton* button = pick_from(buttons);
        const std::string name = button->defaultAction()->text().toStdString();
        // A real mouse click on the button, so that a button covered by its state, hidden or
        // disabled, would not react as it might to a direct call.
        QTest::mouseClick(button, Qt::LeftButton);
        return "popup " + name;
    }

    std::string open_text_context_menu()
    {
        const std::string selected = maybe_select(0.5);
        QTextEdit* edit = focused_editor();
        if (!edit)
            return "context menu: no editor";
        const QPoint at = point_in_text(*edit);
        // The button events come first, as they may move the caret or change the selection. The
        // menu itself is asked for by the context menu event, which is sent by hand here with both
        // the local and the global position.
        QTest::mousePress(edit->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(edit->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
        QApplication::sendEvent(edit->viewport(), &event);
        // The cast gives null for no popup and for one that is not a menu. While open_menu is set,
        // answer_menu leaves that menu alone and choose_and_act turns to it first in the next
        // step.
        open_menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open_menu)
            return selected + "context menu: none opened";
        // Most of the time the user picks at once; otherwise it stays open
        // while answers arrive.
        if (chance(0.7))
            return selected + "context menu; " + act_in_open_menu();
        return selected + "context menu left open";
    }

    std::string act_in_open_menu()
    {
        // The member is emptied at once and a local guarded pointer takes over, so that whatever
        // the entry sets off is not taken for the menu left open. The pointer becomes null by
        // itself when the menu is destroyed.
        QPointer<QMenu> menu = open_menu;
        open_menu.clear();
        if (chance(0.2)) {
            menu->close();
            return "menu closed";
        }
        std::vector<QAction*> entries;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled() && action->isVisible())
                entries.push_back(action);
        if (entries.empty()) {
            menu->close();
            return "menu closed (no entry)";
        }
        QAction* entry = pick_from(entries);
        const std::string name = entry->text().toStdString();
        // Some entries hold a widget with buttons of its own. One time in four the edit button is
        // clicked, one in four the delete button, and otherwise the entry itself near its left
        // edge. An entry with any other widget falls through to the ordinary way below.
        if (auto* widget_action = qobject_cast<QWidgetAction*>(entry)) {
            auto* widget = dynamic_cast<quobit::ui::text_action_menu_widget*>(widget_action->defaultWidget());
            if (widget) {
                switch (pick(0, 3)) {
                case 0:
                    widget->get_edit_button()->click();
                    return "menu " + name + " edit";
                case 1:
                    widget->get_delete_button()->click();
                    return "menu " + name + " delete";
                default:
                    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(4, widget->height() / 2));
                    // The click may already have closed and destroyed the menu, so it is closed
                    // only if it still exists.
                    if (menu)
                        menu->close();
                    return "menu " + name;
                }
            }
        }
        // A menu closes before it runs the entry.
        menu->close();
        entry->trigger();
        return "menu " + name;
    }

    // ---- chat ---------------------------------------------------------------

    std::string chat_turn()
    {
        // A chat that could not be made offers "Try again" in place of the log.
        auto* unavailable =
            find_widget<quobit::ui::chat_unavailable_widget>([](const QWidget& shown) { return shown.isVisible(); });
        if (unavailable && usable(unavailable->get_try_again_button()) && chance(0.7)) {
            // Read before the click, which may replace this widget by a chat and take the label
            // with it.
            const std::string error = unavailable->get_error_label()->text().left(60).toStdString();
            unavailable->get_try_again_button()->click();
            return "chat Try again (\"" + error + "\")";
        }
        quobit::ui::chat_widget* widget = chat();
        if (!widget || !usable(widget->get_input_widget()))
            return "chat: no input";
        quobit::ui::chat_input_widget& input = *widget->get_input_widget();
        if (chance(0.2)) {
            // Up and Down recall earlier messages.
            const bool up = chance(0.6);
            // The keys go to the input as it is, without new text, because what Up and Down do
            // there depends on what the input holds and on the messages sent before.
            input.get_editor()->setFocus();
            QTest::keyClick(input.get_editor(), up ? Qt::Key_Up : Qt::Key_Down);
            return up ? "chat Up" : "chat Down";
        }
        // Replaces whatever an earlier step left in the input. One message in ten consists of two
        // spaces only, the case of a message without content.
        input.get_editor()->setPlainText(chance(0.9) ? random_text() : QString("  "));
        if (chance(0.5)) {
            input.get_editor()->setFocus();
            // Half of the messages are sent by the key and half by the toolbar, since the two take
            // different ways to the same action.
            QTest::keyClick(input.get_editor(), Qt::Key_Return);
            return "chat message, Return";
        }
        input.get_toolbar()->trigger_send();
        return "chat message, Send";
    }

    std::string change_access()
    {
        quobit::ui::chat_widget* widget = chat();
        if (!widget || !usable(widget->get_input_widget()))
            return "access: no input";
        // The entries are taken from the menu without opening it, so no popup loop starts. The
        // button is checked as well, because a user cannot reach the menu while the button is
        // disabled.
        std::vector<QAction*> entries;
        for (QAction* action : widget->get_input_widget()->get_toolbar()->get_access_menu()->actions())
            if (!action->isSeparator() && action->isEnabled())
                entries.push_back(action);
        if (entries.empty() || !widget->get_input_widget()->get_toolbar()->get_access_button()->isEnabled())
            return "access: none";
        QAction* entry = pick_from(entries);
        const std::string name = entry->text().toStdString();
        entry->trigger();
        return "access " + name;
    }

    std::string delete_chat()
    {
        quobit::ui::chat_widget* widget = chat();
        if (!widget)
            return "delete chat: no chat";
        // The step only sets the deletion going; a question that it raises is answered by the
        // theme's hooks, at once or some turns later, and the answer may also refuse.
        QAction* action = widget->get_delete_chat_action();
        if (!action->isEnabled())
            return "delete chat (disabled)";
        action->trigger();
        return "delete chat";
    }

    // ---- documents and tabs -------------------------------------------------

    quobit::ui::document_list_widget* tabs() const { return find_widget<quobit::ui::document_list_widget>(); }

    std::string new_document() { return trigger_menu({"File", "New"}); }

    std::string close_tab()
    {
        quobit::ui::document_list_widget* list = tabs();
        if (!list || list->get_tab_bar()->count() == 0)
            return "close tab: none";
        const int index = pick(0, list->get_tab_bar()->count() - 1);
        // The name is read before the click, since the tab may be gone when the click returns.
        const std::string name = list->get_tab_bar()->tab(index)->text().toStdString();
        list->get_tab_bar()->tab(index)->close_button()->click();
        return "close tab " + std::to_string(index) + " \"" + name + "\"";
    }

    std::string close_all()
    {
        quobit::ui::document_list_widget* list = tabs();
        if (!list)
            return "close all: no tabs";
        // The action carries no name to search for other than its tool tip, so a changed tool tip
        // would turn this step into "no entry" without failing the test.
        for (QAction* action : list->get_tab_bar()->toolbar()->actions())
            if (action->toolTip() == "Close All") {
                action->trigger();
                return "close all";
            }
        return "close all: no entry";
    }

    std::string switch_tab()
    {
        quobit::ui::document_list_widget* list = tabs();
        if (!list || list->get_tab_bar()->count() == 0)
            return "switch tab: none";
        const int index = pick(0, list->get_tab_bar()->count() - 1);
        quobit::ui::document_tab_widget* tab = list->get_tab_bar()->tab(index);
        // The tab is switched by a click on its body, so that the way from the mouse to the
        // selected document is tested too; check_tabs then compares the tab, the selected document
        // and the page on top.
        QTest::mouseClick(tab->body(), Qt::LeftButton, Qt::NoModifier, QPoint(6, tab->body()->height() / 2));
        return "switch to tab " + std::to_string(index) + " \"" + tab->text().toStdString() + "\"";
    }

    std::string save_document() { return trigger_menu({"File", chance(0.7) ? "Save" : "Save As..."}); }

    std::string open_local_file()
    {
        // When the list of recent files has no usable entry, the step goes on to the Open dialog,
        // so at least seven times in ten the dialog is used, and file_of chooses the file.
        if (chance(0.3)) {
            QMenu* recent = menu_action({"File", "Open Recent"})->menu();
            std::vector<QAction*> entries;
            for (QAction* action : recent->actions())
                if (!action->isSeparator() && action->isEnabled())
                    entries.push_back(action);
            if (!entries.empty()) {
                QAction* entry = pick_from(entries);
                // The entry goes when the list is rebuilt.
                const std::string name = entry->text().toStdString();
                entry->trigger();
                return "open recent \"" + name + "\"";
            }
        }
        return trigger_menu({"File", "Open..."});
    }

    // ---- the Documents panel ------------------------------------------------

    quobit::ui::cloud_document_list_view* cloud_view() const
    {
        return find_widget<quobit::ui::cloud_document_list_view>();
    }

    // A row of the panel's list scrolled into sight; -1 when the list is empty or hidden.
    int visible_row(quobit::ui::cloud_document_list_view& view)
    {
        if (!view.isVisible() || !view.model() || view.model()->rowCount() == 0)
            return -1;
        // The row is scrolled into view because the callers turn it into a point of the viewport,
        // and a click outside the visible area would reach nothing. Any row from first to last may
        // be drawn.
        const int row = pick(0, view.model()->rowCount() - 1);
        view.scrollTo(view.model()->index(row, 0));
        return row;
    }

    // Cut to 40 characters to keep the journal's lines short; the name serves the report only and
    // never selects a row.
    std::string row_name(quobit::ui::cloud_document_list_view& view, int row) const
    {
        return view.model()->index(row, 0).data().toString().left(40).toStdString();
    }

    std::string open_cloud_document()
    {
        quobit::ui::cloud_document_list_view* view = cloud_view();
        const int row = view ? visible_row(*view) : -1;
        if (row < 0)
            return "open cloud document: no row";
        const std::string name = row_name(*view, row);
        // The rectangle is taken after the scrolling done in visible_row. Read earlier, it would
        // point to where the row was before.
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        double_click(*view->viewport(), at);
        return "double click cloud document " + std::to_string(row) + " \"" + name + "\"";
    }

    std::string hover_delete_cloud_document()
    {
        quobit::ui::cloud_document_list_view* view = cloud_view();
        const int row = view ? visible_row(*view) : -1;
        if (row < 0)
            return "delete cloud document: no row";
        const std::string name = row_name(*view, row);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        // Despite the method's name, three times in ten the download button is pressed. The
        // delegate's own functions give the place of each button within the row, so the click
        // follows its layout.
        const bool download = chance(0.3);
        const QPoint at = download ? quobit::ui::document_list_delegate::download_button_rect(rect).center()
                                   : quobit::ui::document_list_delegate::delete_button_rect(rect).center();
        // The mouse moves there before it presses, as the buttons belong to a row that the mouse
        // is over.
        QTest::mouseMove(view->viewport(), at);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return std::string(download ? "download" : "delete") + " button of cloud document " + std::to_string(row)
            + " \"" + name + "\"";
    }

    // Opens the panel's context menu on a row; the menu runs its own loop, in
    // which answers may arrive before an entry is chosen or the menu closed.
    std::string documents_context_menu()
    {
        quobit::ui::cloud_document_list_view* view = cloud_view();
        const int row = view ? visible_row(*view) : -1;
        if (row < 0)
            return "documents menu: no row";
        // The timer outlives this call when no menu opens.
        auto what = std::make_shared<std::string>("documents menu on " + std::to_string(row) + " \""
                                                  + row_name(*view, row) + "\"");
        // Both numbers are drawn before the menu opens and not inside the timer's function, so the
        // random sequence is the same whether or not a menu appears.
        const int turns = chance(0.3) ? pick(1, 3) : 0;
        const int choice = pick(0, 3);
        // The timer has to be set before the event is sent: the menu runs a loop of its own inside
        // sendEvent, and only something already waiting can act in it. When no menu opened, the
        // timer finds none later and leaves without touching anything.
        QTimer::singleShot(0, QCoreApplication::instance(), [this, turns, choice, what] {
            if (!qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                return;
            // Answers that come in while the menu is open may rebuild the list under it or remove
            // the row it belongs to. The queue is checked again in each round, since handling
            // events could have ended the program.
            for (int turn = 0; turn < turns && answers_impl; ++turn) {
                answers_impl->advance();
                QCoreApplication::processEvents();
            }
            if (turns > 0)
                *what += " (" + std::to_string(turns) + " turns of answers)";
            choose_in_popup_menu(choice, *what);
        });
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        // Read only now, because the timer's function has added the chosen entry to the same
        // string while the menu was open.
        return *what;
    }

    // Closes the open popup menu, then runs its `choice`-th entry (counting
    // no separator) when it has one.
    static void choose_in_popup_menu(int choice, std::string& what)
    {
        // The menu is looked up again here, since answers may have closed it since the caller saw
        // it; then nothing is added to the text. A popup of another kind, such as the list of a
        // combo box, is closed without a choice.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            return;
        }
        // Separators do not count: in a menu with a first entry, a separator, a second and a
        // third, choice 2 takes the third. The entries are collected before the menu closes, and a
        // choice past the end leaves it at closing.
        std::vector<QAction*> entries;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                entries.push_back(action);
        menu->close();
        if (choice < static_cast<int>(entries.size())) {
            what += " > " + entries[static_cast<std::size_t>(choice)]->text().toStdString();
            entries[static_cast<std::size_t>(choice)]->trigger();
        } else {
            what += " closed";
        }
    }

    std::string cloud_panel_action()
    {
        auto* dock = window()->findChild<QWidget*>("ui/cloud_documents_dock_widget");
        if (!dock)
            return "panel: none";
        std::vector<QAction*> entries;
        // The actions are found by their text anywhere inside the panel, so the step depends
        // neither on the button nor on the menu that shows them. It also works while the panel is
        // hidden.
        for (QAction* action : dock->findChildren<QAction*>())
            if (action->text() == "New Document" || action->text() == "Upload Document")
                entries.push_back(action);
        if (entries.empty())
            return "panel: no entries";
        QAction* entry = pick_from(entries);
        const std::string name = entry->text().toStdString();
        entry->trigger();
        return "panel " + name;
    }

    // The toolbar's menu of one text action runs its own loop too.
    std::string toolbar_context_menu()
    {
        auto* toolbar = window()->findChild<QToolBar*>("ui/main_window/text_actions_toolbar");
        const std::vector<QAction*> actions = toolbar_text_actions();
        if (!toolbar || actions.empty())
            return "toolbar menu: none";
        QAction* action = pick_from(actions);
        auto what = std::make_shared<std::string>("toolbar menu of " + action->text().toStdString());
        const int choice = pick(0, 3);
        // Set before the signal is emitted, for the same reason as with the documents' menu: the
        // emit below returns only after the menu has closed. The function captures no test object,
        // as the helper it calls is static.
        QTimer::singleShot(0, QCoreApplication::instance(), [choice, what] { choose_in_popup_menu(choice, *what); });
        QWidget* button = toolbar->widgetForAction(action);
        // The position is in the toolbar's own coordinates, which the signal expects. An action
        // without a widget in the toolbar falls back to a point near the corner.
        const QPoint at = button ? button->geometry().center() : QPoint(5, 5);
        emit toolbar->customContextMenuRequested(at);
        return *what;
    }

    // ---- settings, account, the program -------------------------------------

    std::string open_settings()
    {
        switch (pick(0, 2)) {
        case 0:
            return trigger_menu({"Tools", "Settings..."});
        case 1:
            return trigger_menu({"Account", "Account Settings..."});
        default:
            return trigger_menu({"Help", "About..."});
        }
    }

    std::string resize_window()
    {
        // The small sizes are of interest as much as the large: they squeeze the panels and can
        // push toolbar buttons into the overflow menu, while the lines that the editor holds
        // change with its height.
        const QSize size(pick(420, 1400), pick(260, 900));
        window()->resize(size);
        return "window resized to " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    }

    // Hides or shows a panel or a toolbar.
    std::string toggle_view()
    {
        // The entries switch between shown and hidden, so a panel hidden by one step stays hidden
        // until the same entry is drawn again. Steps that need the panel then report that they
        // found no row or no input.
        return trigger_menu(pick_from(std::vector<QStringList>{{"View", "Panels", "Documents"},
                                                               {"View", "Panels", "Chat"},
                                                               {"View", "Toolbars", "Edit"},
                                                               {"View", "Toolbars", "Text Actions"}}));
    }

    std::string sign_out() { return trigger_menu({"Account", "Logout..."}); }

    // Once the window has closed, the next step starts the program again.
    std::string exit_program() { return trigger_menu({"File", "Exit"}); }

    // ---- dialogs --------------------------------------------------------------

    bool is_sign_in_window(QWidget& window) const
    {
        // Recognised by the object name of its button and not by its title, so a translated or
        // changed title does not matter.
        return window.findChild<QPushButton*>("sign_in_button") != nullptr;
    }

    std::string act_in_dialog(QWidget* modal)
    {
        const std::string title = "\"" + modal->windowTitle().toStdString() + "\"";
        // A disabled window is taken to be waiting for an answer. The step passes and world_turn
        // brings the answer nearer.
        if (!modal->isEnabled())
            return "wait (" + title + " busy)";
        // Signing in is strongly preferred, because without it the run could spend its steps in
        // this window. In the remaining fifth the window is treated like any other dialog, so
        // wrong or empty fields and Escape are tried as well.
        if (is_sign_in_window(*modal) && chance(0.8)) {
            const bool signed_in = sign_in();
            tally["sign-in clicks"] += signed_in ? 1 : 0;
            return signed_in ? "sign in" : "sign in: no fields";
        }
        if (chance(0.15))
            return "wait (" + title + " open)";
        std::vector<QWidget*> fields;
        std::vector<QAbstractButton*> buttons;
        for (QWidget* child : modal->findChildren<QWidget*>()) {
            if (!usable(child))
                continue;
            if (qobject_cast<QLineEdit*>(child) || qobject_cast<QPlainTextEdit*>(child))
                fields.push_back(child);
            else if (auto* button = qobject_cast<QAbstractButton*>(child))
                buttons.push_back(button);
        }
        // 0 to 3 fills a field, 4 to 8 presses a button and 9 presses Escape. What is missing
        // falls through: without fields the buttons get nine rolls of ten, and with neither fields
        // nor buttons the result is always Escape, so a dialog cannot hold the run up for ever by
        // offering nothing.
        const int roll = pick(0, 9);
        if (roll < 4 && !fields.empty()) {
            QWidget* field = pick_from(fields);
            const QString text = chance(0.2) ? QString() : random_text();
            field->setFocus();
            // Select all and Delete empty the field by keys, so that the dialog sees the same
            // changes as from a user. With an empty text, one time in five, the field simply stays
            // empty.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            type_keys(*field, text);
            return title + ": field " + field->objectName().toStdString() + " = \"" + text.toStdString() + "\"";
        }
        if (roll < 9 && !buttons.empty()) {
            QAbstractButton* button = pick_from(buttons);
            // Buttons that show only an icon have no text and are named by their tool tip. The
            // name is taken before the click, which may destroy the dialog.
            const std::string name =
                button->text().isEmpty() ? button->toolTip().toStdString() : button->text().toStdString();
            button->click();
            return title + ": button \"" + name + "\"";
        }
        QTest::keyClick(modal, Qt::Key_Escape);
        return title + ": Escape";
    }

    // ---- the checks -----------------------------------------------------------

    void fail(const std::string& what)
    {
        // Only the first failure is kept. It does not stop the code by itself: the checks go on or
        // return, and run_seed looks at the string after each group of checks and ends the run.
        if (failure.empty())
            failure = what;
    }

    // The tabs are the open documents: their names, their modified marks, the
    // selected one, and its page on top.
    void check_tabs(quobit::ui::document_list_widget& list)
    {
        quobit::ui::document_tab_bar& bar = *list.get_tab_bar();
        const std::vector<quobit::document*>& shown = list.get_documents();
        // The counts are compared first because the loop below uses the number of a tab as an
        // index into the list of documents. With unequal counts that would read past the end, so
        // the method returns here.
        if (static_cast<int>(shown.size()) != bar.count() || shown.size() != manager()->get_documents().size()) {
            fail("the tab bar shows " + std::to_string(bar.count()) + " tabs for "
                 + std::to_string(manager()->get_documents().size()) + " open documents");
            return;
        }
        for (int i = 0; i < bar.count(); ++i) {
            quobit::document& doc = *shown[static_cast<std::size_t>(i)];
            const QString name = utf::to_qstring(doc.get_name());
            // Documents without a name, and names of 100 characters or more, are not compared, as
            // the tab need not show those as they are.
            if (!name.isEmpty() && name.size() < 100 && bar.tab(i)->text() != name)
                fail("tab " + std::to_string(i) + " reads \"" + bar.tab(i)->text().toStdString()
                     + "\" for the document \"" + name.toStdString() + "\"");
            if (bar.tab(i)->is_modified() != doc.is_modified())
                fail("the modified mark of tab \"" + name.toStdString() + "\" is "
                     + (bar.tab(i)->is_modified() ? "on" : "off") + " for a document "
                     + (doc.is_modified() ? "with" : "without") + " changes");
        }
        quobit::document* selected = manager()->get_selected_document();
        const int current = bar.current_index();
        // With a current tab, the document at that place must be the selected one; without one,
        // nothing may be selected. The page is compared only when this holds, so that one cause
        // gives one message.
        if (current >= 0 ? shown[static_cast<std::size_t>(current)] != selected : selected != nullptr)
            fail("the current tab is not the selected document");
        else if (selected && list.get_stack()->currentWidget() != list.get_page(selected))
            fail("the page on top is not the selected document's");
    }

    // Every open document that has loaded shows its model's text.
    void check_texts()
    {
        quobit::ui::document_list_widget* list = window() ? tabs() : nullptr;
        if (!list || !manager())
            return;
        check_tabs(*list);
        for (quobit::document* doc : manager()->get_documents()) {
            // A loadable document is a shell around the real one. Until loading has finished the
            // inner pointer is null, the cast below gives null too, and the document is passed
            // over instead of being reported as having no editor.
            auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
            quobit::document* loaded = loadable ? loadable->get_loaded_document() : doc;
            auto* text_doc = dynamic_cast<quobit::ai_text_document*>(loaded);
            if (!text_doc)
                continue;
            const std::string name = utf::to_qstring(doc->get_name()).toStdString();
            QWidget* page = list->get_page(doc);
            // The page may be the view itself or a widget that contains it, so its children are
            // searched only when the first cast fails.
            text_document_view* view = page ? dynamic_cast<text_document_view*>(page) : nullptr;
            if (page && !view)
                for (QWidget* child : page->findChildren<QWidget*>())
                    if ((view = dynamic_cast<text_document_view*>(child)))
                        break;
            if (!view) {
                fail("the loaded document \"" + name + "\" has no editor");
                return;
            }
            ++tally["editors compared with their models"];
            // The lines that the editor holds (near the view in a large text).
            const QString shown = shown_text(*view->text_view());
            // Only the lines the editor currently holds are compared, as asked of the editor
            // itself. What lies outside that range is not looked at in this step.
            const QString held = model_text(text_doc->get_text_document(), view->text_view()->first_line(),
                                            view->text_view()->end_line());
            if (shown != held) {
                fail("the editor of \"" + name + "\" shows\n  \"" + shown.toStdString()
                     + "\"\nwhile its model holds\n  \"" + held.toStdString() + "\"");
                return;
            }
            // The caret and the selection that the user sees are the model's.
            const quobit::text::text_document& text = text_doc->get_text_document();
            // The model's ends, given as line and column, are turned into positions of the shown
            // document and not the other way round, so both sides are compared in the editor's own
            // counting. Anchor and caret are compared separately: a selection of the same text in
            // the opposite direction is a difference.
            const QTextCursor cursor = view->text_view()->textCursor();
            const QTextDocument& shown_document = *view->text_view()->document();
            if (cursor.anchor() != tmvc::qt::native::document_position(shown_document, text.selection.anchor())
                || cursor.position() != tmvc::qt::native::document_position(shown_document, text.selection.caret())) {
                fail("the editor of \"" + name + "\" shows the selection " + std::to_string(cursor.anchor()) + "-"
                     + std::to_string(cursor.position()) + " while its model holds "
                     + std::to_string(text.selection.anchor().line) + ":"
                     + std::to_string(text.selection.anchor().column) + "-"
                     + std::to_string(text.selection.caret().line) + ":"
                     + std::to_string(text.selection.caret().column));
                return;
            }
        }
    }

    // Lets every answer in (questions are still answered at random), then
    // nothing may be left waiting.
    void check_quiet()
    {
        // Letting answers in may cause new requests, timers or questions, so this is repeated
        // until a round leaves nothing held. After 50 rounds it goes on regardless, and the checks
        // below then report what is still waiting.
        for (int round = 0; round < 50 && answers_impl && cloud_timers_impl; ++round) {
            answers_impl->release_all();
            cloud_timers_impl->release_all();
            answer_open_questions(true);
            settle();
            await_file_loads();
            // Work on workers (a save, the look for the other tabs of a file
            // about to be written) ends on a later turn, maybe with a question.
            const auto saving_shown = [this] { return visible_window("Saving document") != nullptr; };
            // Waits only when the window is shown although no answer and no question is pending,
            // which leaves a worker thread as the cause. The wait ends early as soon as something
            // new turns up, and the next round deals with that.
            if (saving_shown() && open_questions.empty() && answers_impl->held() == 0)
                support::wait_until(
                    [&] { return !saving_shown() || !open_questions.empty() || answers_impl->held() > 0; },
                    std::chrono::seconds(5));
            if (answers_impl->held() == 0 && cloud_timers_impl->held() == 0 && open_questions.empty()
                && !saving_shown())
                break;
        }
        check_texts();
        if (visible_window("Saving document"))
            fail("\"Saving document\" stays open with every answer in");
        // A window that closed itself has ended the program, which is fine.
        const bool signed_in = window() != nullptr;
        // Without a main window the user must at least see the sign-in window, or the program
        // would be running with nothing to act on. The checks of documents and chat need a main
        // window and are left out in that case.
        bool sign_in_shown = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && is_sign_in_window(*top))
                sign_in_shown = true;
        if (!signed_in && !sign_in_shown)
            fail("neither the main window nor the sign-in window is shown with every answer in");
        if (!signed_in || !manager())
            return;
        for (quobit::document* doc : manager()->get_documents()) {
            auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
            auto* text_doc = dynamic_cast<quobit::ai_text_document*>(loadable ? loadable->get_loaded_document() : doc);
            if (!text_doc)
                continue;
            const std::string name = utf::to_qstring(doc->get_name()).toStdString();
            // Only a popup that is a text_action means work in progress. Others, such as a result
            // waiting to be accepted, may stay open for as long as the user likes.
            for (const auto& popup : text_doc->get_text_document().popups())
                if (dynamic_cast<const quobit::text::text_action*>(popup.get()))
                    fail("\"" + name + "\" still shows \"Processing text...\" with every answer in");
            if (text_doc->get_agent() && text_doc->get_agent()->is_busy())
                fail("the agent of \"" + name + "\" stays busy with every answer in");
        }
        check_saved_cloud_documents();
        check_document_list();
        if (quobit::ui::chat_widget* widget = chat()) {
            if (widget->get_model().is_busy())
                fail("the chat stays \"Thinking...\" with every answer in");
            // Send must be enabled when the input can be used and holds more than blanks. An empty
            // or blank input is left out, because Send may rightly be off there.
            quobit::ui::chat_input_widget& input = *widget->get_input_widget();
            if (input.isEnabled() && !input.get_editor()->toPlainText().trimmed().isEmpty()
                && !input.get_toolbar()->get_send_action()->isEnabled())
                fail("Send stays off with every answer in");
        }
    }

    // With every answer in, an open cloud document that counts as saved holds
    // what the service holds.
    void check_saved_cloud_documents()
    {
        for (quobit::document* doc : manager()->get_documents()) {
            auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
            auto* cloud_doc =
                dynamic_cast<quobit::cloud_ai_text_document*>(loadable ? loadable->get_loaded_document() : doc);
            // A document without an item has no counterpart to compare with, and one with changes
            // is expected to differ. What remains claims to be saved, and that claim is tested.
            if (!cloud_doc || !cloud_doc->get_item() || cloud_doc->is_modified())
                continue;
            ++tally["saved cloud documents compared with the service"];
            const int id = QString::fromStdWString(cloud_doc->get_item()->id).toInt();
            std::optional<std::string> stored;
            // Straight from the fake's store: no failure drawn, no call counted.
            auto reading = cloud->fake_cloud_client::load_document(
                id, [&stored](const quobit::async::async_result<std::vector<std::byte>>& result) {
                    if (result.value)
                        stored = std::string(reinterpret_cast<const char*>(result.value->data()), result.value->size());
                });
            // Also this answer goes through the held queue, so it has to be released before
            // `stored` can be read. A document that could not be loaded leaves it empty, which
            // counts as no longer held by the service.
            answers_impl->release_all();
            // Both sides are compared as UTF-8 bytes, the form in which the service keeps the
            // document, so a difference in the conversion would be found too.
            const std::string held = quobit::wide_to_utf8(cloud_doc->get_text_document().get_text());
            const std::string name = utf::to_qstring(doc->get_name()).toStdString();
            if (!stored)
                fail("\"" + name + "\" counts as saved, but the service no longer holds it");
            else if (*stored != held)
                fail("\"" + name + "\" counts as saved with\n  \"" + held + "\"\nwhile the service holds\n  \""
                     + *stored + "\"");
        }
    }

    // With every answer in, the Documents panel lists what the service holds,
    // under the same names, once this run's listing has come in (a listing
    // that failed leaves what the last run saw).
    void check_document_list()
    {
        // The failures are counted by the fake of the present start, so one failed listing rules
        // this check out until the program is started again. Before the program has a list there
        // is nothing to compare either.
        if (cloud->failures.contains("get_documents") || !app->get_cloud_document_list())
            return;
        std::optional<std::vector<quobit::net::cloud_client::document>> held;
        // Straight from the fake's store: no failure drawn, no call counted.
        auto reading = cloud->fake_cloud_client::get_documents(
            [&held](const quobit::async::async_result<std::vector<quobit::net::cloud_client::document>>& result) {
                held = result.value;
            });
        answers_impl->release_all();
        // Entries are made of the identifier and the name, such as "7 notes", and put into
        // multisets: the order in the panel does not matter, but an entry listed twice does. If
        // the reading gave nothing, the service side is empty and a listed document is reported.
        std::multiset<std::wstring> service;
        for (const quobit::net::cloud_client::document& document :
             held.value_or(std::vector<quobit::net::cloud_client::document>{}))
            service.insert(std::to_wstring(document.id) + L" " + document.name);
        std::multiset<std::wstring> listed;
        for (const auto& item : app->get_cloud_document_list()->get_items())
            listed.insert(item->id + L" " + item->name);
        ++tally["document lists compared with the service"];
        if (listed != service) {
            std::string text = "the Documents panel lists";
            for (const std::wstring& entry : listed)
                text += " [" + utf::to_qstring(entry).toStdString() + "]";
            text += " while the service holds";
            for (const std::wstring& entry : service)
                text += " [" + utf::to_qstring(entry).toStdString() + "]";
            fail(text);
        }
    }

    std::mt19937_64 random;
    step_journal journal;
    // Declared after the journal, because it takes a reference to it: members are made in this
    // order and destroyed in reverse, so the journal is there whenever a crash may be reported.
    crash_report crash{journal};
    std::unique_ptr<quobit::async::event_queue> answers;
    // Not owned; it points into the queue above and is valid only as long as that queue. The same
    // holds for cloud_timers_impl.
    support::held_event_queue_impl* answers_impl = nullptr;
    std::unique_ptr<quobit::async::event_queue> cloud_timers;
    support::held_event_queue_impl* cloud_timers_impl = nullptr;
    // A guarded pointer, as the program may delete the menu while answers arrive; it then reads as
    // null and the next step is an ordinary one.
    QPointer<QMenu> open_menu;
    // Questions (and file choices) on screen, with their answers to come.
    struct open_question {
        // Counted down by one in each world turn; the question is due when this reaches 0 or less.
        int turns_left;
        std::function<void()> answer;
    };
    std::vector<open_question> open_questions;
    QTimer menu_answerer;
    // The popup that the last tick of the menu timer saw. It is guarded, so a popup deleted
    // between two ticks does not leave a dangling address behind.
    QPointer<QWidget> seen_menu;
    std::vector<QString> local_files;
    std::vector<std::string> notes;
    // Empty as long as nothing has failed; every loop of the run ends once it holds a text.
    std::string failure;
    std::set<std::string> skipped;
    // The fake of the running program, and whether it answers slowly.
    support::random_fake_cloud* cloud = nullptr;
    // Drawn at each start of the program, so a run that signs out and exits can meet a quick
    // service first and a slow one later.
    bool slow_service = false;
    // What a run did, for the summary of a verbose run.
    std::map<std::string, int> tally;
};

// All seeds run in one test and share its files in the temporary folder, so a file saved under one
// seed is still there for the next. A full repeat of a later seed on its own may therefore meet
// fewer existing files.
TEST_F(random_use_test, the_window_survives_random_use_and_shows_what_its_models_hold)
{
    const int steps = steps_to_run();
    for (const std::uint64_t seed : seeds_to_run()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        run_seed(seed, steps);
    }
}

} // namespace
