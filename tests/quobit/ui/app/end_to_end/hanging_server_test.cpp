// The desktop program over the HTTP cloud client against a local stand-in of
// the service that takes some requests and never answers them. Every request
// has a transfer timeout (shortened here through the HTTP client's test hook):
// the operation then fails like any other, and the user can go on.

#include "desktop_app_fixture.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_list_item.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "support/loop_exit_code.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using support::scripted_response;

const QString timed_out = "The server did not answer in time";

// The service's replies for a signed-in start with one cloud document.
const std::string user_reply =
    R"({"user": {"id": 1, "email": "demo@example.com", "name": "Demo", "provider": "local", "role": "user",
        "emailVerified": true}})";
const std::string actions_reply = R"([{"id": 1, "name": "Fix Grammar", "prompt": "Fix it", "orderIndex": 0,
    "data": null}])";
const std::string documents_reply = R"([{"id": 5, "name": "Notes", "contentType": "text/plain", "sizeBytes": 5,
    "updatedAt": 1735689600, "associatedChatSessionId": "chat-5"}])";

class hanging_server_test : public support::desktop_app_test {
protected:
    hanging_server_test()
    {
        silent.delay = std::chrono::minutes(10); // cut short when the server stops at the end
    }

    // The application over the HTTP cloud client at the local server.
    void make_http_app()
    {
        make_app();
        app->config().set_fake_cloud(false);
        app->config().set_server_url(utf::to_wstring(QString::fromStdString(server.url())));
    }

    // Signs in through the service's answers and waits for the main window.
    [[nodiscard]] bool start_signed_in()
    {
        server.on("GET", "/api/me", {200, user_reply});
        server.on("GET", "/api/actions", {200, actions_reply});
        server.on("GET", "/api/documents", {200, documents_reply});
        server.on("POST", "/api/chat", {200, R"({"id": "chat-1"})"});
        make_http_app();
        return wait_for_window();
    }

    // From here on a request fails once nothing has arrived for a moment.
    void shorten_timeouts() { app->limit_transfer_timeouts(std::chrono::milliseconds(300)); }

    // Whether the recording theme showed a box titled `title` whose text ends in `text`.
    bool box_shown(const QString& title, const QString& text) const
    {
        for (const auto& box : theme->boxes)
            if (box.title == title && box.text.endsWith(text))
                return true;
        return false;
    }

    std::size_t requests_to(const std::string& method, const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.method == method && request.path == path)
                ++count;
        return count;
    }

    // The visible sign-in button of the sign-in window; null if none.
    static QPushButton* sign_in_button()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                if (auto* button = top->findChild<QPushButton*>("sign_in_button"); button && button->isVisible())
                    return button;
        return nullptr;
    }

    support::test_http_server server;
    scripted_response silent{200, "{}"};
};

TEST_F(hanging_server_test, signing_out_ends_locally_and_the_sign_in_window_can_close)
{
    ASSERT_TRUE(start_signed_in());
    server.on("POST", "/api/auth/logout", silent);
    shorten_timeouts();

    menu_action({"Account", "Logout..."})->trigger();
    ASSERT_TRUE(support::wait_until([&] { return requests_to("POST", "/api/auth/logout") == 1; }));
    ASSERT_TRUE(support::wait_until([&] { return app->journal == std::vector<std::string>{"logout", "login"}; }));
    ASSERT_TRUE(support::wait_until([&] {
        return window() == nullptr && visible_window("Signing Out") == nullptr && visible_window("Login") != nullptr;
    }));
    QWidget* login = visible_window("Login");
    EXPECT_TRUE(login->isEnabled());
    ASSERT_NE(sign_in_button(), nullptr);

    // Closing the sign-in window ends the program.
    EXPECT_EQ(support::loop_exit_code([login] { login->close(); }), 0);
}

TEST_F(hanging_server_test, a_chat_turn_ends_with_the_error_and_send_is_on_again)
{
    ASSERT_TRUE(start_signed_in());
    ASSERT_TRUE(wait_for_chat());
    server.on("POST", "/api/chat/chat-1/message/tools", silent);
    shorten_timeouts();

    quobit::ui::chat_widget* chat_widget = chat();
    ASSERT_NE(chat_widget, nullptr);
    quobit::ui::chat_input_widget* input = chat_widget->get_input_widget();
    QAction* send = input->get_toolbar()->get_send_action();
    input->get_editor()->setPlainText("Anybody there?");
    ASSERT_TRUE(send->isEnabled());
    input->get_toolbar()->trigger_send();
    EXPECT_TRUE(chat_widget->get_model().is_busy());
    EXPECT_FALSE(send->isEnabled());

    ASSERT_TRUE(support::wait_until([&] { return !chat_widget->get_model().is_busy(); }));
    ASSERT_TRUE(support::wait_until([&] { return box_shown("Chat Error", "Failed to send message: " + timed_out); }));
    EXPECT_EQ(requests_to("POST", "/api/chat/chat-1/message/tools"), 1u);
    input->get_editor()->setPlainText("Again?");
    EXPECT_TRUE(send->isEnabled());
}

TEST_F(hanging_server_test, a_cloud_save_on_close_ends_with_the_error_and_the_saving_box_goes)
{
    server.on("GET", "/api/documents/5/content", {200, "hello"});
    server.on("GET", "/api/chat/chat-5/log", {200, "[]"});
    ASSERT_TRUE(start_signed_in());
    ASSERT_TRUE(support::wait_until([&] { return app->get_cloud_document_list()->get_items().size() == 1; }));
    manager()->open_cloud_document(app->get_cloud_document_list()->get_items().front().get());
    ASSERT_TRUE(support::wait_until([&] { return title().startsWith("Notes - ") && current_editor(); }));
    QTextEdit* edit = current_editor();
    ASSERT_EQ(edit->toPlainText(), "hello");
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, " world");

    server.on("PUT", "/api/documents/5", silent);
    shorten_timeouts();
    auto* documents = find_widget<quobit::ui::document_list_widget>();
    ASSERT_NE(documents, nullptr);
    emit documents->get_tab_bar()->tab_close_requested(documents->get_tab_bar()->current_index());
    ASSERT_TRUE(support::wait_until([&] { return requests_to("PUT", "/api/documents/5") == 1; }));
    EXPECT_NE(visible_window("Saving document"), nullptr);

    ASSERT_TRUE(support::wait_until([&] { return visible_window("Saving document") == nullptr; }));
    ASSERT_TRUE(support::wait_until([&] {
        for (const auto& box : theme->boxes)
            if (box.text.contains(timed_out))
                return true;
        return false;
    }));
    // Asked about (unanswered questions are Cancel), then kept open with its
    // changes; the window is usable.
    EXPECT_TRUE(std::any_of(theme->boxes.begin(), theme->boxes.end(), [&](const auto& box) {
        return box.kind == support::recording_ui_theme::box_kind::question
            && box.text == "Can't save \"Notes\": " + timed_out;
    }));
    EXPECT_TRUE(title().startsWith("Notes* - "));
    ASSERT_NE(current_editor(), nullptr);
    EXPECT_EQ(current_editor()->toPlainText(), "hello world");
    EXPECT_TRUE(window()->isEnabled());
}

TEST_F(hanging_server_test, the_start_check_ends_with_the_connection_error)
{
    server.on("GET", "/api/me", silent);
    make_http_app();
    shorten_timeouts();

    ASSERT_TRUE(
        support::wait_until([&] { return box_shown("Connection Error", "Can't connect to server: " + timed_out); }));
    EXPECT_EQ(requests_to("GET", "/api/me"), 1u);
    EXPECT_EQ(window(), nullptr);
    // The windows of the start close on the turns after the error.
    const auto none_shown = [] {
        const QWidgetList tops = QApplication::topLevelWidgets();
        return std::none_of(tops.begin(), tops.end(), [](const QWidget* top) { return top->isVisible(); });
    };
    EXPECT_TRUE(support::wait_until(none_shown));
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible()) << top->windowTitle().toStdString() << " is still shown";
}

TEST_F(hanging_server_test, signing_in_ends_with_the_error_and_the_sign_in_window_answers_again)
{
    server.on("GET", "/api/me", {401, R"({"code": "UNAUTHORIZED"})"});
    server.on("POST", "/api/auth/login", silent);
    make_http_app();
    ASSERT_TRUE(support::wait_until([&] { return sign_in_button() != nullptr; }));
    shorten_timeouts();

    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(support::wait_until([&] { return requests_to("POST", "/api/auth/login") == 1; }));
    ASSERT_TRUE(support::wait_until([&] { return box_shown("Login Failed", "Login failed: " + timed_out); }));
    ASSERT_NE(sign_in_button(), nullptr);
    EXPECT_TRUE(support::wait_until([&] { return sign_in_button()->isEnabled(); }));
    EXPECT_EQ(window(), nullptr);
}

// The service's time-out is a minute; Exit must not wait for it.
TEST_F(hanging_server_test, exit_during_a_sign_in_that_gets_no_answer_ends_the_program)
{
    server.on("GET", "/api/me", {401, R"({"code": "UNAUTHORIZED"})"});
    server.on("POST", "/api/auth/login", silent);
    make_http_app();
    ASSERT_TRUE(support::wait_until([&] { return sign_in_button() != nullptr; }));

    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(support::wait_until([&] { return requests_to("POST", "/api/auth/login") == 1; }));
    QWidget* login = visible_window("Login");
    ASSERT_NE(login, nullptr);
    auto* exit_link = login->findChild<QLabel*>("exit_link");
    ASSERT_NE(exit_link, nullptr);
    EXPECT_FALSE(sign_in_button()->isEnabled());
    EXPECT_TRUE(exit_link->isEnabled());

    EXPECT_EQ(support::loop_exit_code([exit_link] {
                  QTest::mouseClick(exit_link, Qt::LeftButton, Qt::NoModifier, exit_link->rect().center());
              }),
              0);
    // The program's end takes the request with it: no answer, no box, no window.
    app.reset();
    EXPECT_TRUE(theme->boxes.empty());
    EXPECT_EQ(requests_to("POST", "/api/auth/login"), 1u);
}

} // namespace
