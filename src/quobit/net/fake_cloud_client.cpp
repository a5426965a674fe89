#include "quobit/net/fake_cloud_client.h"

#include "utf/utf16.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>
#include <utility>

namespace quobit::net {

namespace {

using namespace std::chrono_literals;

// No real server: the scheme is the fake's own and ".invalid" is a reserved name.
const wchar_t* const placeholder_base_url = L"fake-cloud://cloud.invalid";
// "example.com" is reserved for examples and reaches nobody.
const wchar_t* const demo_email = L"demo@example.com";

const wchar_t* const chat_answer = L"This is a fake AI response. In a real session I would analyze your text and "
                                   L"provide helpful suggestions.";
const wchar_t* const tools_answer = L"This is a fake tools response.";
const wchar_t* const tools_result_answer = L"Tool result acknowledged by fake client.";
const wchar_t* const login_key = L"mock-svc-tok-entry7777777777777";
const wchar_t* const registration_key = L"mock-svc-tok-7777777777777777";
const wchar_t* const key_reset_key = L"mock-svc-tok-8888888888888888";
const wchar_t* const password_reset_key = L"mock-svc-tok-renew9999999999999";
const wchar_t* const document_not_found = L"Document not found";
const wchar_t* const action_not_found = L"Action not found";

// The icons of the canned text actions: one filled path each, 20 by 20, in the
// accent colour. Their base64 forms are 356, 472 and 560 characters long.
const char* const check_grammar_icon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><path fill="#007ACC" )"
    R"(fill-rule="evenodd" d="M0.5 17L5.25 3h2.5l4.75 14h-2.25l-1.2-3.5H3.95L2.75 17ZM4.65 11.45h3.7L6.5 5.85Z)"
    R"(M12.65 15.35l1.3-1.3 1.45 1.45 3-3 1.3 1.3-4.3 4.3Z"/></svg>)";
const char* const improve_text_icon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><path fill="#007ACC" )"
    R"(fill-rule="evenodd" d="M1.45 18.55l1.1-4.1 3 3ZM3.35 13.65l8.55-8.55 3 3-8.55 8.55Z)"
    R"(M10.95 6.05l3 3-0.55 0.55-3-3.05ZM12.75 4.25l1.3-1.3a1 1 0 0 1 1.4 0l1.6 1.6a1 1 0 0 1 0 1.4l-1.3 1.3Z)"
    R"(M16.25 18.5v-6.75h-1.75l2.75-3.75 2.75 3.75h-1.75v6.75Z"/></svg>)";
const char* const enrich_text_icon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><path fill="#007ACC" )"
    R"(d="M3 2h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-14a2 2 0 0 1-2-2v-12a2 2 0 0 1 2-2Z)"
    R"(M3.5 3.5a1 1 0 0 0-1 1v11a1 1 0 0 0 1 1h3.5a1 1 0 0 0 1-1v-11a1 1 0 0 0-1-1Z)"
    R"(M11 3.5a1 1 0 0 0-1 1v3.5a1 1 0 0 0 1 1h5.5a1 1 0 0 0 1-1v-3.5a1 1 0 0 0-1-1Z)"
    R"(M11 11a1 1 0 0 0-1 1v3.5a1 1 0 0 0 1 1h5.5a1 1 0 0 0 1-1v-3.5a1 1 0 0 0-1-1Z"/></svg>)";

std::vector<std::byte> to_bytes(std::string_view text)
{
    std::vector<std::byte> bytes(text.size());
    std::transform(text.begin(), text.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
    return bytes;
}

std::chrono::system_clock::time_point utc_seconds(std::chrono::seconds since_epoch)
{
    return std::chrono::system_clock::time_point(since_epoch);
}

nlohmann::json icon_data(const char* svg)
{
    const QByteArray base64 = QByteArray(svg).toBase64();
    return {{"icon", {{"base64", base64.toStdString()}, {"format", "svg"}}}};
}

cloud_client::user_action canned_action(int id, const wchar_t* name, const wchar_t* prompt, const char* icon_svg)
{
    cloud_client::user_action action;
    action.id = id;
    action.name = name;
    action.prompt = prompt;
    action.data = icon_data(icon_svg);
    return action;
}

} // namespace

fake_cloud_client::fake_cloud_client(async::event_queue& queue)
    : queue_(&queue), base_url_(placeholder_base_url), user_name_(L"Demo User")
{
    const auto add_document = [this](int id, const wchar_t* name, std::chrono::seconds updated, const wchar_t* chat_id,
                                     std::string_view content) {
        stored_document stored;
        stored.record.id = id;
        stored.record.name = name;
        stored.record.content_type = "text/plain";
        stored.record.update_time = utc_seconds(updated);
        stored.record.chat_session_id = chat_id;
        stored.content = to_bytes(content);
        stored.record.size_bytes = stored.content.size();
        documents_.push_back(std::move(stored));
    };
    // Midnight UTC of 2025-01-01, -02 and -03.
    add_document(1, L"Welcome Document", 1735689600s, L"fake-chat-1",
                 "Welcome to Pelkora!\n\nThis is a fake document for testing.\n");
    add_document(2, L"Sample Notes", 1735776000s, L"fake-chat-2", "Sample notes content.\n\nLine 2.\nLine 3.\n");
    add_document(3, L"Project Ideas", 1735862400s, L"fake-chat-3",
                 "Project ideas:\n- Idea 1: improve the editor\n- Idea 2: add cloud sync\n");

    actions_.push_back(canned_action(1, L"Check Grammar", L"Check grammar in text", check_grammar_icon));
    actions_.push_back(canned_action(2, L"Improve Text", L"Improve text", improve_text_icon));
    actions_.push_back(canned_action(3, L"Enrich Text", L"Enrich text", enrich_text_icon));
}

fake_cloud_client::~fake_cloud_client() = default;

template <class T>
cloud_client::operation_handle fake_cloud_client::answer(const callback_type<T>& callback,
                                                         std::type_identity_t<T> value)
{
    async::async_result<T> result;
    result.value = std::move(value);
    // The action owns its copies and never refers to the client.
    return queue_->post_action([callback, result] { callback(result); });
}

template <class T>
cloud_client::operation_handle fake_cloud_client::fail(const callback_type<T>& callback, const std::wstring& error)
{
    async::async_result<T> result;
    result.error = error;
    return queue_->post_action([callback, result] { callback(result); });
}

std::wstring fake_cloud_client::snippet(const std::wstring& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t length = limit;
    if (length > 0 && utf::is_high_surrogate(static_cast<std::uint32_t>(text[length - 1])))
        --length;
    return text.substr(0, length);
}

cloud_client::user_info fake_cloud_client::demo_user() const
{
    user_info user;
    user.id = 1;
    user.email = demo_email;
    user.name = user_name_;
    user.provider = L"email";
    user.role = L"user";
    user.email_verified = true;
    return user;
}

int fake_cloud_client::take_id()
{
    return next_id_++;
}

fake_cloud_client::stored_document* fake_cloud_client::find_document(int id)
{
    const auto found =
        std::find_if(documents_.begin(), documents_.end(), [id](const auto& stored) { return stored.record.id == id; });
    return found == documents_.end() ? nullptr : &*found;
}

cloud_client::user_action* fake_cloud_client::find_action(int id)
{
    const auto found =
        std::find_if(actions_.begin(), actions_.end(), [id](const auto& action) { return action.id == id; });
    return found == actions_.end() ? nullptr : &*found;
}

const std::wstring& fake_cloud_client::base_url() const
{
    return base_url_;
}

void fake_cloud_client::set_base_url(const std::wstring& url)
{
    base_url_ = url;
}

void fake_cloud_client::set_user_login(const std::wstring&) {}

void fake_cloud_client::set_user_key(const std::wstring&) {}

// Chats and AI.

cloud_client::operation_handle fake_cloud_client::text_action(const std::wstring&, std::wstring text,
                                                              const text_callback& callback)
{
    const callback_type<std::wstring> short_answer = [callback](const async::async_result<std::wstring>& result) {
        callback(async::async_result<std::wstring>(result));
    };
    return answer(short_answer, L"[Fake AI response to: " + snippet(text) + L"...]");
}

cloud_client::operation_handle fake_cloud_client::create_chat(const callback_type<std::wstring>& callback)
{
    return answer(callback, L"fake-chat-" + std::to_wstring(take_id()));
}

cloud_client::operation_handle fake_cloud_client::send_chat_message(const std::wstring&, const std::wstring&,
                                                                    const callback_type<std::wstring>& callback)
{
    return answer(callback, chat_answer);
}

cloud_client::operation_handle fake_cloud_client::send_tools_message(
    const std::wstring&, const std::vector<tool_result>&, const std::wstring&, access_mode,
    const callback_type<tools_message_response>& callback)
{
    tools_message_response response;
    response.type = 0;
    response.content = tools_answer;
    return answer(callback, std::move(response));
}

cloud_client::operation_handle fake_cloud_client::send_tools_result(
    const std::wstring&, const std::string&, const std::wstring&, const std::wstring&, access_mode,
    const callback_type<tools_message_response>& callback)
{
    tools_message_response response;
    response.type = 0;
    response.content = tools_result_answer;
    return answer(callback, std::move(response));
}

cloud_client::operation_handle fake_cloud_client::get_chat_log(const std::wstring&,
                                                               const callback_type<std::vector<chat_message>>& callback)
{
    std::vector<chat_message> log{
        {L"user", L"Hello, can you help me edit this document?"},
        {L"assistant", L"Of course! I am your fake AI assistant. What would you like to do?"},
    };
    return answer(callback, std::move(log));
}

cloud_client::operation_handle fake_cloud_client::delete_chat(const std::wstring&, const callback_type<bool>& callback)
{
    return answer(callback, true);
}

// Account.

cloud_client::operation_handle fake_cloud_client::get_me(const callback_type<user_info>& callback)
{
    return answer(callback, demo_user());
}

cloud_client::operation_handle fake_cloud_client::try_get_me(const callback_type<try_get_me_result>& callback)
{
    try_get_me_result result;
    result.status = 0;
    result.user = demo_user();
    return answer(callback, std::move(result));
}

cloud_client::operation_handle fake_cloud_client::update_user_info(const user_profile& profile,
                                                                   const callback_type<user_info>& callback)
{
    user_name_ = profile.name;
    return answer(callback, demo_user());
}

cloud_client::operation_handle fake_cloud_client::register_user(const std::wstring&, const std::wstring&,
                                                                const std::wstring&, const std::wstring&,
                                                                const callback_type<std::wstring>& callback)
{
    return answer(callback, registration_key);
}

cloud_client::operation_handle fake_cloud_client::verify_email(const std::wstring&, const callback_type<bool>& callback)
{
    return answer(callback, true);
}

cloud_client::operation_handle fake_cloud_client::resend_verification_email(const callback_type<bool>& callback)
{
    return answer(callback, true);
}

cloud_client::operation_handle fake_cloud_client::reset_api_key(const callback_type<std::wstring>& callback)
{
    return answer(callback, key_reset_key);
}

cloud_client::operation_handle fake_cloud_client::login(const std::wstring&, const std::wstring&,
                                                        const callback_type<std::optional<std::wstring>>& callback)
{
    return answer(callback, std::optional<std::wstring>(login_key));
}

cloud_client::operation_handle fake_cloud_client::logout(const callback_type<bool>& callback)
{
    return answer(callback, true);
}

cloud_client::operation_handle fake_cloud_client::request_password_recovery(const std::wstring& email,
                                                                            const callback_type<bool>& callback)
{
    recovery_email_ = email;
    return answer(callback, true);
}

cloud_client::operation_handle fake_cloud_client::reset_password(const std::wstring&, const std::wstring&,
                                                                 const callback_type<password_reset_result>& callback)
{
    password_reset_result result;
    result.user_login = recovery_email_;
    result.user_key = password_reset_key;
    result.status = 0;
    return answer(callback, std::move(result));
}

cloud_client::operation_handle fake_cloud_client::change_password(const std::wstring&,
                                                                  const callback_type<bool>& callback)
{
    return answer(callback, true);
}

// Text actions.

cloud_client::operation_handle fake_cloud_client::create_action(const user_action& action,
                                                                const callback_type<user_action>& callback)
{
    user_action created = action;
    created.id = take_id();
    actions_.push_back(created);
    return answer(callback, std::move(created));
}

cloud_client::operation_handle fake_cloud_client::list_actions(const callback_type<std::vector<user_action>>& callback)
{
    return answer(callback, actions_);
}

cloud_client::operation_handle fake_cloud_client::update_action(const user_action& action,
                                                                const callback_type<user_action>& callback)
{
    user_action* stored = find_action(action.id);
    if (!stored)
        return fail(callback, action_not_found);
    stored->name = action.name;
    stored->prompt = action.prompt;
    stored->data = action.data;
    return answer(callback, *stored);
}

cloud_client::operation_handle fake_cloud_client::update_actions_batch(
    const std::vector<user_action>& actions, const callback_type<std::vector<user_action>>& callback)
{
    // Ids stay as given, but an action that has none yet (a new one, id 0) or
    // repeats an earlier one's gets a fresh id, as the service gives every
    // saved action its own: two actions under one id would be edited and
    // deleted together.
    actions_ = actions;
    std::set<int> taken;
    for (user_action& action : actions_) {
        if (action.id == 0 || !taken.insert(action.id).second) {
            action.id = take_id();
            taken.insert(action.id);
        }
    }
    return answer(callback, actions_);
}

cloud_client::operation_handle fake_cloud_client::delete_action(int id, const callback_type<bool>& callback)
{
    const auto found =
        std::find_if(actions_.begin(), actions_.end(), [id](const auto& action) { return action.id == id; });
    if (found != actions_.end())
        actions_.erase(found);
    return answer(callback, true);
}

cloud_client::operation_handle fake_cloud_client::execute_action(int, const std::wstring& text,
                                                                 const callback_type<std::wstring>& callback)
{
    return answer(callback, L"[Fake action result for: " + snippet(text) + L"...]");
}

// Documents.

cloud_client::operation_handle fake_cloud_client::get_documents(const callback_type<std::vector<document>>& callback)
{
    std::vector<document> records;
    records.reserve(documents_.size());
    for (const stored_document& stored : documents_)
        records.push_back(stored.record);
    return answer(callback, std::move(records));
}

cloud_client::operation_handle fake_cloud_client::create_document(const std::wstring& name,
                                                                  const std::vector<std::byte>& content,
                                                                  const std::string& content_type,
                                                                  const callback_type<document>& callback)
{
    stored_document stored;
    stored.record.id = take_id();
    stored.record.name = name;
    stored.record.content_type = content_type;
    stored.record.size_bytes = content.size();
    stored.record.update_time = std::chrono::system_clock::now();
    stored.content = content;
    documents_.push_back(stored);
    return answer(callback, stored.record);
}

cloud_client::operation_handle fake_cloud_client::load_document(int id,
                                                                const callback_type<std::vector<std::byte>>& callback)
{
    const stored_document* stored = find_document(id);
    if (!stored)
        return fail(callback, document_not_found);
    return answer(callback, stored->content);
}

cloud_client::operation_handle fake_cloud_client::update_document(int id, std::optional<std::wstring> name,
                                                                  std::optional<std::wstring> chat_id,
                                                                  const callback_type<document>& callback)
{
    stored_document* stored = find_document(id);
    if (!stored)
        return fail(callback, document_not_found);
    if (name)
        stored->record.name = std::move(*name);
    if (chat_id)
        stored->record.chat_session_id = std::move(*chat_id);
    return answer(callback, stored->record);
}

cloud_client::operation_handle fake_cloud_client::save_document(int id, const std::wstring& name,
                                                                const std::vector<std::byte>& content,
                                                                const std::string& content_type,
                                                                const callback_type<document>& callback)
{
    stored_document* stored = find_document(id);
    if (!stored)
        return fail(callback, document_not_found);
    stored->record.name = name;
    stored->record.content_type = content_type;
    stored->content = content;
    stored->record.size_bytes = content.size();
    return answer(callback, stored->record);
}

cloud_client::operation_handle fake_cloud_client::delete_document(int id, const callback_type<bool>& callback)
{
    const auto found =
        std::find_if(documents_.begin(), documents_.end(), [id](const auto& stored) { return stored.record.id == id; });
    if (found != documents_.end())
        documents_.erase(found);
    return answer(callback, true);
}

} // namespace quobit::net
