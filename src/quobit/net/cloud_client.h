#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quobit::net {

// The one way the program reaches its cloud service: account, chats and AI,
// text actions and documents.
//
// Contract of every asynchronous operation: the inputs are read during the call
// (the caller may drop them as soon as it returns); the callback must be
// callable and is called at most once, on the UI thread, never inside the call
// (the only exception is the HTTP client's delete_chat); once the returned handle
// was cancelled it is never called. Dropping the handle without cancelling lets
// the operation finish and still call back.
class cloud_client {
public:
    using operation_handle = async::async_operation_handle<async::abstract_async_operation>;
    template <class T>
    using callback_type = std::function<void(const async::async_result<T>&)>;
    // The callback of a text action, which takes the answer over: it can be
    // as long as the whole text the action ran on.
    using text_callback = std::function<void(async::async_result<std::wstring>&&)>;

    // The signed-in user.
    struct user_info {
        int id = 0;
        std::wstring email;
        std::wstring name;
        std::wstring provider;
        std::wstring role;
        bool email_verified = true;
    };

    // The editable part of the profile.
    struct user_profile {
        std::wstring name;
    };

    struct try_get_me_result {
        // 0 signed in, 1 not signed in, 2 e-mail address not verified.
        int status = 0;
        // Meaningful with status 0 only; the default record otherwise.
        user_info user;
    };

    struct password_reset_result {
        std::wstring user_login;
        std::wstring user_key;
        // 0 password reset, 1 invalid recovery code, 2 recovery code expired;
        // login and key are empty for 1 and 2.
        int status = 0;
    };

    // One entry of a chat session's log.
    struct chat_message {
        std::wstring role;
        std::wstring text;
    };

    // The service's answer in the tools chat.
    struct tools_message_response {
        // 0 a final answer (content), 1 a tool call (tool_name, call_id, arguments).
        int type = 0;
        std::wstring content;
        std::wstring tool_name;
        // UTF-8; sent back with the tool's output.
        std::string call_id;
        // JSON text.
        std::wstring arguments;
    };

    // One text action as the service keeps it.
    struct user_action {
        int id = 0;
        // Position in the user's list as the service reports it; 0 when it gives
        // none and in records that the program builds itself.
        int order_index = 0;
        std::wstring name;
        std::wstring prompt;
        // Further properties that the service stores unchanged.
        nlohmann::json data;
    };

    // One document of the user's account.
    struct document {
        int id = 0;
        std::wstring name;
        std::string content_type;
        std::uint64_t size_bytes = 0;
        std::chrono::system_clock::time_point update_time;
        std::optional<std::wstring> chat_session_id;
    };

    // The output of a tool call that goes out ahead of a tools message: the
    // service takes no new message while one of its calls has no output.
    struct tool_result {
        // UTF-8, as the service gave it.
        std::string call_id;
        std::wstring tool_name;
        std::wstring output;
    };

    // What a tools message lets the service's AI do with the document; the same
    // values as the agent's document access mode.
    enum class access_mode {
        none = 0,
        read = 1,
        write = 2,
    };

    virtual ~cloud_client() = default;

    virtual const std::wstring& base_url() const = 0;
    virtual void set_base_url(const std::wstring& url) = 0;
    virtual void set_user_login(const std::wstring& login) = 0;
    virtual void set_user_key(const std::wstring& key) = 0;

    // Chats and AI.
    // The text is taken over: it can be the whole document.
    virtual operation_handle text_action(const std::wstring& prompt, std::wstring text,
                                         const text_callback& callback) = 0;
    virtual operation_handle create_chat(const callback_type<std::wstring>& callback) = 0;
    virtual operation_handle send_chat_message(const std::wstring& chat_id, const std::wstring& text,
                                               const callback_type<std::wstring>& callback) = 0;
    // `earlier_results` (usually none) go out before the message, in the same request.
    virtual operation_handle send_tools_message(const std::wstring& chat_id,
                                                const std::vector<tool_result>& earlier_results,
                                                const std::wstring& text, access_mode mode,
                                                const callback_type<tools_message_response>& callback) = 0;
    virtual operation_handle send_tools_result(const std::wstring& chat_id, const std::string& call_id,
                                               const std::wstring& tool_name, const std::wstring& output,
                                               access_mode mode,
                                               const callback_type<tools_message_response>& callback) = 0;
    virtual operation_handle get_chat_log(const std::wstring& chat_id,
                                          const callback_type<std::vector<chat_message>>& callback) = 0;
    virtual operation_handle delete_chat(const std::wstring& chat_id, const callback_type<bool>& callback) = 0;

    // Account.
    virtual operation_handle get_me(const callback_type<user_info>& callback) = 0;
    virtual operation_handle try_get_me(const callback_type<try_get_me_result>& callback) = 0;
    virtual operation_handle update_user_info(const user_profile& profile,
                                              const callback_type<user_info>& callback) = 0;
    virtual operation_handle register_user(const std::wstring& email, const std::wstring& name,
                                           const std::wstring& password, const std::wstring& invite_id,
                                           const callback_type<std::wstring>& callback) = 0;
    virtual operation_handle verify_email(const std::wstring& code, const callback_type<bool>& callback) = 0;
    virtual operation_handle resend_verification_email(const callback_type<bool>& callback) = 0;
    virtual operation_handle reset_api_key(const callback_type<std::wstring>& callback) = 0;
    // No value inside the result's optional when the service rejects the e-mail and password.
    virtual operation_handle login(const std::wstring& email, const std::wstring& password,
                                   const callback_type<std::optional<std::wstring>>& callback) = 0;
    virtual operation_handle logout(const callback_type<bool>& callback) = 0;
    virtual operation_handle request_password_recovery(const std::wstring& email,
                                                       const callback_type<bool>& callback) = 0;
    virtual operation_handle reset_password(const std::wstring& code, const std::wstring& new_password,
                                            const callback_type<password_reset_result>& callback) = 0;
    virtual operation_handle change_password(const std::wstring& new_password, const callback_type<bool>& callback) = 0;

    // Text actions.
    virtual operation_handle create_action(const user_action& action, const callback_type<user_action>& callback) = 0;
    virtual operation_handle list_actions(const callback_type<std::vector<user_action>>& callback) = 0;
    virtual operation_handle update_action(const user_action& action, const callback_type<user_action>& callback) = 0;
    virtual operation_handle update_actions_batch(const std::vector<user_action>& actions,
                                                  const callback_type<std::vector<user_action>>& callback) = 0;
    virtual operation_handle delete_action(int id, const callback_type<bool>& callback) = 0;
    virtual operation_handle execute_action(int id, const std::wstring& text,
                                            const callback_type<std::wstring>& callback) = 0;

    // Documents.
    virtual operation_handle get_documents(const callback_type<std::vector<document>>& callback) = 0;
    virtual operation_handle create_document(const std::wstring& name, const std::vector<std::byte>& content,
                                             const std::string& content_type,
                                             const callback_type<document>& callback) = 0;
    virtual operation_handle load_document(int id, const callback_type<std::vector<std::byte>>& callback) = 0;
    virtual operation_handle update_document(int id, std::optional<std::wstring> name,
                                             std::optional<std::wstring> chat_id,
                                             const callback_type<document>& callback) = 0;
    virtual operation_handle save_document(int id, const std::wstring& name, const std::vector<std::byte>& content,
                                           const std::string& content_type,
                                           const callback_type<document>& callback) = 0;
    virtual operation_handle delete_document(int id, const callback_type<bool>& callback) = 0;
};

} // namespace quobit::net
