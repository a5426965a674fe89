#include "quobit/net/action_replies.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quobit::net {

namespace {

// The low 32 bits of a JSON integer, signed or unsigned.
std::optional<int> low_32_bits(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
        return static_cast<int>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
    if (value.is_number_integer())
        return static_cast<int>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    return std::nullopt;
}

} // namespace

nlohmann::json write_user_action(const cloud_client::user_action& action)
{
    const nlohmann::json& data = action.data;
    const bool empty_container = (data.is_object() || data.is_array()) && data.empty();
    nlohmann::json body = nlohmann::json::object();
    body["data"] = empty_container ? nlohmann::json() : data;
    body["name"] = to_utf8(action.name);
    body["prompt"] = to_utf8(action.prompt);
    return body;
}

nlohmann::json actions_batch_body(const std::vector<cloud_client::user_action>& actions)
{
    nlohmann::json body = nlohmann::json::object();
    body["actions"] = nlohmann::json::array();
    for (const cloud_client::user_action& action : actions)
        body["actions"].push_back(write_user_action(action));
    return body;
}

read_result<cloud_client::user_action> read_user_action(const nlohmann::json& value)
{
    read_result<int> id = read_id_field(value);
    read_result<std::wstring> name = read_text_field(value, "name");
    read_result<std::wstring> prompt = read_text_field(value, "prompt");
    if (std::optional<read_error> failure = first_failure(id, name, prompt))
        return *failure;

    // read_id_field has made sure that the value is an object.
    cloud_client::user_action action;
    action.id = *id;
    action.name = std::move(*name);
    action.prompt = std::move(*prompt);
    if (const auto order = value.find("orderIndex"); order != value.end())
        action.order_index = low_32_bits(*order).value_or(0);
    if (const auto data = value.find("data"); data != value.end())
        action.data = *data;
    return action;
}

read_result<std::vector<cloud_client::user_action>> read_user_action_list(const nlohmann::json& value)
{
    return read_list<cloud_client::user_action>(value, read_user_action);
}

void sort_by_order_index(std::vector<cloud_client::user_action>& actions)
{
    std::stable_sort(actions.begin(), actions.end(),
                     [](const auto& a, const auto& b) { return a.order_index < b.order_index; });
}

async::async_result<cloud_client::user_action> read_user_action_reply(const http_reply& reply)
{
    return read_json_reply<cloud_client::user_action>(reply, read_user_action);
}

async::async_result<std::vector<cloud_client::user_action>> read_action_list_reply(const http_reply& reply)
{
    return read_json_reply<std::vector<cloud_client::user_action>>(reply, [](const nlohmann::json& json) {
        read_result<std::vector<cloud_client::user_action>> actions = read_user_action_list(json);
        if (actions)
            sort_by_order_index(*actions);
        return actions;
    });
}

async::async_result<std::vector<cloud_client::user_action>> read_action_batch_reply(const http_reply& reply)
{
    return read_json_reply<std::vector<cloud_client::user_action>>(reply, read_user_action_list);
}

async::async_result<std::wstring> read_execute_action_reply(const http_reply& reply)
{
    return read_json_reply<std::wstring>(reply,
                                         [](const nlohmann::json& json) { return read_text_field(json, "text"); });
}

} // namespace quobit::net
