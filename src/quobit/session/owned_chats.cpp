#include "quobit/session/owned_chats.h"

#include "quobit/platform/file_error.h"
#include "quobit/platform/file_lock.h"
#include "quobit/platform/private_folder.h"
#include "quobit/runtime/logging.h"
#include "quobit/session/settings_owed_call_store.h"
#include "utf/qt_conversion.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace quobit {

namespace {

spdlog::logger* logger()
{
    return get_logger("documents/chats");
}

// A chat owned by this program: its lock among the programs and what it owes.
struct owned_chat {
    owned_chat(settings_storage& store, platform::file_lock&& held, const std::string& chat_id)
        : settings(store), lock(std::move(held)), calls(std::make_unique<settings_owed_call_store>(store, chat_id))
    {}
    // What the chat owes is in the shared store before its next owner reads it.
    ~owned_chat() { settings.sync(); }

    owned_chat(const owned_chat&) = delete;
    owned_chat& operator=(const owned_chat&) = delete;

    settings_storage& settings;
    // Let go after the last write above, as the members go.
    platform::file_lock lock;
    ai::owed_calls calls;
};

// The chat's lock; one that holds nothing where no lock can be had at all.
// The reason while the chat can't be taken: another program holds the lock,
// or the lock folder is refused.
std::error_code lock_chat(const settings_storage& settings, const std::string& chat_id, platform::file_lock& lock)
{
    const std::filesystem::path folder = settings.get_lock_folder();
    if (folder.empty())
        return {};
    // The user's alone, and never a link: whoever may write the settings'
    // folder must not have the lock files made where they choose.
    std::error_code failed = platform::make_private_folder(utf::path_to_qstring(folder));
    if (failed == platform::file_error::not_own_folder) {
        // Taken without its lock here, the chat would be taken by each of the
        // user's programs at once.
        logger()->warn("can't lock AI assistant session {} in {}: {}", chat_id,
                       utf::path_to_qstring(folder).toStdString(), failed.message());
        return failed;
    }
    if (!failed)
        failed = lock.try_lock(utf::path_to_qstring(folder / owned_chats::lock_file_name(chat_id)));
    if (failed == std::errc::device_or_resource_busy)
        return failed;
    if (failed)
        logger()->warn("can't lock AI assistant session {} in {}, taking it without: {}", chat_id,
                       utf::path_to_qstring(folder).toStdString(), failed.message());
    return {};
}

} // namespace

std::shared_ptr<ai::owed_calls> owned_chats::take(settings_storage& settings, const std::string& chat_id,
                                                  std::error_code* refused)
{
    // Each chat is owned as long as someone holds its list; once no one does,
    // the next taker locks it anew and reads what the store keeps.
    using chat_key = std::pair<const settings_storage*, std::string>;
    static std::map<chat_key, std::weak_ptr<owned_chat>> chats;
    std::erase_if(chats, [](const auto& entry) { return entry.second.expired(); });
    chat_key key{&settings, chat_id};
    if (const auto it = chats.find(key); it != chats.end())
        if (std::shared_ptr<owned_chat> owned = it->second.lock())
            return std::shared_ptr<ai::owed_calls>(owned, &owned->calls);
    platform::file_lock lock;
    if (const std::error_code failed = lock_chat(settings, chat_id, lock)) {
        if (refused)
            *refused = failed;
        return nullptr;
    }
    // What the last owner, perhaps another program, left.
    settings.sync();
    auto owned = std::make_shared<owned_chat>(settings, std::move(lock), chat_id);
    chats[std::move(key)] = owned;
    return std::shared_ptr<ai::owed_calls>(owned, &owned->calls);
}

std::string owned_chats::lock_file_name(const std::string& chat_id)
{
    // Well below the 255 bytes that file systems take, with room for ".lock".
    constexpr std::size_t longest = 200;
    static const char digits[] = "0123456789abcdef";
    std::string name;
    for (const char c : chat_id) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_') {
            name += c;
        } else {
            name += '%';
            name += digits[byte >> 4];
            name += digits[byte & 0x0F];
        }
    }
    if (name.empty() || name.size() > longest) {
        // FNV-1a: the same in every build and on every system, as the name
        // must be for every program that looks for the lock.
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (const char c : chat_id) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        name = "~";
        for (int shift = 60; shift >= 0; shift -= 4)
            name += digits[(hash >> shift) & 0x0F];
    }
    return name + ".lock";
}

} // namespace quobit
