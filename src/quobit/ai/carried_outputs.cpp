#include "quobit/ai/carried_outputs.h"

#include <utility>

namespace quobit::ai {

carried_outputs::carried_outputs(std::weak_ptr<call_list> owner, call_list calls)
    : owner_(std::move(owner)), calls_(std::move(calls))
{}

carried_outputs::~carried_outputs()
{
    if (!settled_)
        give_back(stopped_turn_output);
}

void carried_outputs::delivered()
{
    settled_ = true;
    calls_.clear();
}

void carried_outputs::failed(const std::wstring& error)
{
    if (settled_)
        return;
    give_back(L"error: " + error);
}

void carried_outputs::give_back(const std::wstring& output)
{
    settled_ = true;
    const std::shared_ptr<call_list> owner = owner_.lock();
    if (!owner)
        return;
    for (unanswered_call& call : calls_) {
        call.output = output;
        owner->push_back(std::move(call));
    }
    calls_.clear();
}

} // namespace quobit::ai
