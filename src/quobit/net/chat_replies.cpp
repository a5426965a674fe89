#include "quobit/net/chat_replies.h"

#include "quobit/runtime/logging.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace quobit::net {

namespace {

using tools_result = async::async_result<cloud_client::tools_message_response>;

tools_result read_tools_reply(const http_reply& reply, const char* operation)
{
    if (!reply.value)
        get_logger("cloud")->error("{} failed: {}", operation, to_utf8(reply.error));
    return read_json_reply<cloud_client::tools_message_response>(reply, read_tools_message_response);
}

nlohmann::json tools_body(nlohmann::json items, cloud_client::access_mode mode)
{
    nlohmann::json body = nlohmann::json::object();
    body["access_mode"] = access_mode_text(mode);
    body["items"] = std::move(items);
    return body;
}

nlohmann::json tool_result_item(const std::string& call_id, const std::wstring& tool_name, const std::wstring& output)
{
    return {
        {"type", "tool_result"}, {"callId", call_id}, {"toolName", to_utf8(tool_name)}, {"content", to_utf8(output)}};
}

} // namespace

const char* access_mode_text(cloud_client::access_mode mode)
{
    switch (mode) {
    case cloud_client::access_mode::read:
        return "read";
    case cloud_client::access_mode::write:
        return "write";
    case cloud_client::access_mode::none:
        break;
    }
    return "none";
}

nlohmann::json tools_message_body(const std::vector<cloud_client::tool_result>& earlier_results,
                                  const std::wstring& text, cloud_client::access_mode mode)
{
    nlohmann::json items = nlohmann::json::array();
    for (const cloud_client::tool_result& result : earlier_results)
        items.push_back(tool_result_item(result.call_id, result.tool_name, result.output));
    items.push_back({{"type", "message"}, {"role", "user"}, {"content", to_utf8(text)}});
    return tools_body(std::move(items), mode);
}

nlohmann::json tool_result_body(const std::string& call_id, const std::wstring& tool_name, const std::wstring& output,
                                cloud_client::access_mode mode)
{
    return tools_body(nlohmann::json::array({tool_result_item(call_id, tool_name, output)}), mode);
}

read_result<cloud_client::tools_message_response> read_tools_message_response(const nlohmann::json& reply)
{
    read_result<std::string> type = read_string_field(reply, "type");
    if (!type)
        return read_error{type.error()};

    cloud_client::tools_message_response response;
    if (*type == "tool_call") {
        response.type = 1;
        read_result<std::wstring> tool_name = read_text_field(reply, "toolName");
        read_result<std::string> call_id = read_string_field(reply, "callId");
        if (std::optional<read_error> failure = first_failure(tool_name, call_id))
            return *failure;
        const auto arguments = reply.find("arguments");
        if (arguments == reply.end())
            return read_error{"missing field: \"arguments\""};
        response.tool_name = std::move(*tool_name);
        response.call_id = std::move(*call_id);
        response.arguments = from_utf8(arguments->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return response;
    }
    if (*type == "message") {
        if (std::optional<std::string> content = first_string_member(reply, {"content", "answer", "text"}))
            response.content = from_utf8(*content);
        return response;
    }
    return read_error{"unknown tools response type: " + *type};
}

read_result<cloud_client::chat_message> read_chat_message(const nlohmann::json& entry)
{
    read_result<std::string> role = read_string_field(entry, "role");
    if (!role)
        return read_error{role.error()};
    std::optional<std::string> text = first_string_member(entry, {"text", "message", "content"});
    if (!text)
        return read_error{"chat log entry does not contain text/message/content"};
    return cloud_client::chat_message{from_utf8(*role), from_utf8(*text)};
}

read_result<std::vector<cloud_client::chat_message>> read_chat_log(const nlohmann::json& reply)
{
    const nlohmann::json* log = &reply;
    if (reply.is_object()) {
        const auto messages = reply.find("messages");
        log = messages != reply.end() ? &*messages : nullptr;
    }
    if (!log || !log->is_array())
        return read_error{"chat log response does not contain messages array"};

    std::vector<cloud_client::chat_message> result;
    result.reserve(log->size());
    for (const nlohmann::json& entry : *log) {
        read_result<cloud_client::chat_message> message = read_chat_message(entry);
        if (!message)
            return read_error{message.error()};
        result.push_back(std::move(*message));
    }
    return result;
}

read_result<std::wstring> read_chat_id(const nlohmann::json& reply)
{
    if (std::optional<std::string> id = first_string_member(reply, {"chat_id", "chatId", "id"}))
        return from_utf8(*id);
    return read_error{"create_chat response does not contain chat id"};
}

async::async_result<std::wstring> read_ask_reply(const http_reply& reply)
{
    return read_json_reply<std::wstring>(reply,
                                         [](const nlohmann::json& json) { return read_text_field(json, "text"); });
}

async::async_result<std::wstring> read_chat_answer_reply(const http_reply& reply)
{
    return read_json_reply<std::wstring>(reply,
                                         [](const nlohmann::json& json) { return read_text_field(json, "answer"); });
}

async::async_result<std::wstring> read_chat_id_reply(const http_reply& reply)
{
    return read_json_reply<std::wstring>(reply, read_chat_id);
}

async::async_result<std::vector<cloud_client::chat_message>> read_chat_log_reply(const http_reply& reply)
{
    return read_json_reply<std::vector<cloud_client::chat_message>>(reply, read_chat_log);
}

tools_result read_tools_message_reply(const http_reply& reply)
{
    return read_tools_reply(reply, "send_tools_message");
}

tools_result read_tools_result_reply(const http_reply& reply)
{
    return read_tools_reply(reply, "send_tools_result");
}

} // namespace quobit::net
