// The cloud agent back-end over the HTTP cloud client and a scripted server on
// 127.0.0.1: what each agent request becomes on the wire, and what each reply
// becomes for the agent.

#include "quobit/ai/cloud/cloud_agent_impl.h"

#include "quobit/ai/function_call_response.h"
#include "quobit/ai/function_call_result_request.h"
#include "quobit/ai/message_request.h"
#include "quobit/ai/message_response.h"
#include "quobit/async/event_queue.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/net/server_error_message.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quobit {
namespace {

using nlohmann::json;
using support::scripted_response;
using response_result = async::async_result<std::unique_ptr<ai::agent_response>>;

const std::string tools_path = "/api/chat/chat-7/message/tools";

std::string narrow(const std::wstring& text)
{
    return utf::to_qstring(text).toStdString();
}

scripted_response tool_call(const std::string& call_id, const std::string& name)
{
    return {200,
            json{{"type", "tool_call"}, {"callId", call_id}, {"toolName", name}, {"arguments", {{"n", 1}}}}.dump()};
}

// What the agent received, as text: "call <id> <name> <arguments>", "message <text>" or "error: <text>".
std::string describe(const response_result& result)
{
    if (!result.value)
        return "error: " + narrow(result.error);
    if (const auto* call = dynamic_cast<const ai::function_call_response*>(result.value->get()))
        return "call " + call->call_id + " " + narrow(call->name) + " " + narrow(call->arguments);
    if (const auto* message = dynamic_cast<const ai::message_response*>(result.value->get()))
        return "message " + narrow(message->text);
    return "unknown response";
}

class cloud_agent_impl_test : public ::testing::Test {
protected:
    cloud_agent_impl_test() { cloud.set_base_url(utf::to_wstring(QString::fromStdString(server.url()))); }

    // Sends `request` and waits for the agent's answer.
    std::string exchange(std::unique_ptr<ai::agent_request> request)
    {
        std::optional<std::string> answer;
        auto handle = backend.send_request(std::move(request), {}, L"instructions are not sent",
                                           [&](response_result&& r) { answer = describe(r); });
        EXPECT_FALSE(answer) << "called back inside the call";
        EXPECT_TRUE(support::wait_until([&] { return answer.has_value(); }));
        return answer.value_or("no answer");
    }

    std::string result(const std::string& call_id, const std::wstring& output)
    {
        return exchange(std::make_unique<ai::function_call_result_request>(call_id, output));
    }

    std::string message(const std::wstring& text) { return exchange(std::make_unique<ai::message_request>(text)); }

    // The item and access mode of the index-th tools request.
    json sent(std::size_t index) const { return json::parse(server.requests().at(index).body); }

    support::test_http_server server;
    async::event_queue queue{std::make_unique<ui::qt_event_queue_impl>()};
    net::http_client http{std::make_unique<net::qt_http_client_impl>()};
    net::http_cloud_client cloud{http, queue};
    cloud_agent_impl backend{cloud, std::wstring(L"chat-7")};
};

TEST_F(cloud_agent_impl_test, message_goes_to_the_chat_with_the_access_mode_of_its_sending)
{
    server.on("POST", tools_path, {200, R"({"type": "message", "content": ""})"});
    EXPECT_EQ(message(L"Hi"), "message ");
    backend.set_doc_access_mode(text::doc_access_mode::write);
    EXPECT_EQ(message(L"Again"), "message ");
    backend.set_doc_access_mode(text::doc_access_mode::read);
    EXPECT_EQ(message(L"Once more"), "message ");

    ASSERT_EQ(server.request_count(), 3u);
    EXPECT_EQ(server.requests()[0].target, tools_path);
    EXPECT_EQ(sent(0),
              (json{{"access_mode", "none"}, {"items", {{{"type", "message"}, {"role", "user"}, {"content", "Hi"}}}}}));
    EXPECT_EQ(sent(1)["access_mode"], "write");
    EXPECT_EQ(sent(2)["access_mode"], "read");
}

TEST_F(cloud_agent_impl_test, tool_result_carries_the_name_of_the_call_it_answers)
{
    server.on("POST", tools_path, tool_call("c1", "get_text"));
    server.on("POST", tools_path, tool_call("c2", "insert_text"));
    server.on("POST", tools_path, tool_call("c2", "delete_text"));
    server.on("POST", tools_path, {200, R"({"type": "message", "content": "done"})"});
    backend.set_doc_access_mode(text::doc_access_mode::write);

    EXPECT_EQ(message(L"Go"), R"(call c1 get_text {"n":1})");
    EXPECT_EQ(backend.pending_tool_call_count(), 1u);
    EXPECT_EQ(result("c1", L"ok"), R"(call c2 insert_text {"n":1})");
    // The service asks again under the same id: the later name wins.
    EXPECT_EQ(result("c-unknown", L"error: unknown tool"), R"(call c2 delete_text {"n":1})");
    // The access mode is the one in force when the result goes out.
    backend.set_doc_access_mode(text::doc_access_mode::read);
    EXPECT_EQ(result("c2", L"ok"), "message done");
    EXPECT_EQ(backend.pending_tool_call_count(), 0u);

    ASSERT_EQ(server.request_count(), 4u);
    const auto item = [&](std::size_t i) { return sent(i)["items"][0]; };
    EXPECT_EQ(item(1), (json{{"type", "tool_result"}, {"callId", "c1"}, {"toolName", "get_text"}, {"content", "ok"}}));
    EXPECT_EQ(item(2)["toolName"], "") << "a call id never reported goes out with no name";
    EXPECT_EQ(item(3),
              (json{{"type", "tool_result"}, {"callId", "c2"}, {"toolName", "delete_text"}, {"content", "ok"}}));
    EXPECT_EQ(sent(2)["access_mode"], "write");
    EXPECT_EQ(sent(3)["access_mode"], "read");
}

TEST_F(cloud_agent_impl_test, failed_result_leaves_no_pending_call)
{
    server.on("POST", tools_path, tool_call("c1", "get_text"));
    server.on("POST", tools_path, {200, R"({"type": "Message"})"});
    EXPECT_EQ(message(L"Go"), R"(call c1 get_text {"n":1})");
    EXPECT_EQ(result("c1", L"ok"), "error: unknown tools response type: Message");
    EXPECT_EQ(backend.pending_tool_call_count(), 0u);
}

// The agent tells a refusal of the service from a reply that never came by
// the status: it reaches the agent with the service's message and code.
TEST_F(cloud_agent_impl_test, a_refusal_reaches_the_agent_with_its_status)
{
    server.on(
        "POST", tools_path,
        {400, R"({"code": "PAIRING", "message": "No tool call found for function call output with call_id c1."})"});
    std::optional<response_result> answer;
    auto handle = backend.send_request(std::make_unique<ai::message_request>(L"Hi"), {}, L"",
                                       [&](response_result&& r) { answer = std::move(r); });
    ASSERT_TRUE(support::wait_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->value);
    EXPECT_EQ(answer->error, L"No tool call found for function call output with call_id c1.");
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->code, "PAIRING");
}

TEST_F(cloud_agent_impl_test, empty_or_foreign_requests_send_nothing_and_never_answer)
{
    struct other_request : ai::agent_request {};
    bool called = false;
    const auto completion = [&](response_result&&) { called = true; };
    auto empty = backend.send_request(nullptr, {}, L"", completion);
    auto foreign = backend.send_request(std::make_unique<other_request>(), {}, L"", completion);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(foreign);
    queue.post_action([] {});
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(cloud_agent_impl_test, text_action_is_the_ask_operation_unchanged)
{
    server.on("POST", tools_path, tool_call("c1", "get_text"));
    server.on("POST", "/api/ai/ask", {200, R"({"text": "Better text"})"});
    backend.set_doc_access_mode(text::doc_access_mode::write);
    EXPECT_EQ(message(L"Go"), R"(call c1 get_text {"n":1})");

    std::optional<async::async_result<std::wstring>> answer;
    auto handle = backend.text_action(L"Improve", L"text", [&](const auto& r) { answer = r; });
    ASSERT_TRUE(support::wait_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->value) << narrow(answer->error);
    EXPECT_EQ(*answer->value, L"Better text");
    EXPECT_EQ(json::parse(server.requests().back().body), (json{{"prompt", "Improve"}, {"text", "text"}}));
    EXPECT_EQ(backend.pending_tool_call_count(), 1u);

    // An error reaches the caller as the cloud client gives it.
    cloud.set_base_url(utf::to_wstring(QString::fromStdString(server.url("/down"))));
    server.on("POST", "/down/api/ai/ask", {503, ""});
    answer.reset();
    handle = backend.text_action(L"Improve", L"text", [&](const auto& r) { answer = r; });
    ASSERT_TRUE(support::wait_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->value);
    EXPECT_EQ(answer->error, net::server_error_message(net::http_response{503, {}, ""}));

    cloud.set_base_url(utf::to_wstring(QString::fromStdString(server.url())));
    EXPECT_EQ(result("c1", L"ok"), R"(call c1 get_text {"n":1})") << "the pending call and the mode survived";
    EXPECT_EQ(sent(server.request_count() - 1)["access_mode"], "write");
}

} // namespace
} // namespace quobit
