// Whole tool calls through the text agent on a 200,000-line (about 10 MB)
// document: the model asks for a tool, the tool runs, its output travels back
// through the event queue and the agent to the back-end, and the model ends
// the turn. Measured: get_text of the whole document, get_text_range of 50
// lines and replace_text of one line, each with three back-ends:
// - "encode": a stand-in back-end that only encodes the output to UTF-8, as
//   every back-end does for the wire;
// - "openai" and "cloud": the real OpenAI and cloud back-ends over the real
//   HTTP client, whose transport is a stand-in that answers at once: the
//   request body is built and serialised as for the network, nothing is sent.
// The parts of get_text (the document's text, its UTF-8 form, a JSON body
// holding it) are measured on their own as well, to show where the time goes.
//
// The verdicts at the end come from runs of the three back-ends in turn
// (A B C A B C ...), so that a busy spell of a shared machine falls on all of
// them: the median of the runs with their minimum and maximum.

#include "quobit/ai/agent_impl.h"
#include "quobit/ai/cloud/cloud_agent_impl.h"
#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_response.h"
#include "quobit/ai/openai/openai_agent_impl.h"
#include "quobit/ai/utf8_conversion.h"
#include "quobit/async/event_queue.h"
#include "quobit/async/event_queue_impl.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/http_client_impl.h"
#include "quobit/net/http/http_request_impl.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/logging.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int lines = 200000;

std::wstring make_text()
{
    std::wstring text;
    text.reserve(static_cast<std::size_t>(lines) * 52);
    for (int i = 0; i < lines; ++i) {
        if (i)
            text += L'\n';
        text += L"    line ";
        text += std::to_wstring(i);
        text += L": some text that makes the line long;";
    }
    return text;
}

// Runs posted actions when drained, in order.
class drained_queue_impl : public quobit::async::event_queue_impl {
public:
    void post(const std::function<void()>& action) override { pending_.push_back(action); }
    void post_delayed(int, const std::function<void()>& action) override { pending_.push_back(action); }

    void drain()
    {
        while (!pending_.empty()) {
            std::function<void()> action = std::move(pending_.front());
            pending_.pop_front();
            action();
        }
    }

private:
    std::deque<std::function<void()>> pending_;
};

struct tool_request {
    std::wstring name;
    std::wstring arguments;
};

// A model that asks for one tool call, then ends the turn once it has the
// output, which it encodes to UTF-8 as a back-end does for the request body.
class one_call_agent_impl : public quobit::ai::agent_impl {
public:
    one_call_agent_impl(quobit::async::event_queue& queue, tool_request call) : queue_(queue), call_(std::move(call)) {}

    handle_type send_request(std::unique_ptr<quobit::ai::agent_request>&& request,
                             const std::vector<const quobit::ai::tools::abstract_tool_def*>&, const std::wstring&,
                             const response_completion& completion) override
    {
        std::unique_ptr<quobit::ai::agent_response> response;
        if (auto* result = dynamic_cast<quobit::ai::function_call_result_request*>(request.get())) {
            benchmark::DoNotOptimize(quobit::ai::to_utf8(result->output).size());
            response = std::make_unique<quobit::ai::message_response>(L"done");
        } else {
            response = std::make_unique<quobit::ai::function_call_response>("call-1", call_.name, call_.arguments);
        }
        auto shared = std::make_shared<std::unique_ptr<quobit::ai::agent_response>>(std::move(response));
        return queue_.post_action([completion, shared] {
            completion(quobit::async::async_result<std::unique_ptr<quobit::ai::agent_response>>{std::wstring(),
                                                                                                std::move(*shared)});
        });
    }

private:
    quobit::async::event_queue& queue_;
    tool_request call_;
};

// The wire format of the two real back-ends' replies.
enum class wire { openai, cloud };

// An HTTP transport that sends nothing: every request is answered on the next
// turn of the queue, the first of each turn with the tool call, the second
// (which carries the tool's output) with the model's closing message.
class answering_transport : public quobit::net::http_client_impl {
public:
    answering_transport(quobit::async::event_queue& queue, wire format, const tool_request& call)
        : queue_(queue), call_reply_(call_reply(format, call)), message_reply_(message_reply(format))
    {}

    std::unique_ptr<quobit::net::http_request_impl> request(quobit::net::http_request_type, const std::string&,
                                                            const std::map<std::string, std::string>&, std::string body,
                                                            std::chrono::milliseconds,
                                                            const completion& on_done) override
    {
        benchmark::DoNotOptimize(body.size());
        quobit::net::http_response response;
        response.status = 200;
        response.body = requests_++ % 2 == 0 ? call_reply_ : message_reply_;
        auto held = std::make_shared<quobit::net::http_response>(std::move(response));
        return std::make_unique<posted_reply>(queue_.post_action([on_done, held] {
            on_done(quobit::async::async_result<quobit::net::http_response>{std::wstring(), std::move(*held)});
        }));
    }

private:
    class posted_reply : public quobit::net::http_request_impl {
    public:
        explicit posted_reply(quobit::async::async_operation_handle<quobit::async::simple_async_operation>&& handle)
            : handle_(std::move(handle))
        {}
        ~posted_reply() override { handle_.cancel_and_release(); }
        void abort() override { handle_.cancel(); }

    private:
        quobit::async::async_operation_handle<quobit::async::simple_async_operation> handle_;
    };

    static std::string call_reply(wire format, const tool_request& call)
    {
        const std::string name = quobit::ai::to_utf8(call.name);
        const std::string arguments = quobit::ai::to_utf8(call.arguments);
        if (format == wire::openai) {
            return nlohmann::json{
                {"output",
                 {{{"type", "function_call"}, {"call_id", "call-1"}, {"name", name}, {"arguments", arguments}}}}}
                .dump();
        }
        return nlohmann::json{{"type", "tool_call"},
                              {"toolName", name},
                              {"callId", "call-1"},
                              {"arguments", nlohmann::json::parse(arguments)}}
            .dump();
    }

    static std::string message_reply(wire format)
    {
        if (format == wire::openai) {
            return nlohmann::json{{"output",
                                   {{{"type", "message"},
                                     {"role", "assistant"},
                                     {"content", {{{"type", "output_text"}, {"text", "done"}}}}}}}}
                .dump();
        }
        return nlohmann::json{{"type", "message"}, {"content", "done"}}.dump();
    }

    quobit::async::event_queue& queue_;
    std::string call_reply_;
    std::string message_reply_;
    int requests_ = 0;
};

enum class backend { encode, openai, cloud };

const char* name_of(backend b)
{
    switch (b) {
    case backend::encode:
        return "encode";
    case backend::openai:
        return "openai";
    case backend::cloud:
        return "cloud";
    }
    return "?";
}

struct fixture {
    fixture() : impl(new drained_queue_impl), queue(std::unique_ptr<quobit::async::event_queue_impl>(impl))
    {
        document.set_text(make_text());
        document.set_modified(false);
    }

    drained_queue_impl* impl; // owned by the queue
    quobit::async::event_queue queue;
    quobit::text::text_document document;
};

fixture& shared_fixture()
{
    static fixture f;
    return f;
}

// A text agent over the document with the chosen back-end, and what that
// back-end needs.
class agent_setup {
public:
    agent_setup(fixture& f, backend b, const tool_request& call) : f_(f)
    {
        std::unique_ptr<quobit::ai::agent_impl> impl;
        if (b == backend::encode) {
            impl = std::make_unique<one_call_agent_impl>(f.queue, call);
        } else {
            const wire format = b == backend::openai ? wire::openai : wire::cloud;
            http_ = std::make_unique<quobit::net::http_client>(
                std::make_unique<answering_transport>(f.queue, format, call));
            if (b == backend::openai) {
                impl = std::make_unique<quobit::ai::openai::openai_agent_impl>(*http_, f.queue, L"sk-bench-0000000000",
                                                                               L"bench-model", "conv-bench");
            } else {
                cloud_ = std::make_unique<quobit::net::http_cloud_client>(*http_, f.queue);
                impl = std::make_unique<quobit::cloud_agent_impl>(*cloud_, std::wstring(L"chat-bench"));
            }
        }
        agent_ = std::make_unique<quobit::text::text_agent>(std::move(impl), f.queue, f.document,
                                                            quobit::text::doc_access_mode::write);
    }

    ~agent_setup()
    {
        agent_.reset();
        cloud_.reset();
        http_.reset();
    }

    // One whole turn: message, tool call, output to the back-end, answer.
    // False when the turn did not end with an answer.
    bool turn()
    {
        bool done = false;
        auto handle = agent_->send_message(L"go", [&done](const quobit::async::async_result<std::wstring>& result) {
            done = result.value.has_value();
        });
        f_.impl->drain();
        return done;
    }

private:
    fixture& f_;
    std::unique_ptr<quobit::net::http_client> http_;
    std::unique_ptr<quobit::net::http_cloud_client> cloud_;
    std::unique_ptr<quobit::text::text_agent> agent_;
};

const tool_request get_text_call{L"get_text", L"{}"};
const tool_request get_text_range_call{
    L"get_text_range", LR"({"range":{"start":{"line":100000,"column":0},"end":{"line":100050,"column":0}}})"};
// Replaces line 100,000 by text of the same length, so every call starts from
// the same document.
const tool_request replace_text_call{
    L"replace_text",
    LR"({"range":{"start":{"line":100000,"column":0},"end":{"line":100000,"column":52}},)"
    LR"("text":"    line 100000: some text that makes the line long;"})"};

void tool_call(benchmark::State& state, backend b, const tool_request& call)
{
    agent_setup setup(shared_fixture(), b, call);
    for (auto _ : state) {
        if (!setup.turn()) {
            state.SkipWithError("the turn did not end with an answer");
            break;
        }
    }
}

// The parts of get_text, one at a time.
void part_document_text(benchmark::State& state)
{
    const auto& model = shared_fixture().document.model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.text().size());
}

void part_utf8(benchmark::State& state)
{
    const std::wstring text = shared_fixture().document.get_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(quobit::ai::to_utf8(text).size());
}

void part_json_body(benchmark::State& state)
{
    const std::string utf8 = quobit::ai::to_utf8(shared_fixture().document.get_text());
    for (auto _ : state) {
        nlohmann::ordered_json body{{"type", "function_call_output"}, {"call_id", "call-1"}, {"output", utf8}};
        benchmark::DoNotOptimize(body.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::strict).size());
    }
}

void register_benchmarks()
{
    for (backend b : {backend::encode, backend::openai, backend::cloud}) {
        const std::string suffix = std::string("/") + name_of(b);
        benchmark::RegisterBenchmark(("get_text" + suffix).c_str(), tool_call, b, get_text_call)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("get_text_range" + suffix).c_str(), tool_call, b, get_text_range_call)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("replace_text" + suffix).c_str(), tool_call, b, replace_text_call)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("get_text_part/document_text", part_document_text)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("get_text_part/utf8", part_utf8)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("get_text_part/json_body", part_json_body)->Unit(benchmark::kMillisecond);
}

// ---- verdicts ----------------------------------------------------------------

constexpr int runs = 9;

double seconds_of(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least that get_text costs in memory alone: fresh pages for the
// document's text in wide units and for its UTF-8 form, written once. On a
// machine where fresh memory is dear this, not the work, sets the floor.
double time_fresh_memory(std::size_t bytes)
{
    const auto start = std::chrono::steady_clock::now();
    auto block = std::make_unique<char[]>(bytes); // value-initialised: every page written
    benchmark::DoNotOptimize(block.get());
    benchmark::ClobberMemory();
    const double s = seconds_of(start);
    return s;
}

// Runs `batch` turns of `call` with each back-end in turn, `runs` times, and
// prints the median seconds per turn with minimum and maximum; a goal of 0
// prints no verdict. With `floor_bytes`, the fresh-memory floor of that many
// bytes is measured in the same rotation.
void print_runs(const char* what, const tool_request& call, int batch, double scale, const char* unit, double goal,
                std::size_t floor_bytes = 0)
{
    const backend all[] = {backend::encode, backend::openai, backend::cloud};
    std::map<backend, std::unique_ptr<agent_setup>> setups;
    std::map<std::string, std::vector<double>> seconds;
    for (backend b : all)
        setups[b] = std::make_unique<agent_setup>(shared_fixture(), b, call);
    for (int run = 0; run < runs; ++run) {
        for (backend b : all) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < batch; ++i) {
                if (!setups[b]->turn()) {
                    std::printf("%s (%s): the turn did not end with an answer\n", what, name_of(b));
                    return;
                }
            }
            seconds[name_of(b)].push_back(seconds_of(start) / batch);
        }
        if (floor_bytes)
            seconds["floor"].push_back(time_fresh_memory(floor_bytes));
    }
    const auto print = [&](const std::string& name, bool verdict) {
        std::vector<double>& s = seconds[name];
        std::sort(s.begin(), s.end());
        const double median = s[s.size() / 2];
        std::printf("%-22s %-7s %9.3f %s  (min %.3f, max %.3f, %d runs)", what, name.c_str(), median * scale, unit,
                    s.front() * scale, s.back() * scale, runs);
        if (verdict && goal > 0)
            std::printf("  goal <= %.3f %s %s", goal * scale, unit, median <= goal ? "met" : "MISSED");
        std::printf("\n");
    };
    for (backend b : all)
        print(name_of(b), true);
    if (floor_bytes) {
        print("floor", false);
        std::printf("  (floor: writing %.1f MB once, the wide text and its UTF-8 form, on fresh memory unless the "
                    "heap is kept warm)\n",
                    static_cast<double>(floor_bytes) / 1e6);
    }
    std::fflush(stdout);
}

// Every block from the shared heap, and nothing freed given back.
void keep_freed_memory()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The program's heap policy, as at its start: big buffers get fresh memory
    // each time. "--warm-heap" instead keeps every freed block in the heap for
    // reuse, so that after the first turn every buffer lands on memory already
    // touched: the time of the work alone, without the cost of fresh memory.
    const bool warm_heap = argc > 1 && std::string(argv[argc - 1]) == "--warm-heap";
    if (warm_heap) {
        --argc;
        keep_freed_memory();
    } else {
        quobit::give_large_blocks_their_own_memory();
    }
    quobit::log_default_level = spdlog::level::off; // one line per call would bury the results
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nWhole tool calls, median of %d runs, back-ends in turn (A B C A B C ...)%s:\n", runs,
                warm_heap ? ", heap kept warm" : "");
    const std::size_t floor_bytes = [] {
        const std::wstring text = shared_fixture().document.get_text();
        return text.size() * sizeof(wchar_t) + quobit::ai::to_utf8(text).size();
    }();
    print_runs("get_text 10 MB", get_text_call, 1, 1, "s", 0.15, floor_bytes);
    print_runs("get_text_range 50 l.", get_text_range_call, 200, 1e6, "us", 0);
    print_runs("replace_text 1 line", replace_text_call, 200, 1e6, "us", 0);
    return 0;
}
