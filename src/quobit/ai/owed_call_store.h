#pragma once

#include "quobit/ai/owed_call.h"

#include <vector>

namespace quobit::ai {

// The settings group under which the chats' owed calls are kept, one group of
// its own per chat. A sign-out removes it whole: the chats are the account's.
inline const char* const owed_calls_settings_group = "ai_chats";

// Where the owed calls of one conversation are kept, so that they outlive the
// agent, its document's tab and the program: the next agent of the same
// conversation answers them before the service will take its first message.
class owed_call_store {
public:
    virtual ~owed_call_store() = default;

    // What was saved last; empty when nothing was, or what was is unreadable.
    virtual std::vector<owed_call> load() const = 0;
    // Replaces what was saved; an empty list leaves nothing behind.
    virtual void save(const std::vector<owed_call>& calls) = 0;

protected:
    owed_call_store() = default;
    owed_call_store(const owed_call_store&) = default;
    owed_call_store& operator=(const owed_call_store&) = default;
};

} // namespace quobit::ai
