#pragma once

// Bodies and readers of the text action requests of the cloud service.
// Internal to the HTTP cloud client; free functions so that tests read
// replies without any HTTP.

#include "quobit/net/cloud_client.h"
#include "quobit/net/cloud_reply.h"
#include "quobit/net/read_result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quobit::net {

// {"data", "name", "prompt"}: never the id (it travels in the path) nor the order
// index (a batch orders by position). "data" goes out unchanged, except that an
// empty object or array goes out as null.
nlohmann::json write_user_action(const cloud_client::user_action& action);

// {"actions": [...]}, one action as written above per record, in order.
nlohmann::json actions_batch_body(const std::vector<cloud_client::user_action>& actions);

// "id" (an integer, its low 32 bits), "name" and "prompt" are required, in that
// order; "orderIndex" is taken when it is an integer (else 0) and "data" when it
// is present and not null (else null).
read_result<cloud_client::user_action> read_user_action(const nlohmann::json& value);

// Every element as JSON iterates it (an array its elements, an object its
// member values, null nothing, any other value itself), in that order. The
// first element that fails fails the whole list.
read_result<std::vector<cloud_client::user_action>> read_user_action_list(const nlohmann::json& value);

// Sorts stably by order index, so that equal indexes keep the reply's order.
void sort_by_order_index(std::vector<cloud_client::user_action>& actions);

async::async_result<cloud_client::user_action> read_user_action_reply(const http_reply& reply);
// The user's list in display order.
async::async_result<std::vector<cloud_client::user_action>> read_action_list_reply(const http_reply& reply);
// The list after a batch, in the reply's order.
async::async_result<std::vector<cloud_client::user_action>> read_action_batch_reply(const http_reply& reply);
// The string "text" of the reply.
async::async_result<std::wstring> read_execute_action_reply(const http_reply& reply);

} // namespace quobit::net
