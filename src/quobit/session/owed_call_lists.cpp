#include "quobit/session/owed_call_lists.h"

#include "quobit/session/settings_owed_call_store.h"

#include <map>
#include <utility>

namespace quobit {

std::shared_ptr<ai::owed_calls> owed_call_lists::of(settings_storage& settings, const std::string& chat_id)
{
    // Each list lives as long as the agents holding it; once they are gone,
    // the next agent reads what the settings keep.
    using list_key = std::pair<const settings_storage*, std::string>;
    static std::map<list_key, std::weak_ptr<ai::owed_calls>> lists;
    std::erase_if(lists, [](const auto& entry) { return entry.second.expired(); });
    list_key key{&settings, settings_owed_call_store::key_of(chat_id)};
    if (const auto it = lists.find(key); it != lists.end())
        if (std::shared_ptr<ai::owed_calls> shared = it->second.lock())
            return shared;
    auto made = std::make_shared<ai::owed_calls>(std::make_unique<settings_owed_call_store>(settings, chat_id));
    lists[std::move(key)] = made;
    return made;
}

} // namespace quobit
