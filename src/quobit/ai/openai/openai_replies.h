#pragma once

// How the OpenAI back-end reads the replies of the Conversations and Responses
// API. Free functions so that replies can be read in tests without any HTTP.
// Nothing here throws: every failure is the error text of the result.
//
// A reply is read in a fixed order: the status (a reply outside 200 to 299 is
// an error, see openai_error_message), then its JSON (a text nested deeper
// than max_json_depth is "malformed JSON", one that is no JSON at all "The
// server sent a reply that could not be read (HTTP <status>)"), then its
// members (the codec's messages).

#include "quobit/ai/agent_response.h"
#include "quobit/async/async_result.h"
#include "quobit/net/http/http_response.h"

#include <memory>
#include <optional>
#include <string>

namespace quobit::ai::openai {

// The error that a reply's status makes, nothing for 200 to 299. OpenAI's
// error body {"error": {"message": ...}} gives its message; a body that is not
// JSON gives "The server sent a reply that could not be read (HTTP <status>)";
// any other JSON body reads as the cloud service's error replies do
// (net::server_error_message), which also serves servers that speak the API
// with errors of their own shape.
std::optional<std::wstring> openai_error_message(const net::http_response& response);

// The error code of a reply's error body: the "code" of OpenAI's
// {"error": {"code": ...}}, else a top-level "code"; empty when there is none
// as a string.
std::string openai_error_code(const net::http_response& response);

// The agent response of a successful Responses reply: its first function call
// wherever it stands, else the first text of its messages, else the error
// "no output in response".
async::async_result<std::unique_ptr<agent_response>> read_responses_reply(const net::http_response& response);

// The "id" of a successful Conversations reply.
async::async_result<std::string> read_conversation_reply(const net::http_response& response);

} // namespace quobit::ai::openai
