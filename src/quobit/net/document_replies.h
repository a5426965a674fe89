#pragma once

// Bodies and readers of the document requests of the cloud service. Internal
// to the HTTP cloud client; free functions so that tests read replies and
// build bodies without any HTTP.

#include "quobit/net/cloud_client.h"
#include "quobit/net/cloud_reply.h"
#include "quobit/net/read_result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quobit::net {

// "----quobit-boundary-" and a fresh request id: 56 characters, new every time.
std::string new_multipart_boundary();

// The name as the file name of a part header: '"', CR and LF become %22, %0D
// and %0A, as browsers write them, so that a name can neither end the quoted
// value nor start another header; '\' becomes %5C, since a strict parser reads
// a backslash before the closing quote as escaping it. Every other byte stays.
std::string multipart_filename(std::string_view name_utf8);

// The upload form: a part "name" holding the name byte for byte, then a part
// "file" named after the document (escaped as above) with the content type and
// the content unchanged; every line ends in CR LF.
std::string multipart_body(const std::string& boundary, const std::string& name_utf8,
                           const std::vector<std::byte>& content, const std::string& content_type);

// {"associatedChatSessionId": the id or null, "name" only when one is given}.
nlohmann::json update_document_body(const std::optional<std::wstring>& name,
                                    const std::optional<std::wstring>& chat_id);

// A JSON number as a byte count: a fraction is cut off toward zero, then the
// value is held to 0 .. 2^64 - 1 (a negative size counts as 0).
std::uint64_t size_from_number(const nlohmann::json& number);

// Seconds since 1970 (fractions allowed) as nanoseconds: the product is cut
// toward zero, then held to the range of a signed 64-bit count.
std::int64_t nanoseconds_from_seconds(double seconds);

// "id", "name", "contentType", "sizeBytes", "updatedAt", then the optional
// "associatedChatSessionId" (a string, or absent or null for none), in that
// order; the first that fails ends the read with its message.
read_result<cloud_client::document> read_document(const nlohmann::json& value);

// Every element as JSON iterates it (an array its elements, an object its
// member values, null nothing, any other value itself). The first element that
// fails fails the whole list.
read_result<std::vector<cloud_client::document>> read_document_list(const nlohmann::json& value);

async::async_result<cloud_client::document> read_document_reply(const http_reply& reply);
async::async_result<std::vector<cloud_client::document>> read_document_list_reply(const http_reply& reply);
// The body's bytes as they stand; no JSON.
async::async_result<std::vector<std::byte>> read_document_content_reply(const http_reply& reply);

} // namespace quobit::net
