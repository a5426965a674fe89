/*
 * Keeps posted actions in a list with a count of turns, which advance lowers until an action is
 * due. Posts go to the immediate function instead when there is one, but delayed posts are always
 * held.
 */
#include "support/held_event_queue_impl.h"

#include <utility>

namespace support {

held_event_queue_impl::held_event_queue_impl(std::function<int()> hold, immediate_function immediate)
    : hold_(std::move(hold)), immediate_(std::move(immediate))
{}

held_event_queue_impl::~held_event_queue_impl() = default;

void held_event_queue_impl::hold(const std::function<void()>& action)
{
    held_.push_back({hold_ ? hold_() : 0, action});
}

void held_event_queue_impl::post(const std::function<void()>& action)
{
    if (immediate_)
        immediate_(action);
    else
        hold(action);
}

void held_event_queue_impl::post_delayed(int, const std::function<void()>& action)
{
    hold(action);
}

std::size_t held_event_queue_impl::advance()
{
    // Taken out first: a running action may post, and the new ones wait.
    std::vector<std::function<void()>> due;
    std::vector<held_action> waiting;
    for (held_action& entry : held_) {
        // An action held with 2 is lowered to 1 and then 0 by two calls, and runs in the third.
        if (entry.turns_left <= 0)
            due.push_back(std::move(entry.action));
        else
            waiting.push_back({entry.turns_left - 1, std::move(entry.action)});
    }
    held_ = std::move(waiting);
    for (const std::function<void()>& action : due)
        action();
    return due.size();
}

void held_event_queue_impl::release_all()
{
    // Loops because the actions may post more, each with a wait of its own that is set to 0 in the
    // next round.
    while (!held_.empty()) {
        for (held_action& entry : held_)
            entry.turns_left = 0;
        advance();
    }
}

} // namespace support
