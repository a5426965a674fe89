#pragma once

#include "quobit/acc/credential_store.h"
#include "quobit/async/event_queue.h"

#include <cstddef>
#include <map>
#include <string>

namespace support {

// A credential store in a map, for tests. Every operation takes effect during
// the call and posts its answer to the event queue, as the real store answers
// later. Made unavailable, every operation fails and changes nothing, as a
// locked keyring or a system without a secret service does.
class in_memory_credential_store : public quobit::acc::credential_store {
public:
    // The error text of every operation while the store is unavailable.
    static const std::wstring unavailable_error;

    explicit in_memory_credential_store(quobit::async::event_queue& queue) : queue_(queue) {}

    handle_type read_key(const std::wstring& login, const callback_type<std::wstring>& callback) override;
    handle_type write_key(const std::wstring& login, const std::wstring& key,
                          const callback_type<bool>& callback) override;
    handle_type remove_key(const std::wstring& login, const callback_type<bool>& callback) override;

    void set_available(bool available) { available_ = available; }

    // Login -> key.
    std::map<std::wstring, std::wstring> entries;
    // Operations called so far, answered or not.
    std::size_t operation_count = 0;

private:
    template <class T>
    handle_type answer(const callback_type<T>& callback, quobit::async::async_result<T> result);

    quobit::async::event_queue& queue_;
    bool available_ = true;
};

} // namespace support
