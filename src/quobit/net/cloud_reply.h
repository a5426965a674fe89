#pragma once

// The request and reply pieces that every operation of the HTTP cloud client
// shares. Internal to the cloud client; free functions so that replies can be
// read in tests without any HTTP.
//
// A reply is read in a fixed order, and the first failure decides the error:
// the transport, then (for a few operations) statuses that carry a result,
// then the service's error message for a status outside 200 to 299, then
// "malformed JSON", then the operation's reader.

#include "quobit/async/async_result.h"
#include "quobit/net/http_response.h"
#include "quobit/net/read_result.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quobit::net {

using http_reply = async::async_result<http_response>;

// UTF-8 of wide text (UTF-16 units). An unpaired surrogate becomes "?"; never throws.
std::string to_utf8(const std::wstring& text);
// Wide text of UTF-8 bytes. Invalid bytes become U+FFFD; never throws.
std::wstring from_utf8(std::string_view bytes);

// A new random UUID without braces: 36 lower-case characters.
std::string new_request_id();

// `text` encoded as one path segment: unreserved characters (letters, digits,
// "-", ".", "_", "~") stay, every other byte of its UTF-8 becomes "%" and two
// upper-case hexadecimal digits. "/", "?", "#" and "%" therefore cannot leave
// the segment. Note that "", "." and ".." still address another resource.
std::string encode_path_segment(std::string_view utf8);

// A request body: indentation 4, keys ascending, non-ASCII as UTF-8. Invalid
// UTF-8 inside a string is replaced by U+FFFD, so writing never throws.
std::string serialize_body(const nlohmann::json& body);

// Sets the member "text" to the UTF-8 of `text`; a null value becomes an object.
void set_text_field(nlohmann::json& body, const std::wstring& text);

// The whole body as one JSON text, or "malformed JSON" (also for a text nested
// deeper than max_json_depth, which is refused before it is parsed). Never throws.
read_result<nlohmann::json> parse_json_body(std::string_view body);

// The string member `name`: "missing field: \"<name>\"" when `value` is no
// object or lacks it, "field \"<name>\" must be a string" when it is no string.
read_result<std::string> read_string_field(const nlohmann::json& value, const char* name);

// The same, converted to wide text.
read_result<std::wstring> read_text_field(const nlohmann::json& value, const char* name);

// The integer member "id" (signed or unsigned) as its low 32 bits:
// "missing field: \"id\"" or "field \"id\" must be an integer".
read_result<int> read_id_field(const nlohmann::json& value);

// The first of `keys` that `value` (an object) holds as a JSON string.
std::optional<std::string> first_string_member(const nlohmann::json& value, std::initializer_list<const char*> keys);

// The member "code" of a body that is a JSON object holding it as a string;
// nothing for any other body, JSON or not, or nested too deeply to be read.
std::optional<std::string> error_code(std::string_view body);

// The error that ends a reply before its body is read: the transport's text
// for no reply, the service's message for a status outside 200 to 299.
std::optional<std::wstring> reply_failure(const http_reply& reply);

// A failed result with `error` and what the service said with it: the reply's
// HTTP status and the body's "code", when a reply came.
template <class T>
async::async_result<T> failed_reply(const http_reply& reply, std::wstring error)
{
    async::async_result<T> result{std::move(error), std::nullopt};
    if (reply.value) {
        result.status = reply.value->status;
        result.code = error_code(reply.value->body).value_or(std::string());
    }
    return result;
}

// Reads a successful reply's body: "malformed JSON", then `reader`'s message
// (a function of the parsed JSON to a read_result<T>), else its value.
template <class T, class Reader>
async::async_result<T> read_json_body(std::string_view body, Reader&& reader)
{
    read_result<nlohmann::json> json = parse_json_body(body);
    if (!json)
        return {from_utf8(json.error()), std::nullopt};
    read_result<T> value = std::forward<Reader>(reader)(*json);
    if (!value)
        return {from_utf8(value.error()), std::nullopt};
    return {std::wstring(), std::move(*value)};
}

// Reads every element of `value` as nlohmann walks it (an array's elements,
// an object's member values, a scalar itself, nothing for null) with `reader`;
// the first element that fails fails the whole list.
template <class T, class Reader>
read_result<std::vector<T>> read_list(const nlohmann::json& value, Reader&& reader)
{
    std::vector<T> items;
    items.reserve(value.size());
    for (const nlohmann::json& element : value) {
        read_result<T> item = reader(element);
        if (!item)
            return read_error{item.error()};
        items.push_back(std::move(*item));
    }
    return items;
}

// The common reply path: transport, status, "malformed JSON", `reader`.
template <class T, class Reader>
async::async_result<T> read_json_reply(const http_reply& reply, Reader&& reader)
{
    if (std::optional<std::wstring> failure = reply_failure(reply))
        return failed_reply<T>(reply, std::move(*failure));
    return read_json_body<T>(reply.value->body, std::forward<Reader>(reader));
}

// The yes-or-no reply: transport, status, else true; the body is not read.
async::async_result<bool> read_bool_reply(const http_reply& reply);

} // namespace quobit::net
