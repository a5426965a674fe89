// The desktop program in OpenAI mode, driven through its main window: the
// real application object over the fake cloud, with a scripted server on
// 127.0.0.1 standing in for the OpenAI API. Each test scripts the server's
// replies before the first request goes out; the conversation of every
// document comes from the same scripted answer.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/instructions.h"
#include "quobit/text/text_agent.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_unavailable_widget.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/desktop/main_window.h"
#include "support/base_url_override.h"
#include "support/loop_exit_code.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/utf8.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using quobit::text::doc_access_mode;

const std::vector<std::string> read_tools = {"get_text", "get_text_range", "get_selected_text"};
const std::vector<std::string> write_tools = {"get_text",    "get_text_range", "get_selected_text",
                                              "insert_text", "replace_text",   "delete_text"};

// Replies of the server in the shape the Responses API gives them.
std::string function_call_reply(const std::string& call_id, const std::string& name, const json& arguments)
{
    json call = json::object();
    call["type"] = "function_call";
    call["id"] = "fc_" + call_id;
    call["call_id"] = call_id;
    call["name"] = name;
    call["arguments"] = arguments.dump();
    call["status"] = "completed";
    json reply = json::object();
    reply["id"] = "resp_" + call_id;
    reply["object"] = "response";
    reply["output"] = json::array({call});
    return reply.dump();
}

std::string message_reply(const std::string& text)
{
    json part = json::object();
    part["type"] = "output_text";
    part["text"] = text;
    part["annotations"] = json::array();
    json message = json::object();
    message["type"] = "message";
    message["role"] = "assistant";
    message["content"] = json::array({part});
    json reasoning = json::object();
    reasoning["type"] = "reasoning";
    reasoning["summary"] = json::array();
    json reply = json::object();
    reply["id"] = "resp_message";
    reply["object"] = "response";
    reply["output"] = json::array({reasoning, message});
    return reply.dump();
}

// The arguments of replace_text over one line's columns.
json replace_arguments(int line, int start_column, int end_column, const std::string& text)
{
    json start = json::object();
    start["line"] = line;
    start["column"] = start_column;
    json end = json::object();
    end["line"] = line;
    end["column"] = end_column;
    json range = json::object();
    range["start"] = start;
    range["end"] = end;
    json arguments = json::object();
    arguments["range"] = range;
    arguments["text"] = text;
    return arguments;
}

// The names of the tools a request body offers, in order; none without "tools".
std::vector<std::string> tool_names(const json& body)
{
    std::vector<std::string> names;
    if (body.contains("tools"))
        for (const json& tool : body.at("tools"))
            names.push_back(tool.at("name").get<std::string>());
    return names;
}

std::string utf8(const std::wstring& text)
{
    return utf::to_utf8_lossy(text);
}

class desktop_openai_test : public support::desktop_app_test {
protected:
    void SetUp() override
    {
        desktop_app_test::SetUp();
        server.on("POST", "/v1/conversations", {200, R"({"id": "conv_desktop", "object": "conversation"})"});
    }

    // The program in OpenAI mode with one untitled document holding `lines`,
    // typed by the user, each line ended with Return but the last.
    void start(const QStringList& lines)
    {
        make_app({"--openai"});
        app->config().set_openai_key(L"test-key");
        ASSERT_TRUE(wait_for_window());
        ASSERT_EQ(title(), "Untitled-1 - Pelkora");
        ASSERT_TRUE(wait_for_chat());
        QTextEdit* edit = current_editor();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, lines[i]);
        }
        ASSERT_EQ(editor_text(), lines.join('\n').toStdString());
    }

    // The text in the selected document's editor (as UTF-8, which failures print readably).
    std::string editor_text() const
    {
        return current_editor() ? current_editor()->toPlainText().toStdString() : "<none>";
    }

    // The agent of the selected document.
    quobit::text::text_agent* selected_agent() const
    {
        quobit::multi_document_manager* manager = app->get_multi_document_manager();
        auto* document =
            manager ? dynamic_cast<quobit::ai_document*>(manager->get_selected_loaded_document()) : nullptr;
        return document ? document->get_agent() : nullptr;
    }

    // Sends `message` from the chat dock and waits for the end of the turn;
    // returns the text of the answer shown last in the chat log.
    std::string chat_turn(const QString& message)
    {
        quobit::ui::chat_widget* widget = chat();
        if (!widget) {
            ADD_FAILURE() << "no chat";
            return {};
        }
        quobit::ui::chat_message_log_model& log = widget->get_model();
        const std::size_t before = log.get_messages().size();
        widget->get_input_widget()->get_editor()->setPlainText(message);
        widget->get_input_widget()->get_toolbar()->trigger_send();
        EXPECT_EQ(log.get_messages().size(), before + 2) << "the message and \"Thinking...\"";
        EXPECT_TRUE(log.is_busy());
        EXPECT_TRUE(support::wait_until([&] { return !log.is_busy(); }));
        EXPECT_EQ(log.get_messages().size(), before + 2);
        if (log.get_messages().size() != before + 2)
            return {};
        EXPECT_EQ(quobit::ui::get_message_text(*log.get_messages()[before]).toStdString(), message.toStdString());
        EXPECT_EQ(log.get_messages().back()->get_kind(), quobit::ui::chat_message_kind::agent);
        return quobit::ui::get_message_text(*log.get_messages().back()).toStdString();
    }

    // The bodies of the Responses requests so far, parsed. Every request to
    // the server carries the key in its header and goes to the configured model.
    std::vector<json> responses_bodies() const
    {
        std::vector<json> bodies;
        for (const support::recorded_request& request : server.requests()) {
            EXPECT_EQ(request.header("Authorization"), "Bearer test-key") << request.path;
            if (request.path != "/v1/responses")
                continue;
            bodies.push_back(json::parse(request.body));
            EXPECT_EQ(bodies.back().at("model"), "gpt-5.1");
            // A text action goes apart from the chat's conversation.
            const bool action =
                bodies.back().value("instructions", std::string()) == utf8(quobit::text::action_instructions);
            EXPECT_EQ(bodies.back().value("conversation", std::string()), action ? "" : "conv_desktop");
        }
        return bodies;
    }

    void script(const std::string& reply) { server.on("POST", "/v1/responses", {200, reply}); }

    // A server error would show up as an error box.
    void expect_no_error_box() const
    {
        for (const auto& box : theme->boxes)
            ADD_FAILURE() << box.title.toStdString() << ": " << box.text.toStdString();
    }

    support::test_http_server server;
    support::base_url_override url{server.url()};
};

TEST_F(desktop_openai_test, text_action_answer_is_accepted_and_undone_in_one_step)
{
    script(message_reply("Hello, world."));
    ASSERT_NO_FATAL_FAILURE(start({"hello world"}));
    QTest::keyClick(current_editor(), Qt::Key_A, Qt::ControlModifier);
    QAction* action = first_text_action();
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->text().toStdString(), "Check Grammar");
    action->trigger();
    EXPECT_TRUE(shows_label("Processing text..."));

    ASSERT_TRUE(support::wait_until([this] { return popup_button("Accept") != nullptr; }));
    EXPECT_NE(popup_button("Reject"), nullptr);
    EXPECT_FALSE(shows_label("Processing text..."));
    QTest::mouseClick(popup_button("Accept"), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor_text(), "Hello, world.");
    EXPECT_EQ(popup_button("Accept"), nullptr);

    menu_action({"Edit", "Undo"})->trigger();
    EXPECT_EQ(editor_text(), "hello world");

    // The action goes as one message with the action's instructions and no
    // tools, outside the chat's conversation, and leaves the chat alone.
    const std::vector<json> bodies = responses_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].at("instructions"), utf8(quobit::text::action_instructions));
    EXPECT_FALSE(bodies[0].contains("tools"));
    EXPECT_FALSE(bodies[0].contains("conversation"));
    EXPECT_EQ(bodies[0].at("parallel_tool_calls"), false);
    ASSERT_EQ(bodies[0].at("input").size(), 1u);
    EXPECT_EQ(bodies[0].at("input")[0].at("type"), "message");
    EXPECT_EQ(bodies[0].at("input")[0].at("content"),
              "Instruction:\nCheck grammar in text\n\nText:\n<<<\nhello world\n>>>\n"
              "Return ONLY the final English text with the requested changes applied.\n"
              "Do not add any explanations, quotes, or code fences.");
    EXPECT_TRUE(chat()->get_model().get_messages().empty());
    expect_no_error_box();
}

TEST_F(desktop_openai_test, chat_turn_reads_the_document_through_get_text)
{
    script(function_call_reply("call_read", "get_text", json::object()));
    script(message_reply("A note to the team about the report."));
    ASSERT_NO_FATAL_FAILURE(start({"Dear team,", "the report is ready."}));

    EXPECT_EQ(chat_turn("What is this text about?"), "A note to the team about the report.");

    // The agent starts in read mode: only the reading tools are offered; the
    // second request answers the call with the document's text.
    const std::vector<json> bodies = responses_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    for (const json& body : bodies) {
        EXPECT_EQ(tool_names(body), read_tools);
        EXPECT_EQ(body.at("instructions"), utf8(quobit::text::read_instructions));
        EXPECT_EQ(body.at("parallel_tool_calls"), false);
    }
    ASSERT_EQ(bodies[0].at("input").size(), 1u);
    EXPECT_EQ(bodies[0].at("input")[0].at("type"), "message");
    EXPECT_EQ(bodies[0].at("input")[0].at("role"), "user");
    EXPECT_EQ(bodies[0].at("input")[0].at("content"), "What is this text about?");
    ASSERT_EQ(bodies[1].at("input").size(), 1u);
    EXPECT_EQ(bodies[1].at("input")[0].at("type"), "function_call_output");
    EXPECT_EQ(bodies[1].at("input")[0].at("call_id"), "call_read");
    EXPECT_EQ(bodies[1].at("input")[0].at("output"), "Dear team,\nthe report is ready.");

    // Reading changes nothing.
    EXPECT_EQ(editor_text(), "Dear team,\nthe report is ready.");
    EXPECT_EQ(popup_button("Accept"), nullptr);
    expect_no_error_box();
}

TEST_F(desktop_openai_test, write_mode_replacements_are_reviewed_rejected_and_accepted)
{
    // Two turns, each replacing "teh" on the second line with "The".
    script(function_call_reply("call_fix1", "replace_text", replace_arguments(1, 0, 3, "The")));
    script(message_reply("I fixed the typo."));
    script(function_call_reply("call_fix2", "replace_text", replace_arguments(1, 0, 3, "The")));
    script(message_reply("I fixed it again."));
    ASSERT_NO_FATAL_FAILURE(start({"Dear team,", "teh report is ready."}));
    const std::string original = "Dear team,\nteh report is ready.";
    const std::string fixed = "Dear team,\nThe report is ready.";

    // No entry of the user interface offers write access: the test grants it.
    quobit::text::text_agent* agent = selected_agent();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->get_doc_access_mode(), doc_access_mode::read);
    agent->set_doc_access_mode(doc_access_mode::write);

    // The change is made at once, with a review popup over it; Reject puts
    // the old text back.
    EXPECT_EQ(chat_turn("Fix the typo"), "I fixed the typo.");
    EXPECT_EQ(editor_text(), fixed);
    ASSERT_NE(popup_button("Accept"), nullptr);
    ASSERT_NE(popup_button("Reject"), nullptr);
    QTest::mouseClick(popup_button("Reject"), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor_text(), original);
    EXPECT_EQ(popup_button("Reject"), nullptr);

    // The next turn may change the text again; Accept keeps the change.
    EXPECT_EQ(chat_turn("Fix the typo, please"), "I fixed it again.");
    EXPECT_EQ(editor_text(), fixed);
    ASSERT_NE(popup_button("Accept"), nullptr);
    QTest::mouseClick(popup_button("Accept"), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor_text(), fixed);
    EXPECT_EQ(popup_button("Accept"), nullptr);
    EXPECT_EQ(popup_button("Reject"), nullptr);

    // Every request of write mode offers all six tools, with the editing
    // instructions; each call's output is "ok".
    const std::vector<json> bodies = responses_bodies();
    ASSERT_EQ(bodies.size(), 4u);
    for (const json& body : bodies) {
        EXPECT_EQ(tool_names(body), write_tools);
        EXPECT_EQ(body.at("instructions"), utf8(quobit::text::write_instructions));
    }
    EXPECT_EQ(bodies[0].at("input")[0].at("content"), "Fix the typo");
    EXPECT_EQ(bodies[1].at("input")[0].at("call_id"), "call_fix1");
    EXPECT_EQ(bodies[1].at("input")[0].at("output"), "ok");
    EXPECT_EQ(bodies[2].at("input")[0].at("content"), "Fix the typo, please");
    EXPECT_EQ(bodies[3].at("input")[0].at("call_id"), "call_fix2");
    EXPECT_EQ(bodies[3].at("input")[0].at("output"), "ok");
    expect_no_error_box();
}

// The OpenAI service out of reach (nothing listens on its port) or refusing
// the key: documents open, are edited and saved all the same; the chat says
// why, text actions too; once the service answers, "Try again" or the next
// message makes the chat, and a turn works.
TEST_F(desktop_openai_test, documents_work_while_the_assistant_is_out_of_reach)
{
    struct row {
        const char* what;
        bool closed_port;
        bool by_message;
        QString reason;
    };
    const row rows[] = {
        {"nothing listens, Try again", true, false, "Can't create AI assistant session: "},
        {"key refused, next message", false, true, "Can't create AI assistant session: "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        support::test_http_server refusing;
        refusing.on("POST", "/v1/conversations", {401, R"({"error": {"message": "Incorrect API key provided"}})"});
        const std::string refusing_url = refusing.url();
        if (r.closed_port)
            refusing.stop();
        std::optional<support::base_url_override> out_of_reach(std::in_place, refusing_url);
        make_app({"--openai"});
        app->config().set_openai_key(L"test-key");
        ASSERT_TRUE(wait_for_window());
        ASSERT_NE(chat(), nullptr);
        quobit::ui::chat_unavailable_widget* why = chat()->get_unavailable_widget();
        ASSERT_TRUE(support::wait_until([&] { return !why->isHidden(); }));
        EXPECT_TRUE(why->get_error_label()->text().startsWith(r.reason))
            << why->get_error_label()->text().toStdString();

        // A new document and a file: editable, and they save.
        menu_action({"File", "New"})->trigger();
        ASSERT_TRUE(support::wait_until([this] { return title().startsWith("Untitled-2") && current_editor(); }));
        QTest::keyClicks(current_editor(), "draft");
        EXPECT_EQ(editor_text(), "draft");
        const QString untitled = temp_path("draft.txt");
        theme->save_file_answers.push_back(untitled);
        menu_action({"File", "Save As..."})->trigger();
        ASSERT_TRUE(support::wait_until([&] { return title() == "draft.txt - Pelkora"; }));
        const QString path = write_file("notes.txt", "Some notes");
        ASSERT_TRUE(open_file(path));
        EXPECT_EQ(editor_text(), "Some notes");
        QTest::keyClick(current_editor(), Qt::Key_End);
        QTest::keyClicks(current_editor(), " and more");
        menu_action({"File", "Save"})->trigger();
        ASSERT_TRUE(support::wait_until([&] { return title() == "notes.txt - Pelkora"; }));
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), QByteArray("Some notes and more"));
        QFile draft(untitled);
        ASSERT_TRUE(draft.open(QIODevice::ReadOnly));
        EXPECT_EQ(draft.readAll(), QByteArray("draft"));

        // A text action says why it cannot run.
        ASSERT_TRUE(support::wait_until([&] { return !why->isHidden(); }));
        QTest::keyClick(current_editor(), Qt::Key_A, Qt::ControlModifier);
        const std::size_t boxes = theme->boxes.size();
        ASSERT_NE(first_text_action(), nullptr);
        first_text_action()->trigger();
        ASSERT_EQ(theme->boxes.size(), boxes + 1);
        EXPECT_EQ(theme->boxes.back().title, "Error executing text action");
        EXPECT_TRUE(theme->boxes.back().text.startsWith("AI assistant session not available: " + r.reason))
            << theme->boxes.back().text.toStdString();
        EXPECT_EQ(editor_text(), "Some notes and more");

        // The service answers now.
        out_of_reach.reset();
        script(message_reply("Yes, I am here."));
        quobit::ui::chat_message_log_model& log = chat()->get_model();
        if (r.by_message) {
            chat()->get_input_widget()->get_editor()->setPlainText("Are you there?");
            chat()->get_input_widget()->get_toolbar()->trigger_send();
            ASSERT_TRUE(support::wait_until([&] { return log.get_messages().size() == 2 && !log.is_busy(); }));
            EXPECT_EQ(quobit::ui::get_message_text(*log.get_messages()[0]), "Are you there?");
            EXPECT_EQ(quobit::ui::get_message_text(*log.get_messages()[1]), "Yes, I am here.");
        } else {
            why->get_try_again_button()->click();
            ASSERT_TRUE(wait_for_chat());
            EXPECT_TRUE(why->isHidden());
            EXPECT_EQ(chat_turn("Are you there?"), "Yes, I am here.");
        }
        EXPECT_TRUE(chat()->get_delete_chat_action()->isEnabled());
        EXPECT_EQ(theme->boxes.size(), boxes + 1);
        ASSERT_FALSE(responses_bodies().empty());
        EXPECT_EQ(responses_bodies().back().at("input")[0].at("content"), "Are you there?");

        theme->question_answers.push_back(QMessageBox::Discard);
        app.reset();
    }
}

// Requests still on their way when the program ends are dropped with it:
// the program exits normally and nothing answers into what has gone.
TEST_F(desktop_openai_test, exit_while_requests_wait_for_the_server)
{
    support::scripted_response slow{200, message_reply("too late")};
    slow.delay = std::chrono::seconds(60); // cut short when the server stops
    server.on("POST", "/v1/responses", slow);
    ASSERT_NO_FATAL_FAILURE(start({"hello world"}));

    QTest::keyClick(current_editor(), Qt::Key_A, Qt::ControlModifier);
    QAction* action = first_text_action();
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_NE(chat(), nullptr);
    chat()->get_input_widget()->get_editor()->setPlainText("What is this text about?");
    chat()->get_input_widget()->get_toolbar()->trigger_send();
    ASSERT_TRUE(support::wait_until([this] { return server.request_count() == 3; })); // with the conversation
    EXPECT_TRUE(shows_label("Processing text..."));
    EXPECT_TRUE(chat()->get_model().is_busy());

    theme->question_answers.push_back(QMessageBox::Discard);
    EXPECT_EQ(support::loop_exit_code([this] { menu_action({"File", "Exit"})->trigger(); }), 0);
    ASSERT_FALSE(theme->boxes.empty());
    EXPECT_EQ(theme->boxes.back().title, "Unsaved changes");
    app.reset();
    server.stop();
    EXPECT_EQ(server.request_count(), 3u);
}

} // namespace
