#pragma once

#include "quobit/ai/owed_call.h"
#include "quobit/ai/owed_call_store.h"
#include "quobit/runtime/settings_storage.h"

#include <string>
#include <vector>

namespace quobit {

// The owed calls of one cloud chat in the settings store, under the chat's own
// key, so that they go with the chat whichever document, tab or run opens it
// next. A list as the settings lists are kept: "/size", then per entry
// "/call_id", "/name", "/output" and "/in_doubt" ("1" or "0"). Nothing stored,
// or an unreadable list, is no owed call; an empty list removes the key.
class settings_owed_call_store : public ai::owed_call_store {
public:
    // `settings` is not owned and outlives the store; `chat_id` is UTF-8.
    settings_owed_call_store(settings_storage& settings, const std::string& chat_id);

    // "ai_chats/" + the chat id as one group of its own ("/", "\" and "%"
    // escaped as "%" and two hex digits, the empty id as "%") + "/owed_calls".
    static std::string key_of(const std::string& chat_id);

    std::vector<ai::owed_call> load() const override;
    void save(const std::vector<ai::owed_call>& calls) override;

private:
    settings_storage& settings_;
    std::string key_;
    // Where an earlier version kept this chat's list; empty when nowhere else.
    std::string earlier_key_;
};

} // namespace quobit
