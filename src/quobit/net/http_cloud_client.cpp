#include "quobit/net/http_cloud_client.h"

#include "quobit/async/event_queue.h"
#include "quobit/net/account_replies.h"
#include "quobit/net/action_replies.h"
#include "quobit/net/chat_replies.h"
#include "quobit/net/cloud_reply.h"
#include "quobit/net/document_replies.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/http_request.h"
#include "quobit/net/http/send_made_request.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

namespace quobit::net {

namespace {

// Whether every header value can go out as it is. Of the values only the login
// and the key come from outside (the keyring, the sign-in form, the service's
// replies); one holding a line break would end its header line and add headers
// of its own, and one holding a zero byte is cut short on the way.
bool headers_sendable(const std::map<std::string, std::string>& headers)
{
    constexpr std::string_view forbidden("\r\n\0", 3);
    for (const auto& [name, value] : headers) {
        if (value.find_first_of(forbidden) != std::string::npos)
            return false;
    }
    return true;
}

} // namespace

http_cloud_client::http_cloud_client(http_client& client, async::event_queue& queue) : client_(&client), queue_(&queue)
{}

std::string http_cloud_client::url(std::string_view path) const
{
    std::string result = to_utf8(base_url_);
    result += '/';
    result += path;
    return result;
}

http_cloud_client::header_map http_cloud_client::auth_headers() const
{
    return {{"X-User-Login", to_utf8(user_login_)}, {"X-User-Key", to_utf8(user_key_)}};
}

http_cloud_client::header_map http_cloud_client::json_headers() const
{
    header_map headers = auth_headers();
    headers["Content-Type"] = "application/json";
    return headers;
}

http_cloud_client::header_map http_cloud_client::json_headers_with_request_id() const
{
    header_map headers = json_headers();
    headers["Request-Id"] = new_request_id();
    return headers;
}

http_cloud_client::header_map http_cloud_client::anonymous_json_headers()
{
    return {{"Content-Type", "application/json"}};
}

std::optional<std::string> http_cloud_client::chat_path(const std::wstring& chat_id, std::string_view tail)
{
    // Any other id stays inside its segment once encoded; these three would
    // still name the collection or its parent, since the transport normalises
    // "." and ".." (also when percent-encoded).
    if (chat_id.empty() || chat_id == L"." || chat_id == L"..")
        return std::nullopt;
    std::string path = "api/chat/";
    path += encode_path_segment(to_utf8(chat_id));
    path += tail;
    return path;
}

template <class T>
cloud_client::operation_handle http_cloud_client::send(http_request_type type, std::string_view path,
                                                       const header_map& headers, const std::string& body,
                                                       const callback_type<T>& callback, reply_reader<T> read,
                                                       std::chrono::milliseconds timeout)
{
    if (!headers_sendable(headers))
        return post_error(callback, L"invalid credentials");
    auto request = client_->request(type, url(path), headers, body, timeout);
    request.get()->set_callback([callback, read](const http_reply& reply) { callback(read(reply)); });
    return request;
}

template <class T>
cloud_client::operation_handle http_cloud_client::post_error(const callback_type<T>& callback, std::wstring error)
{
    return queue_->post_action([callback, error = std::move(error)] {
        callback(async::async_result<T>{error, std::nullopt});
    });
}

// Chats and AI.

cloud_client::operation_handle http_cloud_client::text_action(const std::wstring& prompt, std::wstring text,
                                                              const text_callback& callback)
{
    const auto make_body = [](const std::wstring& prompt, const std::wstring& text) {
        nlohmann::json body = {{"prompt", to_utf8(prompt)}};
        set_text_field(body, text);
        return serialize_body(body);
    };
    const header_map headers = json_headers_with_request_id();
    if (text.size() <= text_sent_at_once) {
        const callback_type<std::wstring> short_answer = [callback](const async::async_result<std::wstring>& result) {
            callback(async::async_result<std::wstring>(result));
        };
        return send<std::wstring>(http_request_type::POST, "api/ai/ask", headers, make_body(prompt, text), short_answer,
                                  read_ask_reply, ai_transfer_timeout);
    }
    if (!headers_sendable(headers))
        return post_error<std::wstring>(
            [callback](const async::async_result<std::wstring>& r) { callback(async::async_result<std::wstring>(r)); },
            L"invalid credentials");
    // The text is taken over; the worker makes the body of it. The stages
    // hold the HTTP client and the queue, never this object, which may be
    // gone before the body is ready.
    auto shared_text = std::make_shared<const std::wstring>(std::move(text));
    const made_request request{http_request_type::POST, url("api/ai/ask"), headers, ai_transfer_timeout,
                               [make_body, prompt, shared_text] { return make_body(prompt, *shared_text); }};
    return send_made_request<async::async_result<std::wstring>>(
        *client_, *queue_, request, text_sent_at_once, read_ask_reply,
        [callback](async::async_result<std::wstring>&& result) { callback(std::move(result)); });
}

cloud_client::operation_handle http_cloud_client::create_chat(const callback_type<std::wstring>& callback)
{
    return send<std::wstring>(http_request_type::POST, "api/chat", auth_headers(), std::string(), callback,
                              read_chat_id_reply);
}

cloud_client::operation_handle http_cloud_client::send_chat_message(const std::wstring& chat_id,
                                                                    const std::wstring& text,
                                                                    const callback_type<std::wstring>& callback)
{
    const std::optional<std::string> path = chat_path(chat_id, "/message");
    if (!path)
        return post_error(callback, L"invalid chat id");
    nlohmann::json body;
    set_text_field(body, text);
    return send<std::wstring>(http_request_type::POST, *path, json_headers_with_request_id(), serialize_body(body),
                              callback, read_chat_answer_reply);
}

cloud_client::operation_handle http_cloud_client::send_tools_message(
    const std::wstring& chat_id, const std::vector<tool_result>& earlier_results, const std::wstring& text,
    access_mode mode, const callback_type<tools_message_response>& callback)
{
    const std::optional<std::string> path = chat_path(chat_id, "/message/tools");
    if (!path)
        return post_error(callback, L"invalid chat id");
    return send<tools_message_response>(http_request_type::POST, *path, json_headers_with_request_id(),
                                        serialize_body(tools_message_body(earlier_results, text, mode)), callback,
                                        read_tools_message_reply, ai_transfer_timeout);
}

cloud_client::operation_handle http_cloud_client::send_tools_result(
    const std::wstring& chat_id, const std::string& call_id, const std::wstring& tool_name, const std::wstring& output,
    access_mode mode, const callback_type<tools_message_response>& callback)
{
    const std::optional<std::string> path = chat_path(chat_id, "/message/tools");
    if (!path)
        return post_error(callback, L"invalid chat id");
    return send<tools_message_response>(http_request_type::POST, *path, json_headers_with_request_id(),
                                        serialize_body(tool_result_body(call_id, tool_name, output, mode)), callback,
                                        read_tools_result_reply, ai_transfer_timeout);
}

cloud_client::operation_handle http_cloud_client::get_chat_log(const std::wstring& chat_id,
                                                               const callback_type<std::vector<chat_message>>& callback)
{
    const std::optional<std::string> path = chat_path(chat_id, "/log");
    if (!path)
        return post_error(callback, L"invalid chat id");
    return send<std::vector<chat_message>>(http_request_type::GET, *path, auth_headers(), std::string(), callback,
                                           read_chat_log_reply);
}

cloud_client::operation_handle http_cloud_client::delete_chat(const std::wstring& chat_id,
                                                              const callback_type<bool>& callback)
{
    // The service offers no way to delete a chat yet; the one operation that
    // answers inside the call.
    static_cast<void>(chat_id);
    callback(async::async_result<bool>{L"delete_chat is not implemented yet", std::nullopt});
    return operation_handle();
}

// Account.

cloud_client::operation_handle http_cloud_client::get_me(const callback_type<user_info>& callback)
{
    return send<user_info>(http_request_type::GET, "api/me", auth_headers(), std::string(), callback,
                           read_user_info_reply);
}

cloud_client::operation_handle http_cloud_client::try_get_me(const callback_type<try_get_me_result>& callback)
{
    return send<try_get_me_result>(http_request_type::GET, "api/me", auth_headers(), std::string(), callback,
                                   read_try_get_me_reply);
}

cloud_client::operation_handle http_cloud_client::update_user_info(const user_profile& profile,
                                                                   const callback_type<user_info>& callback)
{
    const nlohmann::json body = {{"name", to_utf8(profile.name)}};
    return send<user_info>(http_request_type::PATCH, "api/me", json_headers(), serialize_body(body), callback,
                           read_user_info_reply);
}

cloud_client::operation_handle http_cloud_client::register_user(const std::wstring& email, const std::wstring& name,
                                                                const std::wstring& password,
                                                                const std::wstring& invite_id,
                                                                const callback_type<std::wstring>& callback)
{
    nlohmann::json body = {{"email", to_utf8(email)}, {"name", to_utf8(name)}, {"password", to_utf8(password)}};
    if (!invite_id.empty())
        body["invite_id"] = to_utf8(invite_id);
    return send<std::wstring>(http_request_type::POST, "api/auth/register", anonymous_json_headers(),
                              serialize_body(body), callback, read_api_key_reply);
}

cloud_client::operation_handle http_cloud_client::verify_email(const std::wstring& code,
                                                               const callback_type<bool>& callback)
{
    const nlohmann::json body = {{"code", to_utf8(code)}};
    return send<bool>(http_request_type::POST, "api/auth/verify-email", json_headers(), serialize_body(body), callback,
                      read_bool_reply);
}

cloud_client::operation_handle http_cloud_client::resend_verification_email(const callback_type<bool>& callback)
{
    return send<bool>(http_request_type::POST, "api/auth/verification-email/resend", json_headers(), std::string(),
                      callback, read_bool_reply);
}

cloud_client::operation_handle http_cloud_client::reset_api_key(const callback_type<std::wstring>& callback)
{
    return send<std::wstring>(http_request_type::POST, "api/auth/reset-key", json_headers_with_request_id(),
                              std::string(), callback, read_api_key_reply);
}

cloud_client::operation_handle http_cloud_client::login(const std::wstring& email, const std::wstring& password,
                                                        const callback_type<std::optional<std::wstring>>& callback)
{
    const nlohmann::json body = {{"email", to_utf8(email)}, {"password", to_utf8(password)}};
    return send<std::optional<std::wstring>>(http_request_type::POST, "api/auth/login", anonymous_json_headers(),
                                             serialize_body(body), callback, read_login_reply);
}

cloud_client::operation_handle http_cloud_client::logout(const callback_type<bool>& callback)
{
    // Carries the credentials: without them the service cannot tell whose
    // session ends.
    return send<bool>(http_request_type::POST, "api/auth/logout", json_headers(), std::string(), callback,
                      read_bool_reply);
}

cloud_client::operation_handle http_cloud_client::request_password_recovery(const std::wstring& email,
                                                                            const callback_type<bool>& callback)
{
    const nlohmann::json body = {{"email", to_utf8(email)}};
    return send<bool>(http_request_type::POST, "api/auth/password-recovery/request", anonymous_json_headers(),
                      serialize_body(body), callback, read_bool_reply);
}

cloud_client::operation_handle http_cloud_client::reset_password(const std::wstring& code,
                                                                 const std::wstring& new_password,
                                                                 const callback_type<password_reset_result>& callback)
{
    const nlohmann::json body = {{"code", to_utf8(code)}, {"password", to_utf8(new_password)}};
    return send<password_reset_result>(http_request_type::POST, "api/auth/password-recovery/reset",
                                       anonymous_json_headers(), serialize_body(body), callback,
                                       read_reset_password_reply);
}

cloud_client::operation_handle http_cloud_client::change_password(const std::wstring& new_password,
                                                                  const callback_type<bool>& callback)
{
    const nlohmann::json body = {{"password", to_utf8(new_password)}};
    return send<bool>(http_request_type::POST, "api/auth/password", json_headers(), serialize_body(body), callback,
                      read_bool_reply);
}

// Text actions.

cloud_client::operation_handle http_cloud_client::create_action(const user_action& action,
                                                                const callback_type<user_action>& callback)
{
    return send<user_action>(http_request_type::POST, "api/actions", json_headers_with_request_id(),
                             serialize_body(write_user_action(action)), callback, read_user_action_reply);
}

cloud_client::operation_handle http_cloud_client::list_actions(const callback_type<std::vector<user_action>>& callback)
{
    return send<std::vector<user_action>>(http_request_type::GET, "api/actions", auth_headers(), std::string(),
                                          callback, read_action_list_reply);
}

cloud_client::operation_handle http_cloud_client::update_action(const user_action& action,
                                                                const callback_type<user_action>& callback)
{
    return send<user_action>(http_request_type::PUT, "api/actions/" + std::to_string(action.id),
                             json_headers_with_request_id(), serialize_body(write_user_action(action)), callback,
                             read_user_action_reply);
}

cloud_client::operation_handle http_cloud_client::update_actions_batch(
    const std::vector<user_action>& actions, const callback_type<std::vector<user_action>>& callback)
{
    return send<std::vector<user_action>>(http_request_type::PUT, "api/actions/batch", json_headers_with_request_id(),
                                          serialize_body(actions_batch_body(actions)), callback,
                                          read_action_batch_reply);
}

cloud_client::operation_handle http_cloud_client::delete_action(int id, const callback_type<bool>& callback)
{
    header_map headers = auth_headers();
    headers["Request-Id"] = new_request_id();
    return send<bool>(http_request_type::DELETE, "api/actions/" + std::to_string(id), headers, std::string(), callback,
                      read_bool_reply);
}

cloud_client::operation_handle http_cloud_client::execute_action(int id, const std::wstring& text,
                                                                 const callback_type<std::wstring>& callback)
{
    nlohmann::json body;
    set_text_field(body, text);
    return send<std::wstring>(http_request_type::POST, "api/actions/" + std::to_string(id) + "/execute",
                              json_headers_with_request_id(), serialize_body(body), callback,
                              read_execute_action_reply);
}

// Documents.

cloud_client::operation_handle http_cloud_client::upload(http_request_type type, std::string_view path,
                                                         const std::wstring& name,
                                                         const std::vector<std::byte>& content,
                                                         const std::string& content_type,
                                                         const callback_type<document>& callback)
{
    const std::string boundary = new_multipart_boundary();
    header_map headers = auth_headers();
    headers["Content-Type"] = "multipart/form-data; boundary=" + boundary;
    return send<document>(type, path, headers, multipart_body(boundary, to_utf8(name), content, content_type), callback,
                          read_document_reply);
}

cloud_client::operation_handle http_cloud_client::get_documents(const callback_type<std::vector<document>>& callback)
{
    return send<std::vector<document>>(http_request_type::GET, "api/documents", auth_headers(), std::string(), callback,
                                       read_document_list_reply);
}

cloud_client::operation_handle http_cloud_client::create_document(const std::wstring& name,
                                                                  const std::vector<std::byte>& content,
                                                                  const std::string& content_type,
                                                                  const callback_type<document>& callback)
{
    return upload(http_request_type::POST, "api/documents", name, content, content_type, callback);
}

cloud_client::operation_handle http_cloud_client::load_document(int id,
                                                                const callback_type<std::vector<std::byte>>& callback)
{
    return send<std::vector<std::byte>>(http_request_type::GET, "api/documents/" + std::to_string(id) + "/content",
                                        auth_headers(), std::string(), callback, read_document_content_reply);
}

cloud_client::operation_handle http_cloud_client::update_document(int id, std::optional<std::wstring> name,
                                                                  std::optional<std::wstring> chat_id,
                                                                  const callback_type<document>& callback)
{
    return send<document>(http_request_type::PATCH, "api/documents/" + std::to_string(id), json_headers(),
                          serialize_body(update_document_body(name, chat_id)), callback, read_document_reply);
}

cloud_client::operation_handle http_cloud_client::save_document(int id, const std::wstring& name,
                                                                const std::vector<std::byte>& content,
                                                                const std::string& content_type,
                                                                const callback_type<document>& callback)
{
    return upload(http_request_type::PUT, "api/documents/" + std::to_string(id), name, content, content_type, callback);
}

cloud_client::operation_handle http_cloud_client::delete_document(int id, const callback_type<bool>& callback)
{
    return send<bool>(http_request_type::DELETE, "api/documents/" + std::to_string(id), auth_headers(), std::string(),
                      callback, read_bool_reply);
}

} // namespace quobit::net
