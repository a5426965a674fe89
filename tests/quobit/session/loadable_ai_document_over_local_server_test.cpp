// Loadable file documents against a scripted server on 127.0.0.1 that stands
// in for the cloud service and the OpenAI API: the HTTP cloud client, the
// OpenAI back-end, the Qt transport and the Qt event queue.

#include "quobit/ai/openai/openai_agent_impl.h"
#include "quobit/async/event_queue.h"
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/settings_owed_call_store.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/base_url_override.h"
#include "support/in_memory_settings_storage.h"
#include "support/log_capture.h"
#include "support/test_http_server.h"
#include "support/text_agent_views.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quobit::loadable_file_ai_text_document;
using support::scripted_response;
using events_type = std::vector<std::string>;

const std::wstring api_key = L"sk-proj-loadKey0123456789abcdef";
const std::wstring model = L"gpt-4.1-mini";

// Points both back-ends at one server, so a single request list shows the order of cloud and
// OpenAI calls. Documents report through signals that append to one event list, and the tests wait
// on its length before they look at the document. Requests pile up over a test's rows, so a row
// compares against a count taken before it opened its document.
class loadable_over_local_server_test : public ::testing::Test {
protected:
    // The members are built before this body runs, so the server already has its URL, and the text
    // file exists before a test can open it.
    loadable_over_local_server_test()
    {
        cloud.set_base_url(quobit::utf8_to_wide(server.url()));
        std::ofstream(path, std::ios::binary) << "Some text.\n";
    }

    // Passing no OpenAI settings selects the cloud chat. The slots are connected after
    // construction, which is in time because the load reports its outcome later, while the test
    // waits.
    std::unique_ptr<loadable_file_ai_text_document> open(bool openai_mode)
    {
        std::optional<quobit::openai_settings> openai;
        if (openai_mode)
            openai.emplace(client, api_key, model);
        auto doc = std::make_unique<loadable_file_ai_text_document>(path, L"", cloud, queue, settings, openai);
        // The scoped connections stay in the fixture rather than with the document, so they gather
        // over the rows of a test and are cut when the fixture goes.
        connections.emplace_back(doc->loaded.connect([this](quobit::document*) { events.push_back("loaded"); }));
        connections.emplace_back(doc->load_failed.connect(
            [this](const std::wstring& error) { events.push_back("failed " + quobit::wide_to_utf8(error)); }));
        connections.emplace_back(doc->chat_changed.connect([this] { events.push_back("chat changed"); }));
        return doc;
    }

    void store_chat_id(const std::string& chat_id)
    {
        // Seeding this way does not add to the storage's write count: the OpenAI mode test stores
        // an id here and still expects a count of zero at its end.
        settings.set_value(loadable_file_ai_text_document::file_chat_id_key(path), chat_id);
    }
    std::optional<std::string> stored_chat_id() const
    {
        return settings.value(loadable_file_ai_text_document::file_chat_id_key(path));
    }

    // Returns as soon as the count is reached, so it does not rule out further events; callers
    // compare the whole list or its size afterwards.
    bool wait_for_events(std::size_t count)
    {
        return support::wait_until([&] { return events.size() >= count; });
    }

    // Throws when the load has not finished or gave another kind of document, which fails the test
    // instead of dereferencing null. The reference belongs to the loaded document and must not
    // outlive it.
    static quobit::file_ai_text_document& loaded(const loadable_file_ai_text_document& doc)
    {
        auto* real = dynamic_cast<quobit::file_ai_text_document*>(doc.get_loaded_document());
        if (!real)
            throw std::runtime_error("not loaded");
        return *real;
    }

    // Paths of the requests so far, in arrival order.
    std::vector<std::string> request_paths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : server.requests())
            paths.push_back(request.method + " " + request.path);
        return paths;
    }

    // Sends a message through the loaded document's agent and returns the
    // body of the request that reached the OpenAI API.
    std::string message_body(loadable_file_ai_text_document& doc)
    {
        // Counted before sending, so the wait below cannot be satisfied by an earlier request. The
        // reply itself is ignored, which lets tests script a failing answer for it.
        const std::size_t before = server.request_count();
        auto handle = loaded(doc).get_text_agent().send_message(
            L"hello", [](const quobit::async::async_result<std::wstring>&) {});
        if (!support::wait_until([&] { return server.request_count() > before; }))
            return "(no request)";
        const auto request = server.requests().back();
        return request.path + " " + request.body;
    }

    QTemporaryDir dir;
    std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "notes.txt";
    // Declaration order matters from here on: the override needs the server's URL, and the cloud
    // client is built from the HTTP client and the queue. Destruction runs backwards, so the
    // connections are cut before the event list that their slots write to is gone.
    support::test_http_server server;
    support::base_url_override openai_url{server.url()};
    quobit::async::event_queue queue{std::make_unique<quobit::ui::qt_event_queue_impl>()};
    quobit::net::http_client client{std::make_unique<quobit::net::qt_http_client_impl>()};
    quobit::net::http_cloud_client cloud{client, queue};
    quobit::test::in_memory_settings_storage settings;
    events_type events;
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST_F(loadable_over_local_server_test, a_stored_chat_that_is_gone_is_replaced_by_a_new_one)
{
    // The service says that the chat is not there or not the user's: by the
    // status, or by its error code alone.
    struct row {
        // Serves as the stored id, as part of the log's URL and as the label of a failed check.
        const char* chat;
        scripted_response log;
        std::string warning;
    };
    // The warning comes from the error code when there is one, so the first row expects "Not
    // found" and not the body's own message. With an empty body the HTTP status is all there is to
    // report. The last two rows carry statuses that do not themselves mean a missing chat, and the
    // code decides.
    const row rows[] = {
        {"gone", {404, R"({"code": "NOT_FOUND", "message": "Chat not found"})"}, "Not found"},
        {"foreign", {403, R"({"code": "FORBIDDEN"})"}, "Forbidden"},
        {"bare", {404, ""}, "Server responded with HTTP error 404"},
        {"coded", {400, R"({"code": "NOT_FOUND"})"}, "Not found"},
        {"refused", {409, R"({"code": "FORBIDDEN"})"}, "Forbidden"},
    };
    // Scripted once for five rows: the last response given for a path goes on answering.
    server.on("POST", "/api/chat", {200, R"({"chat_id": "chat-new"})"});
    for (const row& r : rows) {
        events.clear();
        store_chat_id(r.chat);
        // What the gone chat owed goes with it.
        quobit::settings_owed_call_store(settings, r.chat).save({{{"call-1", L"get_text", L"error: lost"}, false}});
        const std::string log_path = std::string("/api/chat/") + r.chat + "/log";
        server.on("GET", log_path, r.log);
        // Made anew in each row, so the text compared at the end holds this row's warnings alone.
        support::log_capture log({"documents/loading"});
        const std::size_t before = server.request_count();

        auto doc = open(false);
        // The second event marks the end of the chat steps, after both the log request and the new
        // chat have been answered.
        ASSERT_TRUE(wait_for_events(2)) << r.chat;

        EXPECT_EQ(events, (events_type{"loaded", "chat changed"})) << r.chat;
        const std::vector<std::string> paths = request_paths();
        // Skips the requests of earlier rows. Each row makes two, so in the second row the slice
        // starts at index 2 and holds that row's GET and POST.
        EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end()),
                  (std::vector<std::string>{"GET " + log_path, "POST /api/chat"}))
            << r.chat;
        EXPECT_EQ(doc->get_chat_id(), "chat-new") << r.chat;
        EXPECT_EQ(stored_chat_id(), "chat-new") << r.chat;
        EXPECT_TRUE(quobit::settings_owed_call_store(settings, r.chat).load().empty()) << r.chat;
        EXPECT_NE(loaded(*doc).get_agent(), nullptr) << r.chat;
        EXPECT_EQ(loaded(*doc).get_text_document().get_text(), L"Some text.\n") << r.chat;
        // Compares the whole captured text, so a second warning would fail as well as a wrong one.
        EXPECT_EQ(log.text(),
                  std::string("warning|the document's AI assistant session ") + r.chat
                      + " is gone, starting a new one: " + r.warning + "\n")
            << r.chat;
    }
}

TEST_F(loadable_over_local_server_test, a_chat_log_that_fails_for_a_moment_keeps_the_stored_chat)
{
    // Unlike a chat that is gone, these failures say nothing about whether the chat still exists,
    // so its id must survive them and no replacement may be asked for.
    struct row {
        const char* what;
        // Without: the cloud service's port is closed.
        std::optional<scripted_response> log;
        std::string error;
    };
    const row rows[] = {
        {"service unavailable", scripted_response{503, R"({"code": "SERVICE_UNAVAILABLE"})"}, "Service unavailable"},
        {"too many requests", scripted_response{429, R"({"code": "TOO_MANY_REQUESTS"})"}, "Too many requests"},
        {"server error", scripted_response{500, "oops"}, "Server responded with HTTP error 500:\n\noops"},
        {"unreadable log", scripted_response{200, "not json"}, "malformed JSON"},
        {"no connection", std::nullopt, ""},
    };
    // Started and stopped just to obtain a port on which nothing listens any more.
    support::test_http_server closed;
    const std::string closed_url = closed.url();
    closed.stop();

    const scripted_response earlier_log{
        200, R"({"messages": [{"role": "user", "text": "earlier"}, {"role": "assistant", "text": "yes"}]})"};
    int n = 0;
    for (const row& r : rows) {
        events.clear();
        // A chat of each row's own: the failure answers the first request, the
        // log every later one.
        const std::string chat = "kept-" + std::to_string(n++);
        const std::string log_path = "/api/chat/" + chat + "/log";
        store_chat_id(chat);
        if (r.log)
            server.on("GET", log_path, *r.log);
        else
            cloud.set_base_url(quobit::utf8_to_wide(closed_url));
        // Must be scripted after the row's failure, since responses for a path are used in order.
        // In the row without a connection it is the sole response, because the first attempt never
        // reaches this server.
        server.on("GET", log_path, earlier_log);
        const std::size_t before = server.request_count();

        auto doc = open(false);
        ASSERT_TRUE(wait_for_events(2)) << r.what;
        // Switched back after the failed attempt has ended and before the second open, which needs
        // the working server; later rows rely on it too.
        cloud.set_base_url(quobit::utf8_to_wide(server.url()));

        // The text is there to edit; the chat waits for a later try.
        EXPECT_EQ(events, (events_type{"loaded", "chat changed"})) << r.what;
        EXPECT_EQ(loaded(*doc).get_text_document().get_text(), L"Some text.\n") << r.what;
        EXPECT_EQ(loaded(*doc).get_agent(), nullptr) << r.what;
        const std::string error = quobit::wide_to_utf8(loaded(*doc).get_agent_error());
        // Finding the text at position 0 makes this a prefix check, so details after the expected
        // words may vary. The row without a connection has an empty error, which leaves just the
        // common opening to match.
        EXPECT_EQ(error.rfind("Can't load AI assistant session: " + r.error, 0), 0u) << r.what << ": " << error;
        EXPECT_EQ(doc->get_chat_id(), chat) << r.what;
        EXPECT_EQ(stored_chat_id(), chat) << r.what;
        // One request for the log and none after it, or none at all when the port was closed; a
        // POST for a new chat would raise the count.
        EXPECT_EQ(server.request_count(), before + (r.log ? 1 : 0)) << r.what << ": no new chat";

        // Opened again once the service answers, the document gets its own chat back.
        doc.reset();
        // Cleared after the first document is destroyed, so the next wait counts the events of the
        // second one alone.
        events.clear();
        auto again = open(false);
        ASSERT_TRUE(wait_for_events(2)) << r.what;
        ASSERT_NE(loaded(*again).get_agent(), nullptr) << r.what;
        // One line for the user's message and one for the assistant's, which shows that the
        // earlier log was read rather than an empty chat begun.
        EXPECT_EQ(support::log_lines(loaded(*again).get_text_agent().get_log()).size(), 2u) << r.what;
        EXPECT_EQ(stored_chat_id(), chat) << r.what;
        EXPECT_EQ(request_paths().back(), "GET " + log_path) << r.what;
    }
}

TEST_F(loadable_over_local_server_test, failed_chat_steps_leave_the_text_without_an_agent)
{
    // The OpenAI back-end's own text for the refused conversation.
    server.on("POST", "/v1/conversations", {500, R"({"error": {"message": "upstream down"}})"});
    std::wstring openai_error;
    // Runs the same refused call directly to learn its error text, so the table below need not
    // repeat the back-end's wording. The scripted 500 stays in place and answers the document's
    // own attempt later.
    auto probe = quobit::ai::openai::openai_agent_impl::start_new_conversation(
        client, queue, api_key, model,
        [&](quobit::async::async_result<std::unique_ptr<quobit::ai::openai::openai_agent_impl>>&& result) {
            openai_error = result.error;
        });
    // Also guards the expectation: had the call succeeded, the error would stay empty and the test
    // would stop here.
    ASSERT_TRUE(support::wait_until([&] { return !openai_error.empty(); }));

    server.on("GET", "/api/chat/stale/log", {404, R"({"code": "NOT_FOUND"})"});
    server.on("POST", "/api/chat", {500, R"({"code": "INTERNAL_ERROR"})"});
    struct row {
        const char* what;
        std::optional<std::string> stored_chat;
        bool openai_mode;
        std::string message;
    };
    // In the first row two steps fail, the log with 404 and then the new chat with 500, and the
    // message shown is that of the log. The OpenAI row has a stored cloud id as well, to show that
    // a failed conversation leaves it alone.
    const row rows[] = {
        {"chat log, then its replacement", "stale", false, "Can't load AI assistant session: Not found"},
        {"new chat", std::nullopt, false, "Can't create AI assistant session: Internal server error"},
        {"OpenAI conversation", "stale", true,
         "Can't create AI assistant session: " + quobit::wide_to_utf8(openai_error)},
    };
    for (const row& r : rows) {
        events.clear();
        settings.clear();
        if (r.stored_chat)
            store_chat_id(*r.stored_chat);
        auto doc = open(r.openai_mode);
        ASSERT_TRUE(wait_for_events(2)) << r.what;
        EXPECT_EQ(events, (events_type{"loaded", "chat changed"})) << r.what;
        // A failed chat is not a failed load: it shows up as the agent's error, while the
        // document's own load error stays empty.
        EXPECT_EQ(doc->get_load_error(), L"") << r.what;
        EXPECT_EQ(loaded(*doc).get_text_document().get_text(), L"Some text.\n") << r.what;
        EXPECT_EQ(loaded(*doc).get_agent(), nullptr) << r.what;
        EXPECT_EQ(quobit::wide_to_utf8(loaded(*doc).get_agent_error()), r.message) << r.what;
        EXPECT_FALSE(doc->is_chat_pending()) << r.what;
        // The stale id is still stored, since no new chat came to take its place.
        EXPECT_EQ(stored_chat_id(), r.stored_chat) << r.what;
    }
}

TEST_F(loadable_over_local_server_test, a_chat_that_could_not_be_made_is_made_on_the_next_try)
{
    // Two answers for each creating call, used in order: the load gets the failure and the retry
    // the success. The two modes use different paths, so neither uses up the other's answers.
    server.on("POST", "/api/chat", {500, R"({"code": "INTERNAL_ERROR"})"});
    server.on("POST", "/api/chat", {200, R"({"chat_id": "chat-late"})"});
    server.on("POST", "/v1/conversations", {401, R"({"error": {"message": "Incorrect API key provided"}})"});
    server.on("POST", "/v1/conversations", {200, R"({"id": "conv_late"})"});
    server.on("POST", "/v1/responses", {500, "{}"});
    for (const bool openai_mode : {false, true}) {
        events.clear();
        settings.clear();
        auto doc = open(openai_mode);
        ASSERT_TRUE(wait_for_events(2)) << openai_mode;
        ASSERT_EQ(loaded(*doc).get_agent(), nullptr) << openai_mode;
        EXPECT_FALSE(loaded(*doc).get_agent_error().empty()) << openai_mode;

        // While the new attempt runs the document has no agent and no error to show.
        doc->retry_chat();
        // Checked without waiting, so the retry must announce its start before it returns. The
        // fourth event then comes from its end.
        EXPECT_EQ(events, (events_type{"loaded", "chat changed", "chat changed"})) << openai_mode;
        EXPECT_TRUE(doc->is_chat_pending()) << openai_mode;
        // Ignored because an attempt is running. An announcement of its own would make five events
        // instead of four.
        doc->retry_chat();
        ASSERT_TRUE(wait_for_events(4)) << openai_mode;
        EXPECT_EQ(events.size(), 4u) << openai_mode << ": one attempt at a time";
        EXPECT_FALSE(doc->is_chat_pending()) << openai_mode;
        ASSERT_NE(loaded(*doc).get_agent(), nullptr) << openai_mode;
        EXPECT_EQ(loaded(*doc).get_agent_error(), L"") << openai_mode;
        EXPECT_EQ(loaded(*doc).get_text_agent().get_doc_access_mode(), quobit::text::doc_access_mode::read);
        // Just the OpenAI conversation is tested by sending a message; its id is never stored, so
        // the request body is where it can be seen. The cloud chat's id can be read from the
        // document and the settings.
        if (openai_mode) {
            EXPECT_NE(message_body(*doc).find(R"("conversation": "conv_late")"), std::string::npos);
            EXPECT_EQ(stored_chat_id(), std::nullopt);
        } else {
            EXPECT_EQ(doc->get_chat_id(), "chat-late");
            EXPECT_EQ(stored_chat_id(), "chat-late");
        }
        // A document that has its chat tries nothing more.
        const std::size_t requests = server.request_count();
        doc->retry_chat();
        EXPECT_EQ(events.size(), 4u) << openai_mode;
        EXPECT_EQ(server.request_count(), requests) << openai_mode;
    }
}

TEST_F(loadable_over_local_server_test, openai_mode_loads_and_resets_without_touching_the_cloud_chat)
{
    store_chat_id("cloud-chat");
    // The first conversation answers the load and the second the reset, so the id in a later
    // message tells which of them the agent is using.
    server.on("POST", "/v1/conversations", {200, R"({"id": "conv_load"})"});
    server.on("POST", "/v1/conversations", {200, R"({"id": "conv_reset"})"});
    server.on("POST", "/v1/responses", {500, "{}"});

    auto doc = open(true);
    ASSERT_TRUE(wait_for_events(2));
    EXPECT_EQ(events, (events_type{"loaded", "chat changed"}));
    // The stored cloud id is ignored: its log is not requested.
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"POST /v1/conversations"}));
    EXPECT_EQ(loaded(*doc).get_text_agent().get_doc_access_mode(), quobit::text::doc_access_mode::read);
    // Sent before the reset, so that the old agent has a message behind it and the empty log and
    // history checked later mean something.
    EXPECT_NE(message_body(*doc).find(R"("conversation": "conv_load")"), std::string::npos);

    quobit::text::text_agent* old_agent = &loaded(*doc).get_text_agent();
    // Makes the chat pending at once but announces nothing until the new agent is there, unlike a
    // retry after a failure, which also announces its start. The third event therefore marks the
    // end of the reset.
    doc->reset_chat();
    EXPECT_TRUE(doc->is_chat_pending());
    ASSERT_TRUE(wait_for_events(3));
    EXPECT_EQ(events, (events_type{"loaded", "chat changed", "chat changed"}));
    EXPECT_FALSE(doc->is_chat_pending());
    quobit::text::text_agent& agent = loaded(*doc).get_text_agent();
    EXPECT_NE(&agent, old_agent);
    EXPECT_EQ(agent.get_doc_access_mode(), quobit::text::doc_access_mode::read);
    EXPECT_TRUE(support::log_lines(agent.get_log()).empty());
    EXPECT_TRUE(loaded(*doc).get_chat_history().empty());
    EXPECT_NE(message_body(*doc).find(R"("conversation": "conv_reset")"), std::string::npos);

    EXPECT_EQ(request_paths(),
              (std::vector<std::string>{"POST /v1/conversations", "POST /v1/responses", "POST /v1/conversations",
                                        "POST /v1/responses"}));
    EXPECT_EQ(doc->get_chat_id(), "cloud-chat");
    EXPECT_EQ(stored_chat_id(), "cloud-chat");
    // Neither the load nor the reset saved anything, so the cloud chat is still there for a later
    // open without OpenAI settings.
    EXPECT_EQ(settings.write_count(), 0u);
}

TEST_F(loadable_over_local_server_test, destroyed_while_a_request_is_in_flight_nothing_runs_afterwards)
{
    // The delays keep each answer back long enough for the document to be destroyed after its
    // request has arrived and before the reply does.
    scripted_response slow_conversation{200, R"({"id": "conv_slow"})"};
    slow_conversation.delay = 300ms;
    scripted_response slow_log{200, R"({"messages": []})"};
    slow_log.delay = 300ms;
    scripted_response slow_chat{200, R"({"chat_id": "chat-slow"})"};
    slow_chat.delay = 300ms;
    server.on("POST", "/v1/conversations", slow_conversation);
    server.on("GET", "/api/chat/kept/log", slow_log);
    server.on("POST", "/api/chat", slow_chat);

    struct row {
        const char* what;
        std::optional<std::string> stored_chat;
        bool openai_mode;
        // Reset once loaded, and destroy while the reset's request is in flight.
        bool reset;
    };
    const row rows[] = {
        {"OpenAI conversation", std::nullopt, true, false},
        {"chat log", "kept", false, false},
        {"new chat", std::nullopt, false, false},
        {"OpenAI reset", std::nullopt, true, true},
        {"cloud reset", "kept", false, true},
    };
    for (const row& r : rows) {
        events.clear();
        settings.clear();
        if (r.stored_chat)
            store_chat_id(*r.stored_chat);
        auto doc = open(r.openai_mode);
        // The load has to finish first, so that the request waited for below is the reset's own
        // and not the load's.
        if (r.reset) {
            ASSERT_TRUE(wait_for_events(2)) << r.what;
            doc->reset_chat();
        }
        const std::size_t requests = server.request_count();
        ASSERT_TRUE(support::wait_until([&] { return server.request_count() > requests; })) << r.what;
        // Taken while the request is unanswered. What the load stored is already counted, so a
        // later rise could come only from a completion that ran after the document was gone.
        const std::size_t written = settings.write_count();
        doc.reset();
        // Every request has been answered or dropped, and its completion is gone.
        ASSERT_TRUE(support::wait_until([&] { return client.live_request_count() == 0; })) << r.what;
        // Delivers what is still queued for this thread, giving a leftover completion its chance
        // to run before the checks.
        QCoreApplication::sendPostedEvents();
        // The text was there before the chat was asked for.
        EXPECT_EQ(events, (r.reset ? events_type{"loaded", "chat changed"} : events_type{"loaded"})) << r.what;
        EXPECT_EQ(settings.write_count(), written) << r.what;
    }
}

} // namespace
