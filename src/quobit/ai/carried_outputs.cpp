#include "quobit/ai/carried_outputs.h"

#include <utility>

namespace quobit::ai {

carried_outputs::carried_outputs(std::weak_ptr<owed_calls> owner, std::vector<std::string> call_ids,
                                 bool brings_message)
    : owner_(std::move(owner)), call_ids_(std::move(call_ids)), brings_message_(brings_message)
{}

carried_outputs::~carried_outputs()
{
    if (!settled_)
        give_back(stopped_turn_output);
}

void carried_outputs::delivered()
{
    if (settled_)
        return;
    settled_ = true;
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->delivered(call_ids_, brings_message_);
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
    if (settled_ || call_ids_.empty())
        return false;
    settled_ = true;
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->hold_back(call_ids_);
    return true;
}

void carried_outputs::give_back(const std::wstring& output)
{
    settled_ = true;
    if (const std::shared_ptr<owed_calls> owner = owner_.lock())
        owner->give_back(call_ids_, output);
}

} // namespace quobit::ai
