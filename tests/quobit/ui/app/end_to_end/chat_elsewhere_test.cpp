// The program on a file whose chat another program of the user (a second
// window over the same settings) has: the text is shown and edited as ever,
// the Chat dock says where the chat is, and the chat joins this window once
// the other one lets it go.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_document.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/session/owned_chats.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_unavailable_widget.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "support/build_tree_paths.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using support::desktop_app_test;

TEST_F(desktop_app_test, a_file_whose_chat_another_window_has_is_edited_and_gets_the_chat_when_it_is_let_go)
{
    const QString path = write_file("notes.txt", "Some notes.");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    ASSERT_TRUE(wait_for_chat());
    const std::string chat_id = app->get_settings_storage().get<std::string>(
        quobit::loadable_file_ai_text_document::file_chat_id_key(utf::to_path(path)), "");
    ASSERT_FALSE(chat_id.empty());
    manager()->close_document(manager()->get_selected_document(), true);

    // The other window, over the program's own settings file.
    quobit::ui::qt_settings_storage other_window(app->get_qsettings().fileName());
    auto held = quobit::owned_chats::take(other_window, chat_id);
    ASSERT_NE(held, nullptr);

    ASSERT_TRUE(open_file(path));
    quobit::ui::chat_unavailable_widget* page = chat()->get_unavailable_widget();
    ASSERT_TRUE(support::wait_until([&] { return !page->isHidden(); }));
    EXPECT_EQ(page->get_error_label()->text(), "Can't open AI assistant session: it is open in another Pelkora window");
    EXPECT_FALSE(page->get_elsewhere_label()->isHidden());
    EXPECT_TRUE(page->get_new_chat_button()->isHidden());
    EXPECT_FALSE(chat()->get_delete_chat_action()->isEnabled());

    // The text is the user's to edit meanwhile.
    // Typed once the text is there, in the editor as the user sees it: End
    // goes to the end of a row as drawn.
    QTextEdit* editor = nullptr;
    ASSERT_TRUE(support::wait_until([&] {
        editor = current_editor();
        return editor && editor->isVisible() && editor->hasFocus() && editor->toPlainText() == "Some notes.";
    }));
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, " More notes.");
    EXPECT_EQ(editor->toPlainText(), "Some notes. More notes.");
    EXPECT_EQ(title(), "notes.txt* - Pelkora");
    QDir().mkpath(support::screenshot_dir());
    EXPECT_TRUE(window()->grab().save(support::screenshot_dir() + "/chat_elsewhere_window.png"));

    held.reset();
    ASSERT_TRUE(wait_for_chat());
    EXPECT_TRUE(page->isHidden());
    EXPECT_TRUE(chat()->get_delete_chat_action()->isEnabled());
    quobit::ui::chat_input_widget* input = chat()->get_input_widget();
    input->get_editor()->setPlainText("What is this about?");
    input->get_toolbar()->trigger_send();
    ASSERT_TRUE(support::wait_until([&] { return !chat()->get_model().is_busy(); }));
    const auto& messages = chat()->get_model().get_messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(quobit::ui::get_message_text(*messages[messages.size() - 2]), "What is this about?");
    EXPECT_TRUE(quobit::ui::get_message_text(*messages.back()).startsWith("This is a fake tools response."));
    EXPECT_EQ(quobit::owned_chats::take(other_window, chat_id), nullptr) << "now this window's";
    EXPECT_EQ(editor->toPlainText(), "Some notes. More notes.");
}

// Whoever may write the settings' folder lays a link in the place of the
// folder of chat locks: the chat is not taken past its lock (every window of
// the user would take it at once), and the Chat dock says why, as for a
// chat another window has; the text is the user's to edit all the same.
TEST_F(desktop_app_test, a_chat_whose_lock_folder_is_a_link_is_not_taken_and_the_chat_dock_says_why)
{
    const QString path = write_file("notes.txt", "Some notes.");
    make_app();
    ASSERT_TRUE(wait_for_window());
    const std::filesystem::path locks = app->get_settings_storage().get_lock_folder();
    ASSERT_FALSE(locks.empty());
    std::filesystem::remove_all(locks);
    const QString elsewhere = temp_path("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    std::filesystem::create_directory_symlink(utf::to_path(elsewhere), locks);

    ASSERT_TRUE(open_file(path));
    quobit::ui::chat_unavailable_widget* page = chat()->get_unavailable_widget();
    ASSERT_TRUE(support::wait_until([&] { return !page->isHidden(); }));
    EXPECT_EQ(page->get_error_label()->text(),
              "Can't open AI assistant session: its lock can't be taken in \"" + utf::path_to_qstring(locks)
                  + "\": it is a link or another user's folder, not a folder of the user's own");
    EXPECT_TRUE(page->get_elsewhere_label()->isHidden());
    EXPECT_FALSE(page->get_try_again_button()->isHidden());
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "no lock file made behind the link";

    // Typed once the text is there, in the editor as the user sees it: End
    // goes to the end of a row as drawn.
    QTextEdit* editor = nullptr;
    ASSERT_TRUE(support::wait_until([&] {
        editor = current_editor();
        return editor && editor->isVisible() && editor->hasFocus() && editor->toPlainText() == "Some notes.";
    }));
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, " More notes.");
    EXPECT_EQ(editor->toPlainText(), "Some notes. More notes.");
}

} // namespace
