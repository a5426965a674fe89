#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/net/cloud_client.h"

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quobit::net {

// The cloud service in the process, for running the program without a server:
// a demo account, three documents and three text actions kept in memory.
//
// Every operation makes its change during the call and posts its answer to the
// event queue, so no callback runs inside the call. A posted answer is a
// snapshot that owns copies of what it delivers and no reference to the client:
// later calls do not alter it, and it still runs after the client is gone.
// Cancelling the returned handle suppresses the answer but not the change.
class fake_cloud_client : public cloud_client {
public:
    // The queue belongs to the application and outlives the client.
    explicit fake_cloud_client(async::event_queue& queue);
    ~fake_cloud_client() override;

    fake_cloud_client(const fake_cloud_client&) = delete;
    fake_cloud_client& operator=(const fake_cloud_client&) = delete;

    const std::wstring& base_url() const override;
    void set_base_url(const std::wstring& url) override;
    // The fake checks no credentials: login and key are ignored.
    void set_user_login(const std::wstring& login) override;
    void set_user_key(const std::wstring& key) override;

    operation_handle text_action(const std::wstring& prompt, std::wstring text, const text_callback& callback) override;
    operation_handle create_chat(const callback_type<std::wstring>& callback) override;
    operation_handle send_chat_message(const std::wstring& chat_id, const std::wstring& text,
                                       const callback_type<std::wstring>& callback) override;
    operation_handle send_tools_message(const std::wstring& chat_id, const std::vector<tool_result>& earlier_results,
                                        const std::wstring& text, access_mode mode,
                                        const callback_type<tools_message_response>& callback) override;
    operation_handle send_tools_result(const std::wstring& chat_id, const std::string& call_id,
                                       const std::wstring& tool_name, const std::wstring& output, access_mode mode,
                                       const callback_type<tools_message_response>& callback) override;
    operation_handle get_chat_log(const std::wstring& chat_id,
                                  const callback_type<std::vector<chat_message>>& callback) override;
    operation_handle delete_chat(const std::wstring& chat_id, const callback_type<bool>& callback) override;

    operation_handle get_me(const callback_type<user_info>& callback) override;
    operation_handle try_get_me(const callback_type<try_get_me_result>& callback) override;
    operation_handle update_user_info(const user_profile& profile, const callback_type<user_info>& callback) override;
    operation_handle register_user(const std::wstring& email, const std::wstring& name, const std::wstring& password,
                                   const std::wstring& invite_id, const callback_type<std::wstring>& callback) override;
    operation_handle verify_email(const std::wstring& code, const callback_type<bool>& callback) override;
    operation_handle resend_verification_email(const callback_type<bool>& callback) override;
    operation_handle reset_api_key(const callback_type<std::wstring>& callback) override;
    operation_handle login(const std::wstring& email, const std::wstring& password,
                           const callback_type<std::optional<std::wstring>>& callback) override;
    operation_handle logout(const callback_type<bool>& callback) override;
    operation_handle request_password_recovery(const std::wstring& email, const callback_type<bool>& callback) override;
    operation_handle reset_password(const std::wstring& code, const std::wstring& new_password,
                                    const callback_type<password_reset_result>& callback) override;
    operation_handle change_password(const std::wstring& new_password, const callback_type<bool>& callback) override;

    operation_handle create_action(const user_action& action, const callback_type<user_action>& callback) override;
    operation_handle list_actions(const callback_type<std::vector<user_action>>& callback) override;
    operation_handle update_action(const user_action& action, const callback_type<user_action>& callback) override;
    operation_handle update_actions_batch(const std::vector<user_action>& actions,
                                          const callback_type<std::vector<user_action>>& callback) override;
    operation_handle delete_action(int id, const callback_type<bool>& callback) override;
    operation_handle execute_action(int id, const std::wstring& text,
                                    const callback_type<std::wstring>& callback) override;

    operation_handle get_documents(const callback_type<std::vector<document>>& callback) override;
    operation_handle create_document(const std::wstring& name, const std::vector<std::byte>& content,
                                     const std::string& content_type, const callback_type<document>& callback) override;
    operation_handle load_document(int id, const callback_type<std::vector<std::byte>>& callback) override;
    operation_handle update_document(int id, std::optional<std::wstring> name, std::optional<std::wstring> chat_id,
                                     const callback_type<document>& callback) override;
    operation_handle save_document(int id, const std::wstring& name, const std::vector<std::byte>& content,
                                   const std::string& content_type, const callback_type<document>& callback) override;
    operation_handle delete_document(int id, const callback_type<bool>& callback) override;

    // The first `limit` UTF-16 units of `text` (all of it when shorter), one
    // fewer when the cut would split a surrogate pair.
    static std::wstring snippet(const std::wstring& text, std::size_t limit = 40);

private:
    struct stored_document {
        document record;
        std::vector<std::byte> content;
    };

    // Posts the delivery of `value`, or of `error`, to `callback`.
    template <class T>
    operation_handle answer(const callback_type<T>& callback, std::type_identity_t<T> value);
    template <class T>
    operation_handle fail(const callback_type<T>& callback, const std::wstring& error);

    user_info demo_user() const;
    int take_id();
    stored_document* find_document(int id);
    user_action* find_action(int id);

    async::event_queue* queue_;
    std::wstring base_url_;
    int next_id_ = 10; // shared by chats, documents and actions
    std::wstring user_name_;
    std::wstring recovery_email_;
    std::vector<stored_document> documents_;
    std::vector<user_action> actions_;
};

} // namespace quobit::net
