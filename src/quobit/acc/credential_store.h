#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"

#include <functional>
#include <string>

namespace quobit::acc {

// The platform's protected store for the signed-in account's access key: one
// entry per login, under the service name of the program. There is no
// plain-text fallback: a store that cannot keep a key says so.
//
// Every operation returns its handle at once and calls back once, on the UI
// thread and never inside the call, unless the handle was cancelled first.
// Operations take effect in the order in which they were called.
class credential_store {
public:
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;
    template <class T>
    using callback_type = std::function<void(const async::async_result<T>&)>;

    virtual ~credential_store() = default;

    // The key stored for `login`; an empty text when there is none. An error
    // when the store could not be read.
    virtual handle_type read_key(const std::wstring& login, const callback_type<std::wstring>& callback) = 0;
    // Stores `key` for `login`, replacing an earlier one; true once it is kept.
    virtual handle_type write_key(const std::wstring& login, const std::wstring& key,
                                  const callback_type<bool>& callback) = 0;
    // Removes the entry of `login`; an entry that does not exist is no error.
    virtual handle_type remove_key(const std::wstring& login, const callback_type<bool>& callback) = 0;

protected:
    credential_store() = default;
    credential_store(const credential_store&) = default;
    credential_store& operator=(const credential_store&) = default;
};

} // namespace quobit::acc
