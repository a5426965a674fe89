#include "quobit/session/settings_owed_call_store.h"

#include "quobit/runtime/settings_list.h"
#include "quobit/session/settings_key_segment.h"

namespace quobit::ai {

// The fields of one entry, found by the settings list through the record's type.
static void write_settings_item(settings_storage& storage, const std::string& prefix, const owed_call& item)
{
    storage.write(prefix + "/call_id", item.call.call_id);
    storage.write(prefix + "/name", item.call.name);
    storage.write(prefix + "/output", item.call.output);
    storage.write(prefix + "/in_doubt", std::string(item.in_doubt ? "1" : "0"));
}

static bool read_settings_item(const settings_storage& storage, const std::string& prefix, owed_call& item)
{
    if (!storage.read(prefix + "/call_id", item.call.call_id) || item.call.call_id.empty())
        return false;
    storage.read(prefix + "/name", item.call.name);
    storage.read(prefix + "/output", item.call.output);
    read_settings_number(storage, prefix + "/in_doubt", item.in_doubt);
    return true;
}

} // namespace quobit::ai

namespace quobit {

settings_owed_call_store::settings_owed_call_store(settings_storage& settings, const std::string& chat_id)
    : settings_(settings), key_(key_of(chat_id))
{}

std::string settings_owed_call_store::key_of(const std::string& chat_id)
{
    return "ai_chats/" + settings_key_segment(chat_id, false) + "/owed_calls";
}

std::vector<ai::owed_call> settings_owed_call_store::load() const
{
    std::vector<ai::owed_call> calls;
    if (!read_settings_list(settings_, key_, calls))
        return {};
    return calls;
}

void settings_owed_call_store::save(const std::vector<ai::owed_call>& calls)
{
    // A shorter list would leave the entries past its count behind.
    settings_.remove(key_);
    if (!calls.empty())
        write_settings_list(settings_, key_, calls);
}

} // namespace quobit
