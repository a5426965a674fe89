#pragma once

#include "quobit/net/fake_cloud_client.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace support {

// The fake cloud, noting every chat operation that documents and their agents
// start: the ids whose logs were asked for, the number of chats created and
// the chats that messages went to. A test may hook
// in before a chat is created, have every chat log read fail with an HTTP
// status (`chat_log_status`), and have new chats refused (`refuse_new_chats`).
class chat_counting_fake_cloud : public quobit::net::fake_cloud_client {
public:
    explicit chat_counting_fake_cloud(quobit::async::event_queue& queue) : fake_cloud_client(queue), queue_(queue) {}

    operation_handle create_chat(const callback_type<std::wstring>& callback) override
    {
        ++chats_created;
        if (before_create_chat)
            before_create_chat();
        if (refuse_new_chats)
            return queue_.post_action([callback] { callback({L"Too many chats", std::nullopt, 429, "TOO_MANY"}); });
        return fake_cloud_client::create_chat(callback);
    }

    operation_handle get_chat_log(const std::wstring& chat_id,
                                  const callback_type<std::vector<chat_message>>& callback) override
    {
        logs_read.push_back(chat_id);
        if (chat_log_status != 0)
            return queue_.post_action([callback, status = chat_log_status] {
                callback({L"Internal server error", std::nullopt, status, "INTERNAL_ERROR"});
            });
        return fake_cloud_client::get_chat_log(chat_id, callback);
    }

    operation_handle send_tools_message(const std::wstring& chat_id, const std::vector<tool_result>& earlier_results,
                                        const std::wstring& text, access_mode mode,
                                        const callback_type<tools_message_response>& callback) override
    {
        tools_messages.push_back(chat_id);
        return fake_cloud_client::send_tools_message(chat_id, earlier_results, text, mode, callback);
    }

    int chats_created = 0;
    std::vector<std::wstring> logs_read;
    // The chat of every tools message, that is of every message an agent sent.
    std::vector<std::wstring> tools_messages;
    std::function<void()> before_create_chat;
    int chat_log_status = 0;
    bool refuse_new_chats = false;

private:
    quobit::async::event_queue& queue_;
};

} // namespace support
