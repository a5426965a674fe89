/*
 * Each operation acts in two steps: it checks availability and touches the map during the call,
 * then hands an error text and an optional value to `answer`, which counts the call and queues the
 * callback. A test therefore sees a changed map before the callback has run, and a later change to
 * the map does not alter an answer already queued.
 */
#include "support/in_memory_credential_store.h"

#include <utility>

namespace support {

const std::wstring in_memory_credential_store::unavailable_error = L"No secret service is available";

template <class T>
in_memory_credential_store::handle_type in_memory_credential_store::answer(const callback_type<T>& callback,
                                                                           quobit::async::async_result<T> result)
{
    ++operation_count;
    // The action holds its own copies of the callback and the result, because the caller's
    // references may be gone when the queue runs it.
    return queue_.post_action([callback, result = std::move(result)] { callback(result); });
}

in_memory_credential_store::handle_type in_memory_credential_store::read_key(
    const std::wstring& login, const callback_type<std::wstring>& callback)
{
    if (!available_)
        return answer<std::wstring>(callback, {unavailable_error, std::nullopt});
    const auto found = entries.find(login);
    // An unknown login is not an error: the answer is an empty key with an empty error text, just
    // as for a key stored empty.
    return answer<std::wstring>(callback, {{}, found == entries.end() ? std::wstring() : found->second});
}

in_memory_credential_store::handle_type in_memory_credential_store::write_key(const std::wstring& login,
                                                                              const std::wstring& key,
                                                                              const callback_type<bool>& callback)
{
    if (!available_)
        return answer<bool>(callback, {unavailable_error, std::nullopt});
    entries[login] = key;
    return answer<bool>(callback, {{}, true});
}

in_memory_credential_store::handle_type in_memory_credential_store::remove_key(const std::wstring& login,
                                                                               const callback_type<bool>& callback)
{
    if (!available_)
        return answer<bool>(callback, {unavailable_error, std::nullopt});
    // Erasing an absent login does nothing and still answers true.
    entries.erase(login);
    return answer<bool>(callback, {{}, true});
}

} // namespace support
