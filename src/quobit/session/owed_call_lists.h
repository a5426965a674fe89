#pragma once

#include "quobit/ai/owed_calls.h"
#include "quobit/runtime/settings_storage.h"

#include <memory>
#include <string>

namespace quobit {

// The one list of what each cloud chat owes the service, kept in the settings
// (settings_owed_call_store) and shared by every agent of that chat in this
// program: a chat open in two tabs has one owner of what it owes, so one tab
// never answers a call of the other's running turn as stopped, nor saves its
// list over the other's. All on the UI thread.
class owed_call_lists {
public:
    // The list of `chat_id` (UTF-8) in `settings`: the one that an agent of
    // the chat holds now, else a new one with what the settings keep.
    static std::shared_ptr<ai::owed_calls> of(settings_storage& settings, const std::string& chat_id);
};

} // namespace quobit
