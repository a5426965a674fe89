#pragma once

#include "quobit/ai/owed_calls.h"
#include "quobit/runtime/settings_storage.h"

#include <memory>
#include <string>
#include <system_error>

namespace quobit {

// Of the running programs of the user that share one settings store, one at a
// time talks to a cloud chat: its owner. The service answers a conversation's
// calls in order and takes one output for each, so two programs on one chat
// would each answer the other's calls as stopped, or have their own outputs
// refused.
//
// A program owns a chat while it holds the chat's lock, a file in the store's
// lock folder locked through the system (which lets it go when the program
// ends, however it ends). What the chat owes the service lives in the store
// (settings_owed_call_store): the owner reads it when it takes the chat and
// has it written when it lets the chat go, so the next owner, in this
// program or another, starts from it. Only the owner writes a chat's entries,
// and the store merges the programs' writes key by key, so no program writes
// over what another's chat owes.
//
// Inside one program every agent of a chat (the chat open in two tabs) shares
// one list of what it owes, so one tab never answers a call of the other's
// running turn as stopped. All on the UI thread.
class owned_chats {
public:
    // Takes the chat `chat_id` (UTF-8, not empty) for this program: the list
    // that an agent of the chat here holds now, else a new one with what the
    // store keeps. The chat stays this program's as long as anyone holds the
    // list (or a copy of this pointer).
    //
    // Null where the chat can't be had here, and `refused` (if given) gets
    // why: std::errc::device_or_resource_busy while another program owns the
    // chat; file_error::not_own_folder where a link or another user's folder
    // stands in the lock folder's place, which every program would take the
    // chat past. Without a lock folder, or where no program can make the lock
    // at all (a full or read-only settings folder), the chat is taken without
    // one.
    static std::shared_ptr<ai::owed_calls> take(settings_storage& settings, const std::string& chat_id,
                                                std::error_code* refused = nullptr);

    // The name of the chat's lock file: the id's lower-case letters, digits,
    // "-" and "_" as they are, every other byte as "%" and two hex digits
    // (an upper-case letter too, so that no two ids share a file where file
    // names ignore case), then ".lock"; an id too long for a file name is
    // named by a hash of it instead.
    static std::string lock_file_name(const std::string& chat_id);
};

} // namespace quobit
