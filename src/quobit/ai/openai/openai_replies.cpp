/*
 * Turns a finished HTTP response into an agent response, a conversation id or an error text. The
 * two reading functions do not judge the status: their caller asks openai_error_message first and
 * goes on to them when it gives nothing. Both pass the body through parse_reply and then take
 * members out inside failure_of, so a JSON exception ends as the result's error with no value set.
 * Nothing is kept between calls, so the message and the code of one error reply are each found by
 * a parse of their own.
 */
#include "quobit/ai/openai/openai_replies.h"

#include "quobit/ai/failure_text.h"
#include "quobit/ai/function_call_response.h"
#include "quobit/ai/message_response.h"
#include "quobit/ai/openai/responses_codec.h"
#include "quobit/net/server_error_message.h"
#include "quobit/runtime/json_depth.h"
#include "quobit/runtime/logging.h"
#include "utf/utf8.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <variant>
#include <vector>

namespace quobit::ai::openai {

namespace {

std::wstring unreadable_reply(int status)
{
    return L"The server sent a reply that could not be read (HTTP " + std::to_wstring(status) + L")";
}

// The reply's body as JSON, or the error that ends its reading.
std::optional<nlohmann::ordered_json> parse_reply(const net::http_response& response, std::wstring& error)
{
    // Measured on the raw text, so that a body nested too deeply is turned away before a tree is
    // built from it.
    if (json_nesting_exceeds(response.body)) {
        error = L"malformed JSON";
        return std::nullopt;
    }
    // The last argument turns exceptions off: a syntax error, an empty body included, gives a
    // discarded value that must be tested before use.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(response.body, nullptr, false);
    if (json.is_discarded()) {
        error = unreadable_reply(response.status);
        return std::nullopt;
    }
    return json;
}

// The "message" of OpenAI's {"error": {"message": ...}}, when the body holds a
// non-empty one.
std::optional<std::wstring> nested_error_message(const nlohmann::ordered_json& body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object())
        return std::nullopt;
    const auto message = error->find("message");
    // The type test has to precede get_ref, which throws for a value that is not a string.
    if (message == error->end() || !message->is_string() || message->get_ref<const std::string&>().empty())
        return std::nullopt;
    return utf::from_utf8_lossy(message->get_ref<const std::string&>());
}

} // namespace

std::optional<std::wstring> openai_error_message(const net::http_response& response)
{
    if (response.status >= 200 && response.status <= 299)
        return std::nullopt;
    // An error body nested too deeply is as unreadable as one that is no JSON.
    if (json_nesting_exceeds(response.body))
        return unreadable_reply(response.status);
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(response.body, nullptr, false);
    if (body.is_discarded())
        return unreadable_reply(response.status);
    // A body such as {"error": "busy"} or {"error": {"message": ""}} yields nothing here and falls
    // through to the general reader.
    if (std::optional<std::wstring> message = nested_error_message(body))
        return message;
    return net::server_error_message(response);
}

std::string openai_error_code(const net::http_response& response)
{
    if (json_nesting_exceeds(response.body))
        return {};
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(response.body, nullptr, false);
    // A discarded parse result is not an object either, so this one test covers broken JSON as
    // well as arrays and plain values.
    if (!body.is_object())
        return {};
    const auto string_member = [](const nlohmann::ordered_json& object) -> std::string {
        const auto code = object.find("code");
        return code != object.end() && code->is_string() ? code->get<std::string>() : std::string();
    };
    // A nested code that is missing, empty or not a string does not end the search: {"error":
    // {"code": 7}, "code": "x"} gives "x".
    if (const auto error = body.find("error"); error != body.end() && error->is_object())
        if (std::string code = string_member(*error); !code.empty())
            return code;
    return string_member(body);
}

async::async_result<std::unique_ptr<agent_response>> read_responses_reply(const net::http_response& response)
{
    async::async_result<std::unique_ptr<agent_response>> result;
    // parse_reply writes straight into the result's error, so the early return already carries the
    // text.
    std::optional<nlohmann::ordered_json> json = parse_reply(response, result.error);
    if (!json)
        return result;
    std::vector<output_item> items;
    if (auto failure = failure_of([&] { from_json(*json, items); })) {
        result.error = std::move(*failure);
        return result;
    }

    // The first function call wins wherever it stands; else the first text.
    const function_call_item* call = nullptr;
    // Both pointers look into `items`, which must stay unchanged until the response is built.
    const std::wstring* text = nullptr;
    // A text does not end the loop, since a call may still follow: text "a", call, text "b" gives
    // the call; without the call it gives "a".
    for (const auto& item : items) {
        if (const auto* c = std::get_if<function_call_item>(&item)) {
            call = c;
            break;
        }
        // Holds while output_item has just two alternatives; with a third, std::get could throw
        // here, outside failure_of.
        const auto& message = std::get<message_item>(item);
        if (!text && !message.texts.empty())
            text = &message.texts.front();
    }
    if (call) {
        get_logger("openai")->trace("function call {}", call->call_id);
        result.value = std::make_unique<function_call_response>(call->call_id, call->name, call->arguments);
    } else if (text) {
        result.value = std::make_unique<message_response>(*text);
    } else {
        result.error = L"no output in response";
    }
    return result;
}

async::async_result<std::string> read_conversation_reply(const net::http_response& response)
{
    async::async_result<std::string> result;
    std::optional<nlohmann::ordered_json> json = parse_reply(response, result.error);
    if (!json)
        return result;
    std::string id;
    // A missing "id", or one that is not a string, throws inside the lambda.
    if (auto failure = failure_of([&] { id = json->at("id").get<std::string>(); }))
        result.error = std::move(*failure);
    else
        result.value = std::move(id);
    return result;
}

} // namespace quobit::ai::openai
