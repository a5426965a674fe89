// One user's session through the real application object and main window,
// from the start to File > Exit, over the fake cloud.

#include "desktop_app_fixture.h"

#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/text_actions/text_action_menu_widget.h"
#include "support/loop_exit_code.h"
#include "support/wait_until.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

using support::desktop_app_test;

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Types `text` as key presses that carry their characters, so that letters
// without a key of their own arrive as typed ones do.
void type_text(QWidget& widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

TEST_F(desktop_app_test, a_session_from_the_start_to_exit)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(title(), "Untitled-1 - Pelkora");

    // File > New, then type.
    menu_action({"File", "New"})->trigger();
    ASSERT_TRUE(support::wait_until([this] { return title().startsWith("Untitled-2") && current_editor(); }));
    ASSERT_TRUE(wait_for_chat());
    QTextEdit* edit = current_editor();
    QTest::keyClicks(edit, "hello world");
    EXPECT_EQ(edit->toPlainText(), "hello world");
    EXPECT_EQ(title(), "Untitled-2* - Pelkora");

    // A text action on the selection: its popup while it runs, then the
    // answer to accept or reject; one Undo takes the answer back.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QAction* action = first_text_action();
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_TRUE(shows_label("Processing text..."));
    settle();
    ASSERT_NE(popup_button("Reject"), nullptr);
    ASSERT_NE(popup_button("Accept"), nullptr);
    QTest::mouseClick(popup_button("Accept"), Qt::LeftButton);
    settle();
    EXPECT_EQ(edit->toPlainText(), "[Fake AI response to: hello world...]");
    menu_action({"Edit", "Undo"})->trigger();
    EXPECT_EQ(edit->toPlainText(), "hello world");

    // A chat turn about the document.
    quobit::ui::chat_widget* chat_widget = chat();
    ASSERT_NE(chat_widget, nullptr);
    quobit::ui::chat_message_log_model& log = chat_widget->get_model();
    const std::size_t before = log.get_messages().size();
    chat_widget->get_input_widget()->get_editor()->setPlainText("What is this text about?");
    chat_widget->get_input_widget()->get_toolbar()->trigger_send();
    ASSERT_EQ(log.get_messages().size(), before + 2);
    EXPECT_EQ(quobit::ui::get_message_text(*log.get_messages()[before]), "What is this text about?");
    EXPECT_EQ(log.get_messages().back()->get_kind(), quobit::ui::chat_message_kind::thinking);
    settle();
    EXPECT_FALSE(log.is_busy());
    ASSERT_EQ(log.get_messages().size(), before + 2);
    EXPECT_TRUE(quobit::ui::get_message_text(*log.get_messages().back()).startsWith("This is a fake tools response."));

    // Save As: UTF-8, "\n" line ends, no final line end; listed in the
    // recent files.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Return);
    type_text(*edit, QString::fromUtf8("gr\xC3\xBC\xC3\x9F"));
    const QString path = temp_path("note.txt");
    theme->save_file_answers.push_back(path);
    ASSERT_TRUE(menu_action({"File", "Save As..."})->isEnabled());
    menu_action({"File", "Save As..."})->trigger();
    ASSERT_TRUE(support::wait_until([&] { return title() == "note.txt - Pelkora"; }));
    EXPECT_EQ(file_bytes(path), QByteArray("hello world\ngr\xC3\xBC\xC3\x9F"));
    QMenu* recent = menu_action({"File", "Open Recent"})->menu();
    ASSERT_FALSE(recent->actions().isEmpty());
    EXPECT_EQ(recent->actions().front()->text(), "note.txt");
    EXPECT_EQ(recent->actions().front()->toolTip(), path);

    // Edit, close the tab, discard the changes.
    QTest::keyClicks(edit, "!");
    EXPECT_EQ(title(), "note.txt* - Pelkora");
    auto* documents = find_widget<quobit::ui::document_list_widget>();
    ASSERT_NE(documents, nullptr);
    theme->question_answers.push_back(QMessageBox::Discard);
    const std::size_t boxes = theme->boxes.size();
    emit documents->get_tab_bar()->tab_close_requested(documents->get_tab_bar()->current_index());
    settle();
    ASSERT_EQ(theme->boxes.size(), boxes + 1);
    EXPECT_EQ(theme->boxes.back().text, "Do you want to save changes to \"note.txt\"?");
    EXPECT_EQ(title(), "Untitled-1 - Pelkora");
    EXPECT_EQ(file_bytes(path), QByteArray("hello world\ngr\xC3\xBC\xC3\x9F"));

    // Sign out with a modified document: the question first, then the
    // file is saved, the window goes and the sign-in window comes.
    theme->open_file_answers.push_back(path);
    menu_action({"File", "Open..."})->trigger();
    ASSERT_TRUE(support::wait_until([&] { return title() == "note.txt - Pelkora" && current_editor(); }));
    edit = current_editor();
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, " more");
    window()->resize(820, 450);
    window()->move(30, 40);
    const QRect geometry = window()->geometry();
    theme->question_answers.push_back(QMessageBox::SaveAll);
    menu_action({"Account", "Logout..."})->trigger();
    ASSERT_TRUE(support::wait_until([&] { return window() == nullptr; }));
    EXPECT_EQ(theme->boxes.back().title, "Unsaved changes");
    EXPECT_EQ(file_bytes(path), QByteArray("hello world\ngr\xC3\xBC\xC3\x9F more"));
    ASSERT_TRUE(support::wait_until([&] { return app->journal == std::vector<std::string>{"logout", "login"}; }));

    // Signing in again builds a new window with one untitled document and
    // the layout of the last one.
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(title(), "Untitled-1 - Pelkora");
    EXPECT_EQ(window()->geometry(), geometry);
    EXPECT_EQ(window()->size(), QSize(820, 450));

    // File > Exit ends the program normally.
    EXPECT_EQ(support::loop_exit_code([this] { menu_action({"File", "Exit"})->trigger(); }), 0);
}

// "Delete chat" replaces the document's agent while its editor stays open:
// an answer made before stays for review and the new chat answers its
// buttons, and the editor's context menu and the toolbar's text actions go on
// working, on the new chat.
TEST_F(desktop_app_test, the_editor_works_on_after_delete_chat)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(wait_for_chat());
    QTextEdit* edit = current_editor();
    QTest::keyClicks(edit, "hello world");
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // An answer waiting for Accept when the chat goes.
    first_text_action()->trigger();
    settle();
    ASSERT_NE(popup_button("Accept"), nullptr);
    QPointer<QToolButton> old_accept = popup_button("Accept");

    theme->question_answers.push_back(QMessageBox::Yes);
    chat()->get_delete_chat_action()->trigger();
    ASSERT_TRUE(wait_for_chat());
    settle();
    ASSERT_FALSE(old_accept.isNull()) << "the change awaiting review stays";
    EXPECT_EQ(edit->toPlainText(), "[Fake AI response to: hello world...]") << "the text stays";
    QTest::mouseClick(old_accept, Qt::LeftButton);
    settle();
    EXPECT_EQ(popup_button("Accept"), nullptr);
    EXPECT_EQ(edit->toPlainText(), "[Fake AI response to: hello world...]");

    // The context menu's entry, on the new chat.
    menu_action({"Edit", "Undo"})->trigger();
    ASSERT_EQ(edit->toPlainText(), "hello world");
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QPointer<QMenu> menu = current_view()->show_context_menu(edit->mapToGlobal(QPoint(10, 10)));
    ASSERT_FALSE(menu.isNull());
    quobit::ui::text_action_menu_widget* entry = nullptr;
    for (QAction* action : menu->actions())
        if (auto* widget_action = qobject_cast<QWidgetAction*>(action); widget_action && !entry)
            entry = dynamic_cast<quobit::ui::text_action_menu_widget*>(widget_action->defaultWidget());
    ASSERT_NE(entry, nullptr);
    entry->triggered();
    EXPECT_TRUE(shows_label("Processing text..."));
    settle();
    ASSERT_NE(popup_button("Accept"), nullptr);
    QTest::mouseClick(popup_button("Accept"), Qt::LeftButton);
    settle();
    EXPECT_EQ(edit->toPlainText(), "[Fake AI response to: hello world...]");

    // The toolbar's entry, on the new chat too (the editor's shortcuts take
    // the same road as the context menu's entries).
    menu_action({"Edit", "Undo"})->trigger();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    first_text_action()->trigger();
    settle();
    ASSERT_NE(popup_button("Reject"), nullptr);
    QTest::mouseClick(popup_button("Reject"), Qt::LeftButton);
    settle();
    EXPECT_EQ(edit->toPlainText(), "hello world");
    EXPECT_TRUE(theme->boxes.size() == 1 && theme->boxes[0].title == "Delete chat");
}

} // namespace
