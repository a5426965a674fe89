// The desktop program over the HTTP cloud client against a local stand-in of
// the cloud chat that applies the service's pairing rule: each call of the
// model gets exactly one output, and new input is taken only once every call
// has one. A turn that leaves a call without an output must not lock the
// chat: not once the document's tab has closed and the document is opened
// again, not after the program has started anew, and not when the reply that
// made the call never arrived.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_document.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/agent_response.h"
#include "quobit/text/text_agent.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "support/build_tree_paths.h"
#include "support/call_pairing.h"
#include "support/pairing_chat.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QDir>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using support::scripted_response;

const std::string user_reply =
    R"({"user": {"id": 1, "email": "demo@example.com", "name": "Demo", "provider": "local", "role": "user",
        "emailVerified": true}})";

class owed_outputs_test : public support::desktop_app_test {
protected:
    owed_outputs_test()
    {
        server.on("GET", "/api/me", {200, user_reply});
        server.on("GET", "/api/actions", {200, R"([{"id": 1, "name": "Fix", "prompt": "Fix it", "orderIndex": 0,
            "data": null}])"});
        server.on("GET", "/api/documents", {200, "[]"});
        // Every new chat is a chat of its own.
        server.answer("POST", "/api/chat", [this](const support::recorded_request&) {
            return scripted_response{200, R"({"id": "chat-)" + std::to_string(++chats_made) + R"("})"};
        });
        path = write_file("notes.txt", "Some notes.\n");
    }

    // The program over the HTTP cloud client at the local server, signed in.
    [[nodiscard]] bool start()
    {
        make_app();
        app->config().set_fake_cloud(false);
        app->config().set_server_url(utf::to_wstring(QString::fromStdString(server.url())));
        return wait_for_window();
    }

    // Opens the file and waits for its chat; the chat's log is empty.
    [[nodiscard]] bool open_notes()
    {
        if (!open_file(path) || !wait_for_chat())
            return false;
        for (int i = 1; i <= chats_made; ++i)
            server.on("GET", "/api/chat/chat-" + std::to_string(i) + "/log", {200, "[]"});
        return true;
    }

    std::string stored_chat_id() const
    {
        return app->get_settings_storage().get<std::string>(
            quobit::loadable_file_ai_text_document::file_chat_id_key(utf::to_path(path)), "");
    }

    quobit::text::text_agent* agent() const
    {
        auto* ai = manager() ? dynamic_cast<quobit::ai_document*>(manager()->get_selected_loaded_document()) : nullptr;
        return ai ? ai->get_agent() : nullptr;
    }

    // Sends `text` through the chat input; with `wait`, until the turn ends.
    [[nodiscard]] bool send(const QString& text, bool wait = true)
    {
        quobit::ui::chat_input_widget* input = chat() ? chat()->get_input_widget() : nullptr;
        if (!input || !agent())
            return false;
        input->get_editor()->setPlainText(text);
        input->get_toolbar()->trigger_send();
        return !wait || support::wait_until([&] { return agent() && !agent()->is_busy(); });
    }

    // The agent's last reply in the chat log; empty when the last entry is none.
    std::wstring last_reply() const
    {
        const auto& entries = agent()->get_log().messages();
        const auto* reply =
            entries.empty() ? nullptr : dynamic_cast<const quobit::text::agent_response*>(entries.back().get());
        return reply ? reply->text : std::wstring();
    }

    void close_notes()
    {
        auto* documents = find_widget<quobit::ui::document_list_widget>();
        ASSERT_NE(documents, nullptr);
        emit documents->get_tab_bar()->tab_close_requested(documents->get_tab_bar()->current_index());
        ASSERT_TRUE(support::wait_until([&] { return !title().startsWith("notes.txt - "); }));
    }

    std::size_t boxes_titled(const QString& title) const
    {
        std::size_t count = 0;
        for (const auto& box : theme->boxes)
            count += box.title == title;
        return count;
    }

    support::test_http_server server;
    std::atomic<int> chats_made{0};
    QString path;
};

TEST_F(owed_outputs_test, a_call_left_without_an_output_keeps_no_chat_locked)
{
    const int cap = quobit::ai::agent::max_tool_calls_per_turn;
    ASSERT_TRUE(start());
    ASSERT_TRUE(wait_for_chat());
    ASSERT_TRUE(open_notes());
    const std::string chat_id = stored_chat_id();
    ASSERT_FALSE(chat_id.empty());
    support::pairing_chat service(server, chat_id);

    // A turn stopped at the cap of tool calls: told as stopped, the message stays sent.
    service.plan_tool_calls("first_", cap + 1);
    ASSERT_TRUE(send("Read it again and again"));
    EXPECT_EQ(boxes_titled("Chat"), 1u);
    EXPECT_EQ(chat()->get_input_widget()->get_editor()->toPlainText(), "");
    QDir().mkpath(support::screenshot_dir());
    EXPECT_TRUE(window()->grab().save(support::screenshot_dir() + "/stopped_turn_chat.png"));

    // The tab closes with the call owed; the document opened again answers it.
    close_notes();
    ASSERT_TRUE(open_notes());
    ASSERT_TRUE(send("Hello"));
    EXPECT_EQ(last_reply(), L"Done.");

    // Owed again when the program ends: the next run answers it.
    service.plan_tool_calls("second_", cap + 1);
    ASSERT_TRUE(send("Read it once more, and more"));
    EXPECT_EQ(boxes_titled("Chat"), 2u);
    ASSERT_TRUE(start());
    ASSERT_TRUE(open_notes());
    EXPECT_EQ(stored_chat_id(), chat_id);
    ASSERT_TRUE(send("Hello after the restart"));
    EXPECT_EQ(last_reply(), L"Done.");

    // The tab closes while a request is out, and its reply, which made a
    // call, never arrives: the service's refusal names the call, which the
    // next message answers.
    service.plan_tool_calls("third_", 1);
    service.plan_lost_reply("lost_1");
    const std::size_t taken = service.taken();
    ASSERT_TRUE(send("Read it", false));
    ASSERT_TRUE(support::wait_until([&] { return service.taken() == taken + 2; }));
    close_notes();
    ASSERT_TRUE(open_notes());
    ASSERT_TRUE(send("Still there?"));
    EXPECT_EQ(last_reply(), L"Done.");

    // Then the program ends while the output of a call is on its way: the
    // service may have it, so the next run does not send it again unasked.
    service.plan_tool_calls("fourth_", 1);
    service.plan_lost_reply("lost_2");
    const std::size_t before_end = service.taken();
    ASSERT_TRUE(send("Read it twice", false));
    ASSERT_TRUE(support::wait_until([&] { return service.taken() == before_end + 2; }));
    ASSERT_TRUE(start());
    ASSERT_TRUE(open_notes());
    ASSERT_TRUE(send("Hello once more"));
    EXPECT_EQ(last_reply(), L"Done.");

    EXPECT_EQ(boxes_titled("Chat Error"), 0u);
    EXPECT_EQ(service.refusals(),
              (std::vector<std::string>{"request " + std::to_string(2 * cap + 6)
                                            + ": No tool output found for "
                                              "function call lost_1",
                                        "request " + std::to_string(2 * cap + 10)
                                            + ": No tool output found for "
                                              "function call lost_2"}));
    EXPECT_EQ(support::first_pairing_fault(service.steps()), "");
}

// The reply to a request carrying a tool's output breaks off after the
// service took the request: the turn fails, and the output, owed again, goes
// with the next message, which the service refuses as a second output. The
// message must be answered all the same, and so must every later one, also
// after a restart.
TEST_F(owed_outputs_test, an_output_taken_before_its_reply_broke_off_locks_no_chat)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(open_notes());
    const std::string chat_id = stored_chat_id();
    ASSERT_FALSE(chat_id.empty());
    support::pairing_chat service(server, chat_id);

    service.plan_tool_calls("first_", 1);
    service.plan_broken_reply("broken_1");
    ASSERT_TRUE(send("Read it"));
    EXPECT_EQ(boxes_titled("Chat Error"), 1u);
    EXPECT_EQ(service.taken(), 2u);

    ASSERT_TRUE(send("Still there?"));
    EXPECT_EQ(last_reply(), L"Done.");
    ASSERT_TRUE(start());
    ASSERT_TRUE(open_notes());
    ASSERT_TRUE(send("Hello after the restart"));
    EXPECT_EQ(last_reply(), L"Done.");

    EXPECT_EQ(boxes_titled("Chat Error"), 1u);
    EXPECT_EQ(service.refusals(),
              (std::vector<std::string>{"request 2: a second output for call first_0",
                                        "request 3: No tool output found for function call "
                                        "broken_1"}));
    EXPECT_EQ(support::first_pairing_fault(service.steps()), "");
}

} // namespace
