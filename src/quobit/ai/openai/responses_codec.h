#pragma once

// The JSON of the Responses API: request bodies written from a
// responses_request, replies read into message and function-call items.
// Objects keep their keys in insertion order, which is the order on the wire.
//
// Every operation reports failure by throwing: the JSON library's exceptions,
// and std::range_error from the UTF-8 conversion ("wstring_convert::to_bytes"
// for a text that is not valid UTF-16, "wstring_convert::from_bytes" for bytes
// that are not valid UTF-8).

#include "quobit/ai/openai/function_call_item.h"
#include "quobit/ai/openai/function_call_output.h"
#include "quobit/ai/openai/input_item.h"
#include "quobit/ai/openai/input_message.h"
#include "quobit/ai/openai/message_item.h"
#include "quobit/ai/openai/output_item.h"
#include "quobit/ai/openai/responses_request.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quobit::ai::openai {

// Replaces `body` with "model", "input", then "conversation" and "instructions"
// when they are not empty. On failure `body` is left as it was.
void to_json(nlohmann::ordered_json& body, const responses_request& request);

// "type": "message", "role", "content" (always one string).
void to_json(nlohmann::ordered_json& item, const input_message& message);

// "type": "function_call_output", "call_id", "output".
void to_json(nlohmann::ordered_json& item, const function_call_output& output);

// The alternative that `input` holds.
void to_json(nlohmann::ordered_json& item, const input_item& input);

// Appends one item for each "message" and each "function_call" entry of the
// reply's "output", in order; entries of other kinds are skipped. On failure
// the items appended so far stay: the caller drops the list.
void from_json(const nlohmann::ordered_json& reply, std::vector<output_item>& items);

// One "message" entry: its "role" and the texts of its "output_text" parts.
void from_json(const nlohmann::ordered_json& entry, message_item& item);

// One "function_call" entry: "call_id", "name" and "arguments" (a string).
void from_json(const nlohmann::ordered_json& entry, function_call_item& item);

// The "text" of one "output_text" part.
std::wstring read_output_text(const nlohmann::ordered_json& part);

} // namespace quobit::ai::openai
