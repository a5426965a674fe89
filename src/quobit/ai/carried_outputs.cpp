/*
 * Reports the outcome of one request to the conversation's list of owed calls, at most once. The
 * constructor counts the request as awaited; whichever outcome comes first ends that wait through
 * settle, and the destructor steps in when none did. The list is reached through a weak pointer at
 * each step, so once it is gone the reports are dropped.
 */
#include "quobit/ai/carried_outputs.h"

#include <utility>

namespace quobit::ai {

carried_outputs::carried_outputs(std::weak_ptr<owed_calls> owner, int agent, std::vector<std::string> call_ids,
                                 bool brings_message)
    : owner_(std::move(owner)), agent_(agent), call_ids_(std::move(call_ids)), brings_message_(brings_message)
{
    // Locks the member, because the parameter of the same name has already been moved from.
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->reply_awaited();
}

carried_outputs::~carried_outputs()
{
    if (!settled_)
        give_back(stopped_turn_output);
}

void carried_outputs::delivered()
{
    if (settled_)
        return;
    settle();
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->delivered(call_ids_, brings_message_, agent_);
}

void carried_outputs::failed(const std::wstring& error)
{
    if (settled_)
        return;
    give_back(L"error: " + error);
}

void carried_outputs::refused()
{
    if (settled_)
        return;
    give_back(std::wstring());
}

bool carried_outputs::held_back()
{
    // A request without calls stays unsettled here, so that failed or the destructor can still end
    // its wait.
    if (settled_ || call_ids_.empty())
        return false;
    settle();
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->hold_back(call_ids_, agent_);
    return true;
}

void carried_outputs::settle()
{
    settled_ = true;
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->reply_ended();
}

void carried_outputs::give_back(const std::wstring& output)
{
    settle();
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->give_back(call_ids_, output, agent_);
}

} // namespace quobit::ai
