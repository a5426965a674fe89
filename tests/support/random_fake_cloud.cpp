#include "support/random_fake_cloud.h"

#include "utf/utf8.h"

#include <array>
#include <utility>

namespace support {

namespace {

const wchar_t* const unavailable = L"Service unavailable";

} // namespace

random_fake_cloud::random_fake_cloud(quobit::async::event_queue& queue, std::mt19937_64& random, options options)
    : fake_cloud_client(queue), queue_(queue), random_(random), options_(options)
{
    if (options_.without_actions)
        fake_cloud_client::update_actions_batch({}, [](const auto&) {});
}

bool random_fake_cloud::fails(const char* operation)
{
    ++calls[operation];
    const bool failing = std::bernoulli_distribution(options_.failure_chance)(random_);
    if (failing)
        ++failures[operation];
    return failing;
}

template <class T>
random_fake_cloud::operation_handle random_fake_cloud::fail(const callback_type<T>& callback)
{
    return queue_.post_action([callback] { callback({unavailable, std::nullopt, 503, "SERVICE_UNAVAILABLE"}); });
}

std::wstring random_fake_cloud::random_position()
{
    // Mostly inside a short text, now and then beyond its end or negative.
    std::uniform_int_distribution<int> line(-1, 4);
    std::uniform_int_distribution<int> column(-1, 30);
    return L"{\"line\":" + std::to_wstring(line(random_)) + L",\"column\":" + std::to_wstring(column(random_)) + L"}";
}

random_fake_cloud::tools_message_response random_fake_cloud::random_tool_call()
{
    static const std::array<const wchar_t*, 6> tools = {L"get_text",    L"get_text_range", L"get_selected_text",
                                                        L"insert_text", L"replace_text",   L"delete_text"};
    static const std::array<const wchar_t*, 5> texts = {L"tool text", L"", L"two\\nlines", L"\\u00fc\\u00df",
                                                        L"\\ud83d\\ude00"};
    tools_message_response call;
    call.type = 1;
    call.tool_name = tools[std::uniform_int_distribution<std::size_t>(0, tools.size() - 1)(random_)];
    call.call_id = "call-" + std::to_string(next_call_++);
    const std::wstring range = L"{\"start\":" + random_position() + L",\"end\":" + random_position() + L"}";
    const std::wstring text =
        L"\"" + std::wstring(texts[std::uniform_int_distribution<std::size_t>(0, texts.size() - 1)(random_)]) + L"\"";
    if (call.tool_name == L"get_text_range" || call.tool_name == L"delete_text")
        call.arguments = L"{\"range\":" + range + L"}";
    else if (call.tool_name == L"replace_text")
        call.arguments = L"{\"range\":" + range + L",\"text\":" + text + L"}";
    else if (call.tool_name == L"insert_text")
        call.arguments = L"{\"position\":" + random_position() + L",\"text\":" + text + L"}";
    else
        call.arguments = L"{}";
    if (std::bernoulli_distribution(0.05)(random_))
        call.arguments = L"{\"range\":";
    return call;
}

random_fake_cloud::operation_handle random_fake_cloud::tools_answer(
    const std::wstring& content, const callback_type<tools_message_response>& callback)
{
    tools_message_response response;
    if (std::bernoulli_distribution(options_.tool_call_chance)(random_)) {
        response = random_tool_call();
        ++calls["tool call " + utf::to_utf8_lossy(response.tool_name)];
    } else {
        response.type = 0;
        response.content = content;
    }
    return queue_.post_action([callback, response] { callback({{}, response}); });
}

random_fake_cloud::operation_handle random_fake_cloud::text_action(const std::wstring& prompt, std::wstring text,
                                                                   const text_callback& callback)
{
    if (fails("text_action"))
        return fail<std::wstring>([callback](const quobit::async::async_result<std::wstring>& r) {
            callback(quobit::async::async_result<std::wstring>(r));
        });
    return fake_cloud_client::text_action(prompt, std::move(text), callback);
}

random_fake_cloud::operation_handle random_fake_cloud::create_chat(const callback_type<std::wstring>& callback)
{
    return fails("create_chat") ? fail(callback) : fake_cloud_client::create_chat(callback);
}

random_fake_cloud::operation_handle random_fake_cloud::send_tools_message(
    const std::wstring&, const std::vector<tool_result>&, const std::wstring&, access_mode,
    const callback_type<tools_message_response>& callback)
{
    return fails("send_tools_message") ? fail(callback) : tools_answer(L"This is a fake tools response.", callback);
}

random_fake_cloud::operation_handle random_fake_cloud::send_tools_result(
    const std::wstring&, const std::string&, const std::wstring&, const std::wstring&, access_mode,
    const callback_type<tools_message_response>& callback)
{
    return fails("send_tools_result") ? fail(callback)
                                      : tools_answer(L"Tool result acknowledged by fake client.", callback);
}

random_fake_cloud::operation_handle random_fake_cloud::get_chat_log(
    const std::wstring& chat_id, const callback_type<std::vector<chat_message>>& callback)
{
    if (!fails("get_chat_log"))
        return fake_cloud_client::get_chat_log(chat_id, callback);
    // Half of the failures say that the chat is gone.
    if (std::bernoulli_distribution(0.5)(random_))
        return fail(callback);
    return queue_.post_action([callback] { callback({L"Chat not found", std::nullopt, 404, "NOT_FOUND"}); });
}

random_fake_cloud::operation_handle random_fake_cloud::delete_chat(const std::wstring& chat_id,
                                                                   const callback_type<bool>& callback)
{
    return fails("delete_chat") ? fail(callback) : fake_cloud_client::delete_chat(chat_id, callback);
}

random_fake_cloud::operation_handle random_fake_cloud::logout(const callback_type<bool>& callback)
{
    return fails("logout") ? fail(callback) : fake_cloud_client::logout(callback);
}

random_fake_cloud::operation_handle random_fake_cloud::get_documents(
    const callback_type<std::vector<document>>& callback)
{
    return fails("get_documents") ? fail(callback) : fake_cloud_client::get_documents(callback);
}

random_fake_cloud::operation_handle random_fake_cloud::create_document(const std::wstring& name,
                                                                       const std::vector<std::byte>& content,
                                                                       const std::string& content_type,
                                                                       const callback_type<document>& callback)
{
    return fails("create_document") ? fail(callback)
                                    : fake_cloud_client::create_document(name, content, content_type, callback);
}

random_fake_cloud::operation_handle random_fake_cloud::load_document(
    int id, const callback_type<std::vector<std::byte>>& callback)
{
    return fails("load_document") ? fail(callback) : fake_cloud_client::load_document(id, callback);
}

random_fake_cloud::operation_handle random_fake_cloud::update_document(int id, std::optional<std::wstring> name,
                                                                       std::optional<std::wstring> chat_id,
                                                                       const callback_type<document>& callback)
{
    return fails("update_document")
        ? fail(callback)
        : fake_cloud_client::update_document(id, std::move(name), std::move(chat_id), callback);
}

random_fake_cloud::operation_handle random_fake_cloud::save_document(int id, const std::wstring& name,
                                                                     const std::vector<std::byte>& content,
                                                                     const std::string& content_type,
                                                                     const callback_type<document>& callback)
{
    return fails("save_document") ? fail(callback)
                                  : fake_cloud_client::save_document(id, name, content, content_type, callback);
}

random_fake_cloud::operation_handle random_fake_cloud::delete_document(int id, const callback_type<bool>& callback)
{
    return fails("delete_document") ? fail(callback) : fake_cloud_client::delete_document(id, callback);
}

} // namespace support
