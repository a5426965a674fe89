// Whole tool calls through the text agent on a 200,000-line (about 10 MB)
// document: the model asks for a tool, the tool runs, its output travels back
// through the event queue and the agent to the back-end, which encodes it to
// UTF-8 as it would for the wire, and the model ends the turn. Measured:
// get_text of the whole document, get_text_range of 50 lines and replace_text
// of one line.

#include "quobit/ai/agent_impl.h"
#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_response.h"
#include "quobit/ai/utf8_conversion.h"
#include "quobit/async/event_queue.h"
#include "quobit/async/event_queue_impl.h"
#include "quobit/runtime/logging.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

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

// A model that asks for one tool call, then ends the turn once it has the
// output, which it encodes to UTF-8 as a back-end does for the request body.
class one_call_agent_impl : public quobit::ai::agent_impl {
public:
    one_call_agent_impl(quobit::async::event_queue& queue, std::wstring name, std::wstring arguments)
        : queue_(queue), name_(std::move(name)), arguments_(std::move(arguments))
    {}

    handle_type send_request(std::unique_ptr<quobit::ai::agent_request>&& request,
                             const std::vector<const quobit::ai::tools::abstract_tool_def*>&, const std::wstring&,
                             const response_completion& completion) override
    {
        std::unique_ptr<quobit::ai::agent_response> response;
        if (auto* result = dynamic_cast<quobit::ai::function_call_result_request*>(request.get())) {
            encoded_bytes = quobit::ai::to_utf8(result->output).size();
            response = std::make_unique<quobit::ai::message_response>(L"done");
        } else {
            response = std::make_unique<quobit::ai::function_call_response>("call-1", name_, arguments_);
        }
        auto shared = std::make_shared<std::unique_ptr<quobit::ai::agent_response>>(std::move(response));
        return queue_.post_action([completion, shared] {
            completion(quobit::async::async_result<std::unique_ptr<quobit::ai::agent_response>>{std::wstring(),
                                                                                                std::move(*shared)});
        });
    }

    std::size_t encoded_bytes = 0;

private:
    quobit::async::event_queue& queue_;
    std::wstring name_;
    std::wstring arguments_;
};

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

void tool_call(benchmark::State& state, const std::wstring& name, const std::wstring& arguments)
{
    fixture& f = shared_fixture();
    auto* model = new one_call_agent_impl(f.queue, name, arguments);
    quobit::text::text_agent agent(std::unique_ptr<quobit::ai::agent_impl>(model), f.queue, f.document,
                                   quobit::text::doc_access_mode::write);
    for (auto _ : state) {
        bool done = false;
        auto handle = agent.send_message(L"go", [&done](const quobit::async::async_result<std::wstring>& result) {
            done = result.value.has_value();
        });
        f.impl->drain();
        if (!done) {
            state.SkipWithError("the turn did not end with an answer");
            break;
        }
    }
    state.counters["output_bytes"] = static_cast<double>(model->encoded_bytes);
}

void get_text(benchmark::State& state)
{
    tool_call(state, L"get_text", L"{}");
}

void get_text_range(benchmark::State& state)
{
    tool_call(state, L"get_text_range",
              LR"({"range":{"start":{"line":100000,"column":0},"end":{"line":100050,"column":0}}})");
}

// Replaces line 100,000 by text of the same length, so every iteration starts
// from the same document.
void replace_text(benchmark::State& state)
{
    tool_call(state, L"replace_text",
              LR"({"range":{"start":{"line":100000,"column":0},"end":{"line":100000,"column":52}},)"
              LR"("text":"    line 100000: some text that makes the line long;"})");
}

BENCHMARK(get_text)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(get_text_range)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(replace_text)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    quobit::log_default_level = spdlog::level::off; // one line per call would bury the results
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
