#pragma once

// The records of the cloud client written as one line of text each, so that
// tables of tests can state whole answers.

#include "quobit/async/async_result.h"
#include "quobit/net/cloud_client.h"

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace support {

// Update times at or after this (seconds since 1970) are written "now"; before
// it they are written in seconds. Nothing is "now" unless a test sets it.
inline long long record_text_now_from = std::numeric_limits<long long>::max();

std::string utf8_of(const std::wstring& text);
std::vector<std::byte> bytes_of(std::string_view text);
std::string text_of(const std::vector<std::byte>& content);
long long seconds_of(std::chrono::system_clock::time_point time);

std::string describe(const std::wstring& text);
std::string describe(bool value);
// "key " and the key, or "no key".
std::string describe(const std::optional<std::wstring>& key);
std::string describe(const quobit::net::cloud_client::user_info& user);
std::string describe(const quobit::net::cloud_client::try_get_me_result& result);
std::string describe(const quobit::net::cloud_client::password_reset_result& result);
std::string describe(const quobit::net::cloud_client::chat_message& message);
std::string describe(const quobit::net::cloud_client::tools_message_response& response);
// "id#order name / prompt data"; data holding "icon" is written "icon".
std::string describe(const quobit::net::cloud_client::user_action& action);
// "id name type sizeB t=seconds chat=id-or-none".
std::string describe(const quobit::net::cloud_client::document& document);
std::string describe(const std::vector<std::byte>& content);

template <class T>
std::string describe(const std::vector<T>& list)
{
    std::string text = "[";
    for (const T& element : list)
        text += (text.size() > 1 ? " | " : "") + describe(element);
    return text + "]";
}

// The value described, or "error: " and the error text.
template <class T>
std::string describe(const quobit::async::async_result<T>& result)
{
    return result.value ? describe(*result.value) : "error: " + utf8_of(result.error);
}

// The answers of a run, in the order they arrived.
struct answer_log {
    std::vector<std::string> lines;

    template <class T>
    quobit::net::cloud_client::callback_type<T> record()
    {
        return [this](const quobit::async::async_result<T>& result) { lines.push_back(describe(result)); };
    }
};

} // namespace support
