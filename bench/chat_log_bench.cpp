// Speed of the chat log with long messages, against plain QTextEdit appending
// the same text in the same run. A message is 10,000 lines of about 100
// characters (1 MB); both widgets are shown at the same size, and a case
// ends once the text is fully laid out and the view painted:
// - sending: a user message of 1 MB reaches the log of an agent that is
//   already shown, against one QTextCursor::insertText at the end;
// - loading: the log widget follows an agent whose history holds 20 such
//   messages, users' and answers in turn, against 20 inserts, each in a
//   block of its own.
// - switching: the log widget follows an agent whose history holds 4,000
//   or 16,000 short messages, against as many inserts of the same texts,
//   each in a block of its own; the log shows its newest messages at once
//   and puts the others in on later turns of the event loop, which runs
//   until it is done. Besides the ratio of the whole: when the last message
//   was shown, the longest stretch in which the window did not answer (the
//   switch away to a short chat again included), and how long that switch
//   away took (goals for 16,000: within 1 s, and no stall over 0.5 s);
// - a long word: a user message of 400,000 characters without a space
//   reaches the log, which shows it within a second (no plain baseline: a
//   plain QTextEdit takes tens of seconds over it), both into an empty log,
//   where it brings the scroll bar, and below a log that already has one.
// The plain widget keeps no undo history, as the log's document does not.

#include "quobit/ai/agent_impl.h"
#include "quobit/async/event_queue.h"
#include "quobit/async/event_queue_impl.h"
#include "quobit/runtime/heap_policy.h"
#include "quobit/text/agent_response.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/text/user_message.h"
#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_message_log_widget.h"
#include "utf/qt_conversion.h"

#include "paired_runs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int message_lines = 10000;
constexpr int loaded_messages = 20;

// About 100 characters a line: 10,000 lines are about 1 MB.
const std::wstring& message_text()
{
    static const std::wstring text = [] {
        std::wstring t;
        t.reserve(static_cast<std::size_t>(message_lines) * 102);
        for (int i = 0; i < message_lines; ++i) {
            if (i)
                t += L'\n';
            t += L"line ";
            t += std::to_wstring(i);
            t += L": a pasted text whose lines are long enough to matter, some words more to reach a hundred.";
        }
        return t;
    }();
    return text;
}

const QString& message_qtext()
{
    static const QString text = utf::to_qstring(message_text());
    return text;
}

// Nothing here runs posted work: the agent only holds a history.
class idle_queue_impl : public quobit::async::event_queue_impl {
public:
    void post(const std::function<void()>&) override {}
    void post_delayed(int, const std::function<void()>&) override {}
};

// A back-end that is never asked: the log is filled directly.
class silent_agent_impl : public quobit::ai::agent_impl {
public:
    handle_type send_request(std::unique_ptr<quobit::ai::agent_request>&&,
                             const std::vector<const quobit::ai::tools::abstract_tool_def*>&, const std::wstring&,
                             const response_completion&) override
    {
        return {};
    }
};

// A text agent with a history of its own.
struct agent_with_history {
    agent_with_history()
        : queue(std::make_unique<idle_queue_impl>()),
          agent(std::make_unique<silent_agent_impl>(), queue, document, quobit::text::doc_access_mode::read)
    {}

    quobit::async::event_queue queue;
    quobit::text::text_document document;
    quobit::text::text_agent agent;
};

void prepare(QTextEdit& edit)
{
    edit.resize(800, 600);
    edit.show();
    QApplication::processEvents();
    edit.document()->documentLayout()->documentSize();
    QApplication::processEvents();
}

// The text fully laid out and the visible part painted.
void show_all(QTextEdit& edit)
{
    benchmark::DoNotOptimize(edit.document()->documentLayout()->documentSize());
    edit.viewport()->repaint();
}

double seconds_of(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the event loop, as the program's does, until the log has all of its
// messages; the longest single turn of the loop meanwhile, in seconds.
double run_until_filled(quobit::ui::chat_message_log_widget& log)
{
    double longest = 0;
    while (log.is_filling()) {
        const auto turn = std::chrono::steady_clock::now();
        QApplication::processEvents();
        longest = std::max(longest, seconds_of(turn));
    }
    return longest;
}

// A switch to a long log: when its last message was shown, the longest time
// the window did not answer (the switch away from it again included), and
// when the whole log was laid out.
struct switch_figures {
    double shown = 0;
    double stall = 0;
    double total = 0;
    double away = 0;
};

// A short line of a chat: the texts of a long conversation.
QString short_text(int i)
{
    return QStringLiteral("Message %1: a short line of a long chat.").arg(i);
}

agent_with_history& short_history(int count)
{
    static std::map<int, std::unique_ptr<agent_with_history>> histories;
    auto& history = histories[count];
    if (!history) {
        history = std::make_unique<agent_with_history>();
        for (int i = 0; i < count; ++i) {
            const std::wstring text = utf::to_wstring(short_text(i));
            if (i % 2)
                history->agent.get_log().add_message(std::make_unique<quobit::text::agent_response>(text));
            else
                history->agent.get_log().add_message(std::make_unique<quobit::text::user_message>(text));
        }
    }
    return *history;
}

// One word of `length` characters: no space, no place to break.
const std::wstring& long_word()
{
    static const std::wstring word = [] {
        std::wstring w;
        constexpr int length = 400000;
        // Letters and digits only: "/" and "+" of a real base64 blob already
        // give places to break.
        const wchar_t letters[] = L"QWxhZGRpbjpvcGVuIHNlc2FtZQ0123456789";
        for (int i = 0; i < length; ++i)
            w += letters[(i * 7) % (sizeof letters / sizeof *letters - 1)];
        return w;
    }();
    return word;
}

// ---- sending ----------------------------------------------------------------

class log_side {
public:
    log_side() : widget_(model_)
    {
        prepare(widget_);
        widget_.set_agent(&shown_->agent);
    }

    double send()
    {
        const auto start = std::chrono::steady_clock::now();
        shown_->agent.get_log().add_message(std::make_unique<quobit::text::user_message>(message_text()));
        show_all(widget_);
        const double s = seconds_of(start);
        if (model_.get_document().blockCount() != message_lines)
            std::printf("sending: the log holds %d blocks, not %d\n", model_.get_document().blockCount(),
                        message_lines);
        widget_.set_agent(nullptr);
        shown_ = std::make_unique<agent_with_history>();
        widget_.set_agent(&shown_->agent);
        return s;
    }

    double load()
    {
        const auto start = std::chrono::steady_clock::now();
        widget_.set_agent(&loaded().agent);
        run_until_filled(widget_);
        show_all(widget_);
        const double s = seconds_of(start);
        if (model_.get_messages().size() != loaded_messages)
            std::printf("loading: the log holds %zu messages, not %d\n", model_.get_messages().size(), loaded_messages);
        widget_.set_agent(&shown_->agent);
        return s;
    }

    switch_figures switch_to(int count)
    {
        agent_with_history& history = short_history(count);
        switch_figures figures;
        const auto start = std::chrono::steady_clock::now();
        widget_.set_agent(&history.agent);
        show_all(widget_);
        figures.shown = seconds_of(start);
        const QString last = quobit::ui::get_message_text(*model_.get_messages().back());
        if (last != short_text(count - 1))
            std::printf("switching: the last message shown is \"%s\"\n", last.toUtf8().constData());
        figures.stall = std::max(figures.shown, run_until_filled(widget_));
        show_all(widget_);
        figures.total = seconds_of(start);
        if (model_.get_messages().size() != static_cast<std::size_t>(count))
            std::printf("switching: the log holds %zu messages, not %d\n", model_.get_messages().size(), count);
        // Away to the other chat: the long log is dropped at once.
        const auto away = std::chrono::steady_clock::now();
        widget_.set_agent(&shown_->agent);
        show_all(widget_);
        figures.away = seconds_of(away);
        figures.stall = std::max(figures.stall, figures.away);
        return figures;
    }

    // Sends the long word into the shown log, which holds `before` short
    // messages first.
    double send_long_word(int before)
    {
        for (int i = 0; i < before; ++i)
            shown_->agent.get_log().add_message(
                std::make_unique<quobit::text::agent_response>(utf::to_wstring(short_text(i))));
        show_all(widget_);
        const auto start = std::chrono::steady_clock::now();
        shown_->agent.get_log().add_message(std::make_unique<quobit::text::user_message>(long_word()));
        show_all(widget_);
        const double s = seconds_of(start);
        widget_.set_agent(nullptr);
        shown_ = std::make_unique<agent_with_history>();
        widget_.set_agent(&shown_->agent);
        return s;
    }

private:
    static agent_with_history& loaded()
    {
        static agent_with_history* history = [] {
            auto* h = new agent_with_history;
            for (int i = 0; i < loaded_messages; ++i) {
                if (i % 2)
                    h->agent.get_log().add_message(std::make_unique<quobit::text::agent_response>(message_text()));
                else
                    h->agent.get_log().add_message(std::make_unique<quobit::text::user_message>(message_text()));
            }
            return h;
        }();
        return *history;
    }

    quobit::ui::chat_message_log_model model_;
    // Sending goes to an agent whose history is empty; each send starts
    // again with a fresh one.
    std::unique_ptr<agent_with_history> shown_ = std::make_unique<agent_with_history>();
    quobit::ui::chat_message_log_widget widget_;
};

class raw_side {
public:
    raw_side()
    {
        edit_.setUndoRedoEnabled(false);
        prepare(edit_);
    }

    double send()
    {
        const auto start = std::chrono::steady_clock::now();
        QTextCursor cursor(edit_.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(message_qtext());
        show_all(edit_);
        const double s = seconds_of(start);
        edit_.clear();
        return s;
    }

    double load()
    {
        const auto start = std::chrono::steady_clock::now();
        QTextCursor cursor(edit_.document());
        for (int i = 0; i < loaded_messages; ++i) {
            if (i)
                cursor.insertBlock();
            cursor.insertText(message_qtext());
        }
        show_all(edit_);
        const double s = seconds_of(start);
        edit_.clear();
        return s;
    }

    double switch_to(int count)
    {
        const auto start = std::chrono::steady_clock::now();
        QTextCursor cursor(edit_.document());
        for (int i = 0; i < count; ++i) {
            if (i)
                cursor.insertBlock();
            cursor.insertText(short_text(i));
        }
        show_all(edit_);
        const double s = seconds_of(start);
        edit_.clear();
        return s;
    }

private:
    QTextEdit edit_;
};

// ---- painting ----------------------------------------------------------------
// A repaint of the view with the 1 MB user message in it, as every tick of
// the "Thinking..." animation does after sending it: the bubble behind the
// message against nothing.

class repaint_pair {
public:
    repaint_pair() : log_(model_)
    {
        prepare(log_);
        model_.append_message(quobit::ui::chat_message_kind::user, message_qtext());
        show_all(log_);
        raw_.setUndoRedoEnabled(false);
        prepare(raw_);
        raw_.setPlainText(message_qtext());
        show_all(raw_);
    }

    double log_batch() { return batch(log_); }
    double raw_batch() { return batch(raw_); }

private:
    static double batch(QTextEdit& edit)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            edit.viewport()->repaint();
        return seconds_of(start);
    }

    quobit::ui::chat_message_log_model model_;
    quobit::ui::chat_message_log_widget log_;
    QTextEdit raw_;
};

// Google Benchmark's own runs, one case after the other: for the detail of
// each case. The verdicts come from the paired runs printed after them.
void log_send(benchmark::State& state)
{
    log_side side;
    for (auto _ : state)
        state.SetIterationTime(side.send());
}

void raw_send(benchmark::State& state)
{
    raw_side side;
    for (auto _ : state)
        state.SetIterationTime(side.send());
}

void log_load(benchmark::State& state)
{
    log_side side;
    for (auto _ : state)
        state.SetIterationTime(side.load());
}

void raw_load(benchmark::State& state)
{
    raw_side side;
    for (auto _ : state)
        state.SetIterationTime(side.load());
}

BENCHMARK(log_send)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(raw_send)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(log_load)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(raw_load)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// The two sides of a ratio run alternately (bench/paired_runs.h).
constexpr int pairs = 7;

using bench::print_pairs;

template <class A, class B>
std::vector<double> run_pairs(A&& a, B&& b)
{
    return bench::run_pairs(pairs, std::forward<A>(a), std::forward<B>(b));
}

int profile(const std::string& what)
{
    std::unique_ptr<log_side> log;
    std::unique_ptr<raw_side> raw;
    std::unique_ptr<repaint_pair> repaint;
    std::function<double()> run;
    if (what == "send" || what == "load") {
        log = std::make_unique<log_side>();
        run = [&] { return what == "send" ? log->send() : log->load(); };
    } else if (what == "raw_send" || what == "raw_load") {
        raw = std::make_unique<raw_side>();
        run = [&] { return what == "raw_send" ? raw->send() : raw->load(); };
    } else if (what == "repaint" || what == "raw_repaint") {
        repaint = std::make_unique<repaint_pair>();
        run = [&] { return what == "repaint" ? repaint->log_batch() : repaint->raw_batch(); };
    } else {
        std::fprintf(stderr, "--profile takes send, load, repaint, raw_send, raw_load or raw_repaint\n");
        return 2;
    }
    for (int i = 0; i < 5; ++i)
        std::printf("%s %.3f s\n", what.c_str(), run());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's heap policy, as at its start; both sides run under it.
    quobit::give_large_blocks_their_own_memory();
    benchmark::Initialize(&argc, argv);
    message_qtext();
    // --profile=send|load|repaint runs only the chat log's side of that case
    // five times, for a profiler to see nothing else; --profile=raw_send,
    // raw_load or raw_repaint the plain widget's side.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--profile=", 0) == 0)
            return profile(arg.substr(10));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios, median of %d alternating pairs (A B A B ...):\n", pairs);
    {
        log_side log;
        raw_side raw;
        print_pairs("send a 1 MB message: chat log vs QTextEdit append",
                    run_pairs([&] { return log.send(); }, [&] { return raw.send(); }), 1.25);
        print_pairs("load a log of 20 messages of 1 MB: chat log vs QTextEdit append",
                    run_pairs([&] { return log.load(); }, [&] { return raw.load(); }), 1.25);
    }
    {
        log_side log;
        raw_side raw;
        for (const int count : {1000, 4000, 16000}) {
            const std::string what =
                "switch to a log of " + std::to_string(count) + " short messages: chat log vs QTextEdit append";
            std::vector<double> shown;
            std::vector<double> stalls;
            std::vector<double> totals;
            std::vector<double> aways;
            print_pairs(what.c_str(),
                        run_pairs(
                            [&] {
                                const switch_figures figures = log.switch_to(count);
                                shown.push_back(figures.shown);
                                stalls.push_back(figures.stall);
                                totals.push_back(figures.total);
                                aways.push_back(figures.away);
                                return figures.total;
                            },
                            [&] { return raw.switch_to(count); }),
                        count == 1000 ? 0 : 1.25);
            const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
            const std::string of = "  " + std::to_string(count) + " messages: ";
            std::printf("%-66s %6.3f s  (worst of %zu)", (of + "the last message shown after").c_str(), worst(shown),
                        shown.size());
            if (count == 16000)
                std::printf("  goal <= 1 s %s", worst(shown) <= 1 ? "met" : "MISSED");
            std::printf("\n%-66s %6.3f s  (worst of %zu)", (of + "the longest stall, the switch away included").c_str(),
                        worst(stalls), stalls.size());
            if (count == 16000)
                std::printf("  goal <= 0.5 s %s", worst(stalls) <= 0.5 ? "met" : "MISSED");
            std::printf("\n%-66s %6.3f s  (worst of %zu)\n", (of + "all of them in and laid out after").c_str(),
                        worst(totals), totals.size());
            std::printf("%-66s %6.3f s  (worst of %zu)\n", (of + "away to a short chat after").c_str(), worst(aways),
                        aways.size());
            std::fflush(stdout);
        }
        // One run each: the word takes a plain QTextEdit tens of seconds.
        const double into_empty = log.send_long_word(0);
        const double below_scroll_bar = log.send_long_word(100);
        std::printf("%-66s %6.3f s  goal <= 1 s %s\n", "send a word of 400,000 characters into an empty log",
                    into_empty, into_empty <= 1 ? "met" : "MISSED");
        std::printf("%-66s %6.3f s  goal <= 1 s %s\n", "send it below a log that already shows a scroll bar",
                    below_scroll_bar, below_scroll_bar <= 1 ? "met" : "MISSED");
        std::fflush(stdout);
    }
    {
        repaint_pair repaint;
        print_pairs("  repaint with a 1 MB user message in view: chat log vs QTextEdit",
                    run_pairs([&] { return repaint.log_batch(); }, [&] { return repaint.raw_batch(); }), 0);
    }
    return 0;
}
