#pragma once

// Bodies and readers of the chat and AI requests of the cloud service.
// Internal to the HTTP cloud client; free functions so that tests read
// replies without any HTTP.

#include "quobit/net/cloud_client.h"
#include "quobit/net/cloud_reply.h"
#include "quobit/net/read_result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quobit::net {

// "none", "read" or "write".
const char* access_mode_text(cloud_client::access_mode mode);

// {"access_mode", "items": [{"content", "role": "user", "type": "message"}]}, with
// one tool-result item (as below) per earlier result ahead of the message.
nlohmann::json tools_message_body(const std::vector<cloud_client::tool_result>& earlier_results,
                                  const std::wstring& text, cloud_client::access_mode mode);

// {"access_mode", "items": [{"callId", "content", "toolName", "type": "tool_result"}]};
// the call id goes out byte for byte.
nlohmann::json tool_result_body(const std::string& call_id, const std::wstring& tool_name, const std::wstring& output,
                                cloud_client::access_mode mode);

// "type" "message" (content from "content", "answer" or "text", else empty) or
// "tool_call" ("toolName", "callId" and "arguments" of any JSON type, written
// back as compact JSON).
read_result<cloud_client::tools_message_response> read_tools_message_response(const nlohmann::json& reply);

// "role" and the first of "text", "message", "content" that holds a string.
read_result<cloud_client::chat_message> read_chat_message(const nlohmann::json& entry);

// An array of entries, or an object whose "messages" is one; read whole or not at all.
read_result<std::vector<cloud_client::chat_message>> read_chat_log(const nlohmann::json& reply);

// The first of "chat_id", "chatId" and "id" that holds a string.
read_result<std::wstring> read_chat_id(const nlohmann::json& reply);

async::async_result<std::wstring> read_ask_reply(const http_reply& reply);
async::async_result<std::wstring> read_chat_answer_reply(const http_reply& reply);
async::async_result<std::wstring> read_chat_id_reply(const http_reply& reply);
async::async_result<std::vector<cloud_client::chat_message>> read_chat_log_reply(const http_reply& reply);
// The tools replies also log a transport failure to "cloud", naming the operation.
async::async_result<cloud_client::tools_message_response> read_tools_message_reply(const http_reply& reply);
async::async_result<cloud_client::tools_message_response> read_tools_result_reply(const http_reply& reply);

} // namespace quobit::net
