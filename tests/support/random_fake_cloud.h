#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/net/fake_cloud_client.h"

#include <map>
#include <random>
#include <string>

namespace support {

// The fake cloud as a busy service answers it, drawn from the test's random
// engine: a chat turn now and then calls one of the six document tools (with
// arguments that may lie outside the text, or be no JSON at all) before its
// final answer, and the chat, text action, document and sign-out calls fail
// once in a while with "Service unavailable" (503; a chat log also with
// "Chat not found", 404). Answers go through the given queue like the fake's
// own.
class random_fake_cloud : public quobit::net::fake_cloud_client {
public:
    struct options {
        // Chance that a chat answer is a tool call instead of the final one.
        double tool_call_chance = 0.5;
        // Chance that a call of those named above fails.
        double failure_chance = 0.05;
        // The service starts without text actions, so the program gives the
        // user its built-in ones (which carry shortcuts).
        bool without_actions = false;
    };

    random_fake_cloud(quobit::async::event_queue& queue, std::mt19937_64& random, options options);

    // How often each operation above was called, and how often it failed,
    // by its name ("save_document").
    std::map<std::string, int> calls;
    std::map<std::string, int> failures;

    operation_handle text_action(const std::wstring& prompt, std::wstring text, const text_callback& callback) override;
    operation_handle create_chat(const callback_type<std::wstring>& callback) override;
    operation_handle send_tools_message(const std::wstring& chat_id, const std::vector<tool_result>& earlier_results,
                                        const std::wstring& text, access_mode mode,
                                        const callback_type<tools_message_response>& callback) override;
    operation_handle send_tools_result(const std::wstring& chat_id, const std::string& call_id,
                                       const std::wstring& tool_name, const std::wstring& output, access_mode mode,
                                       const callback_type<tools_message_response>& callback) override;
    operation_handle get_chat_log(const std::wstring& chat_id,
                                  const callback_type<std::vector<chat_message>>& callback) override;
    operation_handle delete_chat(const std::wstring& chat_id, const callback_type<bool>& callback) override;
    operation_handle logout(const callback_type<bool>& callback) override;
    operation_handle get_documents(const callback_type<std::vector<document>>& callback) override;
    operation_handle create_document(const std::wstring& name, const std::vector<std::byte>& content,
                                     const std::string& content_type, const callback_type<document>& callback) override;
    operation_handle load_document(int id, const callback_type<std::vector<std::byte>>& callback) override;
    operation_handle update_document(int id, std::optional<std::wstring> name, std::optional<std::wstring> chat_id,
                                     const callback_type<document>& callback) override;
    operation_handle save_document(int id, const std::wstring& name, const std::vector<std::byte>& content,
                                   const std::string& content_type, const callback_type<document>& callback) override;
    operation_handle delete_document(int id, const callback_type<bool>& callback) override;

private:
    // Counts the call of `operation`; true when it is to fail.
    bool fails(const char* operation);
    template <class T>
    operation_handle fail(const callback_type<T>& callback);
    // A tool call, or the final answer `content`.
    operation_handle tools_answer(const std::wstring& content, const callback_type<tools_message_response>& callback);
    tools_message_response random_tool_call();
    std::wstring random_position();

    quobit::async::event_queue& queue_;
    std::mt19937_64& random_;
    options options_;
    int next_call_ = 1;
};

} // namespace support
