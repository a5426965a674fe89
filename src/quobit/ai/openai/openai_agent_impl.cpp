#include "quobit/ai/openai/openai_agent_impl.h"

#include "quobit/ai/failure_text.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/openai/base_url.h"
#include "quobit/ai/openai/openai_replies.h"
#include "quobit/ai/openai/responses_codec.h"
#include "quobit/ai/tools/schema_writer.h"
#include "quobit/ai/utf8_conversion.h"
#include "quobit/async/event_queue.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/http_request.h"
#include "quobit/net/http/http_request_type.h"
#include "quobit/net/http/send_made_request.h"
#include "quobit/runtime/logging.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quobit::ai::openai {

namespace {

using http_result = async::async_result<net::http_response>;
using response_result = async::async_result<std::unique_ptr<agent_response>>;
using header_map = std::map<std::string, std::string>;

const char* const logger_name = "openai";

// A key shorter than this is not masked in error texts: masking would mangle
// ordinary words, and no real key is that short.
constexpr std::size_t shortest_masked_key = 8;

// `text` with every occurrence of the key replaced, so that a server that
// echoes the key cannot put it on the screen.
std::wstring mask_key(std::wstring text, const std::wstring& api_key)
{
    if (api_key.size() < shortest_masked_key)
        return text;
    static const std::wstring mask = L"***";
    for (std::size_t at = text.find(api_key); at != std::wstring::npos; at = text.find(api_key, at + mask.size()))
        text.replace(at, api_key.size(), mask);
    return text;
}

// The two headers of every request. Throws for a key that cannot be sent: one
// that is not valid UTF-16, or one holding a control character, which would
// let it end the header line and add headers of its own.
header_map make_headers(const std::wstring& api_key)
{
    const std::string key = to_utf8(api_key);
    for (char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            throw std::invalid_argument("the API key contains a control character");
    }
    return {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
}

// The input items of a request. A message goes after the outputs of the calls
// that earlier turns left unanswered: the service takes no new input while a
// call of the conversation has none. A message or a tool's output may be the
// whole document: it is moved out of the request, which is not used
// afterwards.
std::vector<input_item> input_of(agent_request& request)
{
    std::vector<input_item> items;
    if (auto* message = dynamic_cast<message_request*>(&request)) {
        for (unanswered_call& call : message->unanswered_calls)
            items.emplace_back(function_call_output{call.call_id, std::move(call.output)});
        items.emplace_back(input_message{"user", std::move(message->message)});
    } else if (auto* result = dynamic_cast<function_call_result_request*>(&request)) {
        items.emplace_back(function_call_output{result->call_id, std::move(result->output)});
    }
    return items;
}

// The schemas of `tools`, made on the UI thread, where the tools live.
nlohmann::ordered_json tool_schemas(const std::vector<const tools::abstract_tool_def*>& tools)
{
    nlohmann::ordered_json schemas = nlohmann::ordered_json::array();
    for (const auto* def : tools)
        schemas.push_back(tools::tool_def_to_json(*def));
    return schemas;
}

// The units of text that a request carries: its message and the outputs of calls.
std::size_t units_of(const agent_request& request)
{
    std::size_t units = 0;
    if (const auto* message = dynamic_cast<const message_request*>(&request)) {
        units += message->message.size();
        for (const unanswered_call& call : message->unanswered_calls)
            units += call.output.size();
    } else if (const auto* result = dynamic_cast<const function_call_result_request*>(&request)) {
        units += result->output.size();
    }
    return units;
}

// The body of a Responses request; `schemas` is an array, empty without tools.
std::string responses_body(agent_request& request, const nlohmann::ordered_json& schemas,
                           const std::wstring& instructions, const std::wstring& model,
                           const std::string& conversation_id)
{
    responses_request record;
    record.model = model;
    record.input = input_of(request);
    // A message apart from the conversation goes without it: a response of
    // its own, which no call of the conversation can be in the way of.
    const auto* message = dynamic_cast<const message_request*>(&request);
    if (!message || !message->stands_apart)
        record.conversation = conversation_id;
    record.instructions = instructions;

    nlohmann::ordered_json body;
    to_json(body, record);
    if (!schemas.empty())
        body["tools"] = schemas;
    body["parallel_tool_calls"] = false;
    // Throws for bytes that are not UTF-8 (a stored conversation id, say)
    // rather than sending a body the server cannot read.
    return body.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

// Posts `body` and installs `on_reply` on the request.
async::async_operation_handle<async::abstract_async_operation> post(net::http_client& client, const std::string& url,
                                                                    const header_map& headers, const std::string& body,
                                                                    const net::http_request::callback_type& on_reply)
{
    // Method, URL and size only: bodies hold the user's documents and chat,
    // which have no place in a log file that users attach to bug reports.
    get_logger(logger_name)->debug("POST {} ({} bytes)", url, body.size());
    auto request =
        client.request(net::http_request_type::POST, url, headers, body, openai_agent_impl::transfer_timeout);
    request.get()->set_callback(on_reply);
    return request;
}

// Delivers `error` through the event queue; the handle holds the posted action.
template <class Result, class Callback>
async::async_operation_handle<async::abstract_async_operation> post_error(async::event_queue& queue,
                                                                          const Callback& callback, std::wstring error)
{
    return queue.post_action([callback, error = std::move(error)] { callback(Result{error, std::nullopt}); });
}

// The error of a finished exchange before its body is read: the transport's
// text, or the server's message for a status outside 200 to 299. A body that
// echoes the key has it masked before any of it is quoted: a quote cut short
// could otherwise show the start of the key, which no later masking finds.
std::optional<std::wstring> exchange_error(const http_result& result, const std::string& url,
                                           const std::wstring& api_key)
{
    if (!result.value)
        return result.error;
    const net::http_response& response = *result.value;
    get_logger(logger_name)->debug("HTTP {} from {} ({} bytes)", response.status, url, response.body.size());

    std::string key;
    if (api_key.size() >= shortest_masked_key)
        failure_of([&] { key = to_utf8(api_key); });
    if (key.empty() || response.body.find(key) == std::string::npos)
        return openai_error_message(response);
    net::http_response masked = response;
    for (std::size_t at = masked.body.find(key); at != std::string::npos; at = masked.body.find(key, at + 3))
        masked.body.replace(at, key.size(), "***");
    return openai_error_message(masked);
}

} // namespace

openai_agent_impl::openai_agent_impl(net::http_client& client, async::event_queue& queue, const std::wstring& api_key,
                                     const std::wstring& model, std::string conversation_id)
    : openai_agent_impl(client, queue, api_key, model, std::move(conversation_id), get_base_url())
{}

openai_agent_impl::openai_agent_impl(net::http_client& client, async::event_queue& queue, const std::wstring& api_key,
                                     const std::wstring& model, std::string conversation_id, std::string base_url)
    : client_(&client), queue_(&queue), api_key_(api_key), model_(model), conversation_id_(std::move(conversation_id)),
      base_url_(std::move(base_url))
{}

agent_impl::handle_type openai_agent_impl::start_new_conversation(net::http_client& client, async::event_queue& queue,
                                                                  const std::wstring& api_key,
                                                                  const std::wstring& model,
                                                                  const conversation_callback& callback)
{
    using result_type = async::async_result<std::unique_ptr<openai_agent_impl>>;
    const std::string base_url = get_base_url();
    const std::string url = base_url + "/v1/conversations";

    auto on_reply = [client = &client, queue = &queue, api_key, model, base_url, url,
                     callback](const http_result& result) {
        async::async_result<std::string> id;
        if (std::optional<std::wstring> error = exchange_error(result, url, api_key))
            id.error = std::move(*error);
        else
            id = read_conversation_reply(*result.value);
        if (!id.value) {
            callback(result_type{mask_key(std::move(id.error), api_key), std::nullopt});
            return;
        }
        std::unique_ptr<openai_agent_impl> impl(
            new openai_agent_impl(*client, *queue, api_key, model, std::move(*id.value), base_url));
        callback(result_type{std::wstring(), std::move(impl)});
    };

    handle_type handle;
    if (auto failure = failure_of([&] { handle = post(client, url, make_headers(api_key), "{}", on_reply); }))
        return post_error<result_type>(queue, callback, mask_key(std::move(*failure), api_key));
    return handle;
}

agent_impl::handle_type openai_agent_impl::send_request(std::unique_ptr<agent_request>&& request,
                                                        const std::vector<const tools::abstract_tool_def*>& tools,
                                                        const std::wstring& instructions,
                                                        const response_completion& completion)
{
    const std::string url = base_url_ + "/v1/responses";
    // Runs on a worker for a long reply: reads the reply and its own copies alone.
    const auto read = [api_key = api_key_, url](const http_result& result) {
        response_result response;
        if (auto error = exchange_error(result, url, api_key)) {
            response.error = std::move(*error);
            // What the service said beside the text: the agent tells a
            // refusal of the request (HTTP 400) from a failure to deliver it.
            if (result.value) {
                response.status = result.value->status;
                response.code = openai_error_code(*result.value);
            }
        } else {
            response = read_responses_reply(*result.value);
        }
        response.error = mask_key(std::move(response.error), api_key);
        return response;
    };

    handle_type handle;
    if (auto failure = failure_of([&] {
            if (!request)
                throw std::invalid_argument("no request");
            if (const auto* output = dynamic_cast<const function_call_result_request*>(request.get()))
                get_logger(logger_name)->trace("output of function call {}", output->call_id);
            const header_map headers = make_headers(api_key_);
            nlohmann::ordered_json schemas = tool_schemas(tools);
            if (units_of(*request) <= text_sent_at_once) {
                const std::string body = responses_body(*request, schemas, instructions, model_, conversation_id_);
                handle = post(*client_, url, headers, body,
                              [read, completion](const http_result& result) { completion(read(result)); });
                return;
            }
            // A long text: its body is made, and a long reply read, on a
            // worker. The request is the worker's alone from here on: it is
            // taken out of the box that every copy of `make_body` shares and
            // freed there once its body is made, never on the UI thread with
            // the last copy of the stage that sends it.
            auto owned = std::make_shared<std::unique_ptr<agent_request>>(std::move(request));
            auto make_body = [owned, schemas = std::move(schemas), instructions, model = model_,
                              conversation_id = conversation_id_] {
                const std::unique_ptr<agent_request> taken = std::move(*owned);
                if (!taken)
                    throw std::logic_error("the request was sent already");
                return responses_body(*taken, schemas, instructions, model, conversation_id);
            };
            get_logger(logger_name)->debug("POST {} (body made on a worker)", url);
            handle = net::send_made_request<response_result>(
                *client_, *queue_, {net::http_request_type::POST, url, headers, transfer_timeout, make_body},
                text_sent_at_once, read, [api_key = api_key_, completion](response_result&& response) {
                    response.error = mask_key(std::move(response.error), api_key);
                    completion(std::move(response));
                });
        })) {
        return post_error<response_result>(*queue_, completion, mask_key(std::move(*failure), api_key_));
    }
    return handle;
}

} // namespace quobit::ai::openai
