#pragma once

#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/net/cloud_client.h"
#include "quobit/net/http/http_request_type.h"
#include "quobit/net/http/http_response.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quobit::async {
class event_queue;
}

namespace quobit::net {

class http_client;

// The cloud client over HTTP with JSON bodies. Every request goes through the
// program's HTTP client; its completion holds only the caller's callback (and a
// stateless reader), never this object, so the client may be destroyed while
// requests are under way and their callbacks still arrive. Failures that are
// known before anything is sent are delivered through the event queue, so no
// callback runs inside the call (delete_chat alone answers inside it); among
// them "invalid credentials" for a login or key that holds CR, LF or NUL,
// which never reaches the transport.
class http_cloud_client : public cloud_client {
public:
    // How long a request waits for the next byte of its answer before it fails
    // with the transport's time-out; the service answers within seconds.
    static constexpr std::chrono::seconds transfer_timeout{60};
    // The same wait for the AI operations (tools message, tools result, text
    // action): the service hands them to a model, which may think for minutes
    // before the first byte of its answer, as long as a model asked directly.
    static constexpr std::chrono::seconds ai_transfer_timeout{600};
    // A text action's text up to this many units goes out at once: its body
    // costs less than a turn of the event loop. The body of a longer one is
    // made on a worker and sent when it is ready, and a reply body longer than
    // this many bytes is read on a worker, so that a text action over a whole
    // long text never holds the window.
    static constexpr std::size_t text_sent_at_once = std::size_t(1) << 20;

    // Neither is owned; both outlive the client.
    http_cloud_client(http_client& client, async::event_queue& queue);
    // Cancels nothing: requests under way still complete.
    ~http_cloud_client() override = default;

    http_cloud_client(const http_cloud_client&) = delete;
    http_cloud_client& operator=(const http_cloud_client&) = delete;

    const std::wstring& base_url() const override { return base_url_; }
    void set_base_url(const std::wstring& url) override { base_url_ = url; }
    void set_user_login(const std::wstring& login) override { user_login_ = login; }
    void set_user_key(const std::wstring& key) override { user_key_ = key; }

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

private:
    using header_map = std::map<std::string, std::string>;
    using http_reply = async::async_result<http_response>;
    // Turns the HTTP reply into the operation's result; stateless, so that a
    // completion holds nothing but the caller's callback and this pointer.
    template <class T>
    using reply_reader = async::async_result<T> (*)(const http_reply& reply);

    // The base URL, one "/" and `path` (which begins "api/"), as UTF-8.
    std::string url(std::string_view path) const;
    // "X-User-Login" and "X-User-Key", both always present (empty when unset).
    header_map auth_headers() const;
    // The credential headers and "Content-Type": "application/json".
    header_map json_headers() const;
    // The JSON headers and a fresh "Request-Id".
    header_map json_headers_with_request_id() const;
    // "Content-Type": "application/json" alone, for requests made without an account.
    static header_map anonymous_json_headers();
    // "api/chat/", the chat id as one path segment, then `tail`; nothing for an
    // id that cannot be a segment ("", ".", "..").
    static std::optional<std::string> chat_path(const std::wstring& chat_id, std::string_view tail);

    // Sends the request and reads its reply with `read` into `callback`.
    template <class T>
    operation_handle send(http_request_type type, std::string_view path, const header_map& headers,
                          const std::string& body, const callback_type<T>& callback, reply_reader<T> read,
                          std::chrono::milliseconds timeout = transfer_timeout);

    // Sends `content` under `name` as a multipart upload and reads the document record.
    operation_handle upload(http_request_type type, std::string_view path, const std::wstring& name,
                            const std::vector<std::byte>& content, const std::string& content_type,
                            const callback_type<document>& callback);

    // Delivers `error` to `callback` on a later turn of the event loop.
    template <class T>
    operation_handle post_error(const callback_type<T>& callback, std::wstring error);

    http_client* client_;
    async::event_queue* queue_;
    std::wstring base_url_;
    std::wstring user_login_;
    std::wstring user_key_;
};

} // namespace quobit::net
