#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quobit::net {

// The failure of a reply read: a UTF-8 message for the user.
struct read_error {
    std::string message;
};

// The outcome of parsing a reply of the cloud service or reading one of its
// fields: a value, or the UTF-8 message of the first read that failed.
//
//     read_result<int> id = read_id_field(json);
//     read_result<std::wstring> name = read_text_field(json, "name");
//     if (std::optional<read_error> failure = first_failure(id, name))
//         return *failure;
template <class T>
class read_result {
public:
    read_result(T value) : value_(std::move(value)) {}
    read_result(read_error error) : error_(std::move(error.message)) {}

    explicit operator bool() const noexcept { return value_.has_value(); }

    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    // Empty on success.
    const std::string& error() const noexcept { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

// The error of the first of `reads` that failed, in their order; none when
// every read holds a value. Reads have no side effects, so a read after a
// failed one changes nothing but is never reported.
template <class... T>
std::optional<read_error> first_failure(const read_result<T>&... reads)
{
    std::optional<read_error> failure;
    ((failure || reads ? void() : void(failure = read_error{reads.error()})), ...);
    return failure;
}

} // namespace quobit::net
