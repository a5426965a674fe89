/*
 * Answers an agent's requests and its text actions from two separate scripts. Requests go to an
 * inner fake_agent_impl, while text_action records its input, takes the next reply of its own
 * script, and throws or posts the completion. Both ways share one event queue, so their
 * completions line up in it together.
 */
#include "support/fake_text_agent_impl.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace support {

using namespace quobit;

void fake_text_action_script::reply_text(std::wstring text)
{
    reply& r = replies_.emplace_back();
    r.text = std::move(text);
    r.has_value = true;
}

void fake_text_action_script::reply_error(std::wstring error)
{
    replies_.emplace_back().error = std::move(error);
}

void fake_text_action_script::throw_on_action(std::string what)
{
    reply& r = replies_.emplace_back();
    r.throws = true;
    r.what = std::move(what);
}

fake_text_agent_impl::fake_text_agent_impl(fake_agent_script& script, fake_text_action_script& actions,
                                           async::event_queue& queue)
    : requests_(script, queue), actions_(actions), queue_(queue)
{}

fake_text_agent_impl::handle_type fake_text_agent_impl::send_request(
    std::unique_ptr<ai::agent_request>&& request, const std::vector<const ai::tools::abstract_tool_def*>& tools,
    const std::wstring& instructions, const response_completion& completion)
{
    // Being a member, the inner back-end is destroyed with this one, which is what raises
    // destroyed_impls() of the agent script.
    return requests_.send_request(std::move(request), tools, instructions, completion);
}

fake_text_agent_impl::handle_type fake_text_agent_impl::text_action(const std::wstring& prompt, std::wstring text,
                                                                    const text_completion& completion)
{
    // Recorded before the reply is chosen, so an action that throws is still listed in actions().
    actions_.actions_.push_back({prompt, std::move(text)});
    fake_text_action_script::reply next;
    if (actions_.replies_.empty()) {
        next.error = L"no scripted reply";
    } else {
        next = std::move(actions_.replies_.front());
        actions_.replies_.pop_front();
    }
    if (next.throws)
        throw std::runtime_error(next.what);

    async::async_result<std::wstring> result;
    result.error = next.error;
    if (next.has_value)
        result.value = next.text;
    // The captured result is const inside the closure, so a fresh copy is made that the completion
    // can take over.
    return queue_.post_action([completion, result] { completion(async::async_result<std::wstring>(result)); });
}

void fake_text_agent_impl::set_doc_access_mode(text::doc_access_mode mode)
{
    actions_.modes_.push_back(mode);
}

} // namespace support
