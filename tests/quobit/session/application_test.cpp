// The core application object driven as the desktop program drives it, through
// the test application: whole sessions over the in-process fake cloud and over
// a scripted local server, the question before a sign-out, the caches that
// must not outlive a user, and the seeding of the built-in text actions.

#include "quobit/session/application.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/file_ai_text_document.h"
#include "support/ai_text_parts.h"
#include "support/fake_agent_impl.h"
#include "support/test_application.h"
#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quobit {
namespace {

using namespace std::chrono_literals;
using support::recorded_box;
using support::scripted_response;
using support::test_application;

std::string text_of(const std::vector<std::byte>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Runs what is due and waits for live HTTP requests, until nothing is left
// but delayed actions (an autosave waiting for its time).
void settle(test_application& app)
{
    // Both counts must be zero in the same pass, because an action may start a request and an
    // answer may queue an action. When the pumping gives up, the assertion returns only from this
    // helper, so the calling test goes on after the recorded failure.
    ASSERT_TRUE(app.pump_until([&] { return app.queue().run_pending() == 0 && app.live_request_count() == 0; }));
}

// The document that the manager shows once loading has finished.
ai_text_document* wait_for_loaded_document(test_application& app)
{
    // The cast gives null while nothing is loaded and also for a document of another type, so
    // either keeps the pumping going. If it gives up, null is returned beside a recorded failure,
    // which is why callers assert on the pointer before using it.
    ai_text_document* doc = nullptr;
    EXPECT_TRUE(app.pump_until([&] {
        doc = dynamic_cast<ai_text_document*>(app.get_document_manager()->get_selected_loaded_document());
        return doc != nullptr;
    }));
    return doc;
}

// Sends one message and pumps until its callback has run. A failure becomes text beginning with
// "error: ", so a test that compares the answer also prints the reason. The handle is declared
// after the answer that its callback writes to, and is therefore destroyed before it.
std::optional<std::wstring> send_chat(test_application& app, ai_text_document& doc, const std::wstring& message)
{
    std::optional<std::wstring> answer;
    auto handle = doc.get_text_agent().send_message(message, [&](const async::async_result<std::wstring>& result) {
        answer = result.value ? *result.value : L"error: " + result.error;
    });
    EXPECT_TRUE(app.pump_until([&] { return answer.has_value(); }));
    return answer;
}

// What must hold after a sign-out, whatever the session did: the sign-in window
// is the one window left, no object of the session exists, nothing of the
// account is remembered and the user's caches are gone.
void expect_signed_out(test_application& app)
{
    EXPECT_EQ(app.windows.open_kinds(), std::vector<std::string>{"login"});
    EXPECT_EQ(app.windows.alive_count(), 1u);
    EXPECT_EQ(app.get_document_manager(), nullptr);
    EXPECT_EQ(app.get_cloud_document_list(), nullptr);
    EXPECT_EQ(app.get_text_action_list(), nullptr);
    EXPECT_EQ(app.settings.value("user").value_or(""), "");
    EXPECT_EQ(app.settings.value("api_key").value_or(""), "");
    EXPECT_TRUE(app.store.entries.empty());
    for (const std::string& key : app.settings.keys()) {
        // Searching backwards from position 0 can match only at the start of the key:
        // "document_list/size" gives 0 and fails here, while a key without the prefix gives npos
        // and passes.
        EXPECT_NE(key.rfind("document_list/", 0), 0u) << key;
        EXPECT_NE(key.rfind("text_actions/", 0), 0u) << key;
    }
    EXPECT_EQ(app.user_email, L"");
}

class application_over_fake_cloud_test : public ::testing::Test {
protected:
    void start_signed_in()
    {
        app.start();
        settle(app);
        ASSERT_NE(app.get_document_manager(), nullptr);
        ASSERT_EQ(app.get_cloud_document_list()->get_items().size(), 3u);
    }

    // Dereferences the pointer unchecked, so it may be called only during a session. The test of a
    // refused sign-out asserts on the pointer first.
    multi_document_manager& manager() { return *app.get_multi_document_manager(); }

    ai_text_document* open_first_cloud_document()
    {
        manager().open_cloud_document(app.get_cloud_document_list()->get_items().front().get());
        return wait_for_loaded_document(app);
    }

    // Asks the service and not the open document, so it shows what a save delivered, and it still
    // works after a sign-out. A failed load gives "error" and a load without an answer gives an
    // empty string; neither begins with the text that the tests look for.
    std::string stored_content(int id)
    {
        std::optional<std::string> content;
        auto handle =
            app.get_cloud_client().load_document(id, [&](const async::async_result<std::vector<std::byte>>& r) {
                content = r.value ? text_of(*r.value) : "error";
            });
        EXPECT_TRUE(app.pump_until([&] { return content.has_value(); }));
        return content.value_or("");
    }

    // Answers the agents of local documents; outlives them.
    support::fake_agent_script script;
    // Members are destroyed in reverse order of declaration, so the application goes first, with
    // the documents and agents in it. With the two members swapped, agents could refer to a dead
    // script during teardown.
    test_application app;
};

TEST_F(application_over_fake_cloud_test, a_whole_session_from_start_to_sign_out)
{
    start_signed_in();
    EXPECT_EQ(app.windows.kinds(), std::vector<std::string>{"loading"});
    EXPECT_TRUE(app.boxes.empty());
    EXPECT_EQ(app.complete_start_count, 1);
    EXPECT_EQ(app.get_text_action_list()->get_actions().size(), 3u);

    ai_text_document* doc = open_first_cloud_document();
    ASSERT_NE(doc, nullptr);
    support::type_text(doc->get_text_document(), L"Hi ");
    EXPECT_TRUE(doc->is_modified());
    // Settling alone would leave the autosave waiting, since it runs only what is due. Moving the
    // queue's clock ten seconds on makes the save due with no real waiting; the settle that
    // follows runs it and waits for its request.
    app.queue().advance(10000ms);
    settle(app);
    EXPECT_FALSE(doc->is_modified());
    EXPECT_EQ(stored_content(1).rfind("Hi Welcome to Pelkora!", 0), 0u);

    EXPECT_EQ(send_chat(app, *doc, L"What is this?"), L"This is a fake tools response.");
    // What the account's chats owe the service goes with the account.
    app.settings.set_value("ai_chats/chat-1/owed_calls/size", "1");
    app.settings.set_value("ai_chats/chat-1/owed_calls/0/call_id", "call-1");

    app.logout();
    settle(app);
    EXPECT_EQ(app.logout_answers, std::vector<bool>{true});
    expect_signed_out(app);
    EXPECT_FALSE(app.settings.contains("ai_chats/chat-1/owed_calls/size"));
    EXPECT_TRUE(app.document_ui.errors().empty());
}

TEST_F(application_over_fake_cloud_test, a_refused_sign_out_leaves_everything_as_it_was)
{
    start_signed_in();
    manager().new_document([&](const std::wstring& name) {
        auto parts = support::make_ai_text_parts(L"draft", script, app);
        return std::make_unique<file_ai_text_document>(std::filesystem::path(), name, app, std::move(parts.text),
                                                       std::move(parts.agent),
                                                       std::vector<net::cloud_client::chat_message>{});
    });
    auto* draft = dynamic_cast<ai_text_document*>(manager().get_selected_document());
    ASSERT_NE(draft, nullptr);
    support::type_text(draft->get_text_document(), L"x");
    const std::size_t windows_before = app.windows.records().size();
    // The answer has to be in place before logout(), which asks about the modified draft. A cancel
    // refuses the whole sign-out, so the cached lists stay along with the session.
    app.document_ui.save_all_answer = close_action::cancel;

    app.logout();
    settle(app);
    EXPECT_EQ(app.logout_answers, std::vector<bool>{false});
    EXPECT_EQ(app.windows.records().size(), windows_before); // no sign-out window, so no request
    ASSERT_NE(app.get_multi_document_manager(), nullptr);
    EXPECT_EQ(manager().get_documents().size(), 1u);
    EXPECT_TRUE(draft->is_modified());
    EXPECT_NE(app.get_text_action_list(), nullptr);
    EXPECT_TRUE(app.settings.contains("document_list/size"));
    EXPECT_TRUE(app.settings.contains("text_actions/size"));
}

TEST_F(application_over_fake_cloud_test, a_modified_cloud_document_is_uploaded_before_the_sign_out)
{
    start_signed_in();
    ai_text_document* doc = open_first_cloud_document();
    ASSERT_NE(doc, nullptr);
    support::type_text(doc->get_text_document(), L"Bye ");

    app.logout(); // well before the autosave's time
    settle(app);
    EXPECT_EQ(app.logout_answers, std::vector<bool>{true});
    expect_signed_out(app);
    // The clock was never advanced, so the autosave cannot have delivered this text: it came from
    // the save that the sign-out makes first. By now the document is gone, and the text is read
    // from the service.
    EXPECT_EQ(stored_content(1).rfind("Bye Welcome to Pelkora!", 0), 0u);
}

// The first session has to fill both caches, which is checked before the sign-out; otherwise
// finding them empty for the second user would prove nothing. The vectors hold one count for each
// session, so {0, 0} covers both starts.
TEST_F(application_over_fake_cloud_test, the_next_user_sees_none_of_the_previous_users_cached_documents_or_actions)
{
    start_signed_in();
    EXPECT_TRUE(app.settings.contains("document_list/size"));
    EXPECT_TRUE(app.settings.contains("text_actions/size"));
    app.logout();
    settle(app);
    expect_signed_out(app);

    app.windows.open_login()->login_requested(L"bob@example.com", L"pw");
    settle(app);
    ASSERT_NE(app.get_document_manager(), nullptr);
    // Both sessions started from empty caches; the second one's lists come from
    // the service only.
    EXPECT_EQ(app.cached_actions_at_login, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(app.cached_documents_at_start, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(app.get_cloud_document_list()->get_items().size(), 3u);
    EXPECT_EQ(app.complete_start_count, 2);
}

// Nothing is settled once the document is open, so the body ends with an autosave, a chat request
// and a sign-out all unfinished. The local handle is destroyed first and the fixture's application
// after it. The chat callback must not run at any point of this.
TEST_F(application_over_fake_cloud_test, destroyed_in_the_middle_of_a_session)
{
    start_signed_in();
    ai_text_document* doc = open_first_cloud_document();
    ASSERT_NE(doc, nullptr);
    support::type_text(doc->get_text_document(), L"x"); // an autosave waits
    auto handle = doc->get_text_agent().send_message(L"Hello", [](const async::async_result<std::wstring>&) {
        ADD_FAILURE() << "answered after the application was gone";
    });
    app.logout(); // the save before the sign-out is queued
}

TEST_F(application_over_fake_cloud_test, openai_settings_only_in_openai_mode)
{
    EXPECT_FALSE(app.get_openai_settings());
    app.config.set_use_openai(true);
    app.config.set_openai_key(L"sk-test");
    app.config.set_openai_model(L"gpt-test");
    const std::optional<openai_settings> settings = app.get_openai_settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->get_key(), L"sk-test");
    EXPECT_EQ(settings->get_model(), L"gpt-test");
    // The cast converts the application to its http_client base, so that the addresses compared
    // are of the same type. They are equal only if the settings refer to this very application as
    // their client.
    EXPECT_EQ(&settings->get_client(), static_cast<net::http_client*>(&app));
}

// ---------------------------------------------------------------------------
// Over a local server

const char* const me_ann =
    R"({"user": {"id": 1, "email": "ann@example.com", "name": "Ann", "provider": "local", "role": "user"}})";
const char* const one_action = R"([{"id": 7, "name": "Tidy", "prompt": "Tidy up.", "orderIndex": 0}])";
const char* const three_actions = R"([{"id": 1, "name": "Fix spelling", "prompt": "Fix the spelling of the text."},
    {"id": 2, "name": "Shorten", "prompt": "Make the text shorter."},
    {"id": 3, "name": "Translate", "prompt": "Translate the text into English."}])";
const scripted_response unavailable{503, R"({"code": "SERVICE_UNAVAILABLE"})"};

TEST(application_over_local_server_test, a_whole_session_with_the_stored_key_on_every_request)
{
    support::test_http_server server;
    // The answers of one route are used in the order given here. The start, with no key stored,
    // asks first and gets 401, which leads to the login window; the request after the sign-in gets
    // the second answer, with the user.
    server.on("GET", "/api/me", {401, "{}"});
    server.on("GET", "/api/me", {200, me_ann});
    server.on("POST", "/api/auth/login", {200, R"({"userKey": "k-ann"})"});
    server.on("GET", "/api/actions", {200, one_action});
    server.on("GET", "/api/documents", {200, R"([{"id": 1, "name": "Notes", "contentType": "text/plain", "sizeBytes": 5,
                         "updatedAt": 1735689600, "associatedChatSessionId": "chat-1"}])"});
    server.on("GET", "/api/documents/1/content", scripted_response(200, "Hello"));
    server.on("GET", "/api/chat/chat-1/log", {200, R"({"messages": []})"});
    server.on("PUT", "/api/documents/1",
              {200, R"({"id": 1, "name": "Notes", "contentType": "text/plain", "sizeBytes": 8,
                        "updatedAt": 1735689700, "associatedChatSessionId": "chat-1"})"});
    server.on("POST", "/api/chat/chat-1/message/tools", {200, R"({"type": "message", "content": "Noted."})"});
    server.on("POST", "/api/auth/logout", {200, "{}"});
    server.on("GET", "/api/documents/1/content", scripted_response(200, "Hello"));
    {
        // The inner block destroys the application before the requests are examined, so whatever
        // it sends during teardown is part of the record that the loop below goes through.
        test_application app(server.url());
        app.start();
        settle(app);
        ASSERT_NE(app.windows.open_login(), nullptr);
        app.windows.open_login()->login_requested(L"ann@example.com", L"pw");
        settle(app);
        ASSERT_NE(app.get_document_manager(), nullptr);
        EXPECT_EQ(app.store.entries.at(L"ann@example.com"), L"k-ann");
        ASSERT_EQ(app.get_cloud_document_list()->get_items().size(), 1u);

        app.get_document_manager()->open_cloud_document(app.get_cloud_document_list()->get_items().front().get());
        ai_text_document* doc = wait_for_loaded_document(app);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->get_text_document().get_text(), L"Hello");
        support::type_text(doc->get_text_document(), L"Hi, ");
        app.queue().advance(10000ms);
        settle(app);
        EXPECT_FALSE(doc->is_modified());
        EXPECT_EQ(send_chat(app, *doc, L"Anything?"), L"Noted.");

        app.logout();
        settle(app);
        expect_signed_out(app);
        EXPECT_TRUE(app.boxes.empty());
        EXPECT_TRUE(app.document_ui.errors().empty());
    }

    // Everything after the sign-in carried the stored login and key; the
    // sign-in itself carried none.
    bool signed_in = false;
    std::vector<std::string> after_sign_in;
    for (const auto& request : server.requests()) {
        if (request.path == "/api/auth/login") {
            EXPECT_FALSE(request.has_header("X-User-Key"));
            signed_in = true;
            continue;
        }
        if (!signed_in)
            continue;
        after_sign_in.push_back(request.method + " " + request.path);
        EXPECT_EQ(request.header("X-User-Login"), "ann@example.com") << request.path;
        EXPECT_EQ(request.header("X-User-Key"), "k-ann") << request.path;
    }
    // The document's chat and its text go each their own way once the text
    // is in: the chat log and the text's save run side by side, in either
    // order. Each chain keeps its own order, and nothing is sent twice.
    const std::vector<std::string> chat_chain = {"GET /api/me",
                                                 "GET /api/actions",
                                                 "GET /api/documents",
                                                 "GET /api/documents/1/content",
                                                 "GET /api/chat/chat-1/log",
                                                 "POST /api/chat/chat-1/message/tools",
                                                 "POST /api/auth/logout"};
    // Both chains hold the requests up to the document's content and the sign-out at the end. So
    // the save and the chat message must each come before the logout, while the save and the chat
    // log have no order between them.
    const std::vector<std::string> text_chain = {"GET /api/me",          "GET /api/actions",
                                                 "GET /api/documents",   "GET /api/documents/1/content",
                                                 "PUT /api/documents/1", "POST /api/auth/logout"};
    // Sorting drops the order but keeps the number: the seven requests of the chat chain and the
    // one PUT make eight, so a missing, extra or repeated request fails this comparison.
    std::vector<std::string> sent = after_sign_in;
    std::vector<std::string> expected = chat_chain;
    expected.push_back("PUT /api/documents/1");
    std::sort(sent.begin(), sent.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    // The order is checked for one chain at a time, after dropping the requests that are not in
    // it. If the PUT arrives before the chat log, the chat chain's filter removes it and still
    // finds its seven in order; the text chain's filter removes the log and the message and finds
    // its six.
    for (const std::vector<std::string>* chain : {&chat_chain, &text_chain}) {
        std::vector<std::string> in_chain;
        std::copy_if(after_sign_in.begin(), after_sign_in.end(), std::back_inserter(in_chain),
                     [&](const std::string& request) {
                         return std::find(chain->begin(), chain->end(), request) != chain->end();
                     });
        EXPECT_EQ(in_chain, *chain);
    }
}

TEST(application_over_local_server_test, the_built_in_actions_are_saved_only_to_a_service_known_to_hold_none)
{
    struct row {
        const char* label;
        scripted_response listed;
        bool cache_holds_one;
        scripted_response saved;
        bool batch_sent;
        std::size_t actions_at_start;
    };
    // Only a listing that succeeded and came back empty lets the batch go out. After a failed
    // listing the service may hold actions that the start did not see, so nothing is sent and the
    // count is what the cache had, 1 or 0. When the save itself fails the count is 0, not 3: the
    // built-in actions appear only once the service has taken them.
    const std::vector<row> rows = {
        {"the service holds none", {200, "[]"}, false, {200, three_actions}, true, 3},
        {"the service holds some", {200, one_action}, false, {200, three_actions}, false, 1},
        {"listing fails with a cached action", unavailable, true, {200, three_actions}, false, 1},
        {"listing fails with an empty cache", unavailable, false, {200, three_actions}, false, 0},
        {"the save fails", {200, "[]"}, false, unavailable, true, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        support::test_http_server server;
        server.on("GET", "/api/me", {200, me_ann});
        server.on("GET", "/api/actions", r.listed);
        server.on("PUT", "/api/actions/batch", r.saved);
        test_application app(server.url());
        // The user and the key are placed as if left by an earlier sign-in, so the start needs no
        // login window and the server no login route.
        app.settings.write("user", std::string("ann@example.com"));
        app.store.entries[L"ann@example.com"] = L"k1";
        if (r.cache_holds_one) {
            app.settings.write("text_actions/size", std::string("1"));
            app.settings.write("text_actions/0/id", std::string("7"));
            app.settings.write("text_actions/0/name", std::string("Tidy"));
            app.settings.write("text_actions/0/prompt", std::string("Tidy up."));
        }
        app.start();
        // Waits for the start to complete and no longer. With settle in its place, a batch sent
        // only after the start would be counted too, and the check that the start waits for the
        // save would be lost.
        ASSERT_TRUE(app.pump_until([&] { return app.complete_start_count == 1; }));
        const std::size_t batches_at_start = [&] {
            std::size_t n = 0;
            for (const auto& request : server.requests())
                n += request.path == "/api/actions/batch";
            return n;
        }();
        // The start waits for the save's answer.
        EXPECT_EQ(batches_at_start, r.batch_sent ? 1u : 0u);
        EXPECT_EQ(app.get_text_action_list()->get_actions().size(), r.actions_at_start);
        settle(app);
        EXPECT_EQ(app.complete_start_count, 1);
    }
}

} // namespace
} // namespace quobit
