/*
 * Plays scripted answers back to code that talks to an agent. The script's methods queue replies
 * at the back, and send_request records the request, takes the reply at the front, then either
 * throws or posts the completion to the event queue. The back-end holds the script by reference
 * and writes to it even in its destructor, so the script has to outlive it.
 */
#include "support/fake_agent_impl.h"

#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/message_response.h"
#include "quobit/ai/tools/abstract_tool_def.h"

#include <stdexcept>
#include <utility>

namespace support {

using namespace quobit;

void fake_agent_script::reply_message(std::wstring text)
{
    reply& r = replies_.emplace_back();
    r.response = std::make_shared<ai::message_response>(std::move(text));
    r.has_value = true;
}

void fake_agent_script::reply_function_call(std::string call_id, std::wstring name, std::wstring arguments)
{
    reply& r = replies_.emplace_back();
    r.response =
        std::make_shared<ai::function_call_response>(std::move(call_id), std::move(name), std::move(arguments));
    r.has_value = true;
}

void fake_agent_script::reply_error(std::wstring error)
{
    // has_value stays false, so the completion gets an error and a result without a value.
    replies_.emplace_back().error = std::move(error);
}

void fake_agent_script::reply_error(std::wstring error, int status)
{
    reply& r = replies_.emplace_back();
    r.error = std::move(error);
    r.status = status;
}

void fake_agent_script::reply_empty()
{
    // Unlike an error, this gives the completion a value that is present but is a null pointer, so
    // a caller that checks only for a value goes on to meet the null.
    replies_.emplace_back().has_value = true;
}

void fake_agent_script::throw_on_request(std::string what)
{
    reply& r = replies_.emplace_back();
    r.throws = true;
    r.what = std::move(what);
}

fake_agent_impl::fake_agent_impl(fake_agent_script& script, async::event_queue& queue) : script_(script), queue_(queue)
{}

fake_agent_impl::~fake_agent_impl()
{
    ++script_.destroyed_impls_;
}

fake_agent_impl::handle_type fake_agent_impl::send_request(
    std::unique_ptr<ai::agent_request>&& request, const std::vector<const ai::tools::abstract_tool_def*>& tools,
    const std::wstring& instructions, const response_completion& completion)
{
    recorded_agent_request record;
    if (const auto* message = dynamic_cast<const ai::message_request*>(request.get())) {
        record.is_message = true;
        record.message = message->message;
        record.unanswered_calls = message->unanswered_calls;
    } else if (const auto* result = dynamic_cast<const ai::function_call_result_request*>(request.get())) {
        record.call_id = result->call_id;
        record.output = result->output;
    } else {
        throw std::logic_error("fake_agent_impl: request of an unknown kind");
    }
    record.instructions = instructions;
    for (const auto* def : tools)
        record.tool_names.push_back(def->name());
    // Recorded before the reply is looked at, so a request that is scripted to throw still shows
    // up in requests().
    script_.requests_.push_back(std::move(record));

    fake_agent_script::reply next;
    if (script_.replies_.empty()) {
        next.error = L"no scripted reply";
    } else {
        // The reply leaves the script before it is acted on, so a throwing one is used up too and
        // the next request gets the one after it.
        next = std::move(script_.replies_.front());
        script_.replies_.pop_front();
    }
    if (next.throws)
        throw std::runtime_error(next.what);

    // The closure holds copies only, never the back-end, which may be gone when it runs.
    return queue_.post_action([completion, next] {
        // Built only when the action runs: the result owns its response through a unique_ptr and
        // can't be copied, while the closure's copy of the reply shares it and can.
        async::async_result<std::unique_ptr<ai::agent_response>> result;
        result.error = next.error;
        result.status = next.status;
        if (next.has_value) {
            // The completion gets its own copy of the response; it stays null when the script held
            // none.
            std::unique_ptr<ai::agent_response> response;
            if (const auto* m = dynamic_cast<const ai::message_response*>(next.response.get()))
                response = std::make_unique<ai::message_response>(*m);
            else if (const auto* c = dynamic_cast<const ai::function_call_response*>(next.response.get()))
                response = std::make_unique<ai::function_call_response>(*c);
            result.value = std::move(response);
        }
        completion(std::move(result));
    });
}

} // namespace support
