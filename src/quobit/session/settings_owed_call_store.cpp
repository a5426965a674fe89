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

namespace {

// The chat id as one settings group: every "/" and "\" escaped (the store
// reads both as separators), "%" too, so that no id's key lies inside
// another's or is merged with it; the empty id is the lone "%", which no
// escaped text is.
std::string chat_group(const std::string& chat_id)
{
    if (chat_id.empty())
        return "%";
    static const char digits[] = "0123456789ABCDEF";
    std::string group;
    group.reserve(chat_id.size());
    for (const char c : chat_id) {
        if (c == '/' || c == '\\' || c == '%') {
            const auto byte = static_cast<unsigned char>(c);
            group += '%';
            group += digits[byte >> 4];
            group += digits[byte & 0x0F];
        } else {
            group += c;
        }
    }
    return group;
}

// Where earlier versions kept the list of a chat id holding a "/": a "/"
// between two other characters stood as it was. Read when the chat's own key
// holds nothing; an id with a leading "/" shared that key with the id
// without it, so its list there may be another chat's and is not read.
std::string earlier_key_of(const std::string& chat_id)
{
    if (chat_id.empty() || chat_id.front() == '/' || chat_id.find('/') == std::string::npos)
        return {};
    return std::string(ai::owed_calls_settings_group) + "/" + settings_key_segment(chat_id, false) + "/owed_calls";
}

} // namespace

settings_owed_call_store::settings_owed_call_store(settings_storage& settings, const std::string& chat_id)
    : settings_(settings), key_(key_of(chat_id)), earlier_key_(earlier_key_of(chat_id))
{
    if (earlier_key_ == key_)
        earlier_key_.clear();
}

std::string settings_owed_call_store::key_of(const std::string& chat_id)
{
    return std::string(ai::owed_calls_settings_group) + "/" + chat_group(chat_id) + "/owed_calls";
}

std::vector<ai::owed_call> settings_owed_call_store::load() const
{
    std::vector<ai::owed_call> calls;
    if (read_settings_list(settings_, key_, calls))
        return calls;
    calls.clear();
    if (earlier_key_.empty() || !read_settings_list(settings_, earlier_key_, calls))
        return {};
    return calls;
}

void settings_owed_call_store::save(const std::vector<ai::owed_call>& calls)
{
    // A shorter list would leave the entries past its count behind.
    settings_.remove(key_);
    // What an earlier version kept now stands under the chat's own key.
    if (!earlier_key_.empty())
        settings_.remove(earlier_key_);
    if (!calls.empty())
        write_settings_list(settings_, key_, calls);
}

} // namespace quobit
