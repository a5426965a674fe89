// The desktop application object: signing out through the main window's
// commands (the question about unsaved work first, the window deleted only on
// a later turn), the document commands and the document factories with and
// without the OpenAI back-end.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_document.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/save_copy_folder.h"
#include "quobit/net/fake_cloud_client.h"
#include "quobit/session/loadable_ai_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/cloud_documents/cloud_document_actions.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "support/base_url_override.h"
#include "support/held_event_queue_impl.h"
#include "support/loop_exit_code.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// The fake cloud, noting the uploads and deletions of documents in the order
// they reach it.
class document_journal_cloud : public quobit::net::fake_cloud_client {
public:
    using fake_cloud_client::fake_cloud_client;

    operation_handle save_document(int id, const std::wstring& name, const std::vector<std::byte>& content,
                                   const std::string& content_type, const callback_type<document>& callback) override
    {
        calls.push_back("save " + std::to_string(id));
        return fake_cloud_client::save_document(id, name, content, content_type, callback);
    }

    operation_handle delete_document(int id, const callback_type<bool>& callback) override
    {
        calls.push_back("delete " + std::to_string(id));
        return fake_cloud_client::delete_document(id, callback);
    }

    strings calls;
};

class desktop_application_test : public support::desktop_app_test {
protected:
    QByteArray file_bytes(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Opens a file and types at the end of its first line.
    void open_and_edit(const QString& path, const QString& typed)
    {
        ASSERT_TRUE(open_file(path));
        QTest::keyClick(current_editor(), Qt::Key_End);
        QTest::keyClicks(current_editor(), typed);
    }

    bool signed_out() const { return window() == nullptr && app->journal == strings{"logout", "login"}; }

    // Opens the first document of the fake cloud's list ("Welcome Document")
    // and waits until its text is shown.
    bool open_first_cloud_document()
    {
        if (!support::wait_until([&] { return !app->get_cloud_document_list()->get_items().empty(); }))
            return false;
        manager()->open_cloud_document(app->get_cloud_document_list()->get_items().front().get());
        return support::wait_until([&] {
            return title().startsWith("Welcome Document") && current_editor()
                && current_editor()->toPlainText().startsWith("Welcome");
        });
    }

    // The first cloud document open and edited after the service has lost
    // it, so that every save of it fails.
    bool edit_first_cloud_document_gone_from_the_service()
    {
        auto* fake = dynamic_cast<quobit::net::fake_cloud_client*>(&app->get_cloud_client());
        if (!fake || !open_first_cloud_document())
            return false;
        fake->delete_document(1, [](const auto&) {}).release();
        settle();
        QTest::keyClicks(current_editor(), "edit ");
        return true;
    }
};

// ---------------------------------------------------------------------------
// Signing out

TEST_F(desktop_application_test, logout_runs_after_the_command_has_returned)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    QPointer<QWidget> first = window();
    const std::size_t boxes = theme->boxes.size();

    menu_action({"Account", "Logout..."})->trigger();
    // The window that owns the menu is still there when its command returns.
    EXPECT_TRUE(first);
    EXPECT_EQ(window(), first.data());
    EXPECT_TRUE(app->journal.empty());

    ASSERT_TRUE(support::wait_until([&] { return signed_out(); }));
    EXPECT_FALSE(first);
    // Nothing unsaved, nothing asked.
    EXPECT_EQ(theme->boxes.size(), boxes);

    // Signing in again starts over with one untitled document.
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(title(), "Untitled-1 - Pelkora");
    EXPECT_EQ(manager()->get_documents().size(), 1u);
}

TEST_F(desktop_application_test, sign_out_with_unsaved_work_asks_first)
{
    enum class command { logout_menu, account_dialog };
    struct sign_out_case {
        const char* name;
        command through;
        QMessageBox::StandardButton answer;
        bool signs_out;
        QByteArray file_after;
    };
    const std::vector<sign_out_case> cases = {
        {"Logout..., Cancel", command::logout_menu, QMessageBox::Cancel, false, "first line"},
        {"Logout..., Discard", command::logout_menu, QMessageBox::Discard, true, "first line"},
        {"Logout..., Save All", command::logout_menu, QMessageBox::SaveAll, true, "first line and more"},
        {"Sign Out, Cancel", command::account_dialog, QMessageBox::Cancel, false, "first line"},
        {"Sign Out, Discard", command::account_dialog, QMessageBox::Discard, true, "first line"},
        {"Sign Out, Save All", command::account_dialog, QMessageBox::SaveAll, true, "first line and more"},
    };
    for (const sign_out_case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_file("draft.txt", "first line");
        make_app();
        ASSERT_TRUE(wait_for_window());
        open_and_edit(path, " and more");
        QPointer<QWidget> first = window();
        const std::size_t boxes = theme->boxes.size();
        theme->question_answers.push_back(c.answer);

        QPointer<QWidget> account;
        if (c.through == command::logout_menu) {
            menu_action({"Account", "Logout..."})->trigger();
        } else {
            menu_action({"Account", "Account Settings..."})->trigger();
            settle();
            account = visible_window("Account Settings");
            ASSERT_TRUE(account);
            auto* sign_out = account->findChild<QPushButton*>("sign_out_button");
            ASSERT_NE(sign_out, nullptr);
            QTest::mouseClick(sign_out, Qt::LeftButton);
        }
        EXPECT_TRUE(first);
        settle();

        ASSERT_EQ(theme->boxes.size(), boxes + 1);
        EXPECT_EQ(theme->boxes.back().title, "Unsaved changes");
        EXPECT_EQ(theme->boxes.back().text, "1 document(s) have unsaved changes. Save all changes?");
        if (c.signs_out) {
            ASSERT_TRUE(support::wait_until([&] { return signed_out(); }));
            EXPECT_FALSE(first);
            EXPECT_FALSE(account);
            EXPECT_TRUE(app->user_email.empty());
        } else {
            // Still signed in, with everything as it was.
            EXPECT_EQ(window(), first.data());
            EXPECT_TRUE(app->journal.empty());
            EXPECT_FALSE(app->user_email.empty());
            EXPECT_EQ(title(), "draft.txt* - Pelkora");
            EXPECT_EQ(current_editor()->toPlainText(), "first line and more");
            if (c.through == command::account_dialog) {
                EXPECT_TRUE(account && account->isVisible());
            }
        }
        EXPECT_EQ(file_bytes(path), c.file_after);

        if (c.signs_out) {
            ASSERT_TRUE(sign_in());
            ASSERT_TRUE(wait_for_window());
            EXPECT_EQ(title(), "Untitled-1 - Pelkora");
        }
    }
}

TEST_F(desktop_application_test, a_failed_save_keeps_the_user_signed_in)
{
    // A file that cannot be written: its folder is gone by the time of saving.
    const QString path = write_file("gone/draft.txt", "first line");
    const QString folder = QFileInfo(path).path();
    make_app();
    ASSERT_TRUE(wait_for_window());
    open_and_edit(path, " and more");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QPointer<QWidget> first = window();
    theme->question_answers.push_back(QMessageBox::SaveAll);

    menu_action({"Account", "Logout..."})->trigger();
    ASSERT_TRUE(support::wait_until([this] { return theme->boxes.size() >= 2; }));
    settle();
    EXPECT_EQ(theme->boxes.back().title, "Error");
    EXPECT_TRUE(theme->boxes.back().text.startsWith("Can't save document: ")) << theme->boxes.back().text.toStdString();
    EXPECT_EQ(window(), first.data());
    EXPECT_TRUE(app->journal.empty());
    EXPECT_EQ(current_editor()->toPlainText(), "first line and more");
    EXPECT_EQ(title(), "draft.txt* - Pelkora");
}

TEST_F(desktop_application_test, dialogs_still_open_at_sign_out_go_with_the_window)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    menu_action({"Tools", "Settings..."})->trigger();
    menu_action({"Help", "About..."})->trigger();
    menu_action({"Account", "Account Settings..."})->trigger();
    settle();
    QPointer<QWidget> settings = visible_window("Settings");
    QPointer<QWidget> account = visible_window("Account Settings");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(account);

    // Signed out from the account dialog while the others are still open.
    QTest::mouseClick(account->findChild<QPushButton*>("sign_out_button"), Qt::LeftButton);
    ASSERT_TRUE(support::wait_until([&] { return signed_out(); }));
    EXPECT_FALSE(settings);
    EXPECT_FALSE(account);

    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(visible_window("Settings"), nullptr);
    EXPECT_EQ(visible_window("Account Settings"), nullptr);
}

// ---------------------------------------------------------------------------
// Document commands

TEST_F(desktop_application_test, new_documents_are_numbered_and_a_file_opens_once)
{
    const QString path = write_file("a.txt", "A");
    make_app();
    ASSERT_TRUE(wait_for_window());
    menu_action({"File", "New"})->trigger();
    menu_action({"File", "New"})->trigger();
    settle();
    EXPECT_EQ(title(), "Untitled-3 - Pelkora");

    ASSERT_TRUE(open_file(path));
    quobit::document* opened = manager()->get_selected_document();
    const std::size_t count = manager()->get_documents().size();
    manager()->set_selected_document(manager()->get_documents().front());
    app->open_file(utf::to_path(path));
    EXPECT_EQ(manager()->get_selected_document(), opened);
    EXPECT_EQ(manager()->get_documents().size(), count);
    EXPECT_EQ(manager()->get_recent_files().size(), 1u);
}

// The same file reached by a link or another name is the tab already open:
// editing and saving it in two tabs would lose what the first one saved.
TEST_F(desktop_application_test, a_file_opened_through_a_link_or_another_name_selects_its_tab)
{
    const QString path = write_file("real.txt", "A");
    std::error_code linked;
    std::filesystem::create_symlink(utf::to_path(path), utf::to_path(temp_path("link.txt")), linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();
    std::filesystem::create_hard_link(utf::to_path(path), utf::to_path(temp_path("other name.txt")));
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    quobit::document* opened = manager()->get_selected_document();
    const std::size_t count = manager()->get_documents().size();
    for (const QString name : {"link.txt", "other name.txt"}) {
        SCOPED_TRACE(name.toStdString());
        manager()->set_selected_document(manager()->get_documents().front());
        app->open_file(utf::to_path(temp_path(name)));
        ASSERT_TRUE(support::wait_until([&] { return manager()->get_documents().size() == count; }));
        EXPECT_EQ(manager()->get_selected_document(), opened);
        EXPECT_EQ(title(), "real.txt - Pelkora");
    }
}

// Save As onto a file that another tab holds, by its own name or another:
// that tab's changes are asked about as closing it would ask, and one tab
// stays on the file, whose saves then keep what it saved.
TEST_F(desktop_application_test, a_save_as_onto_a_file_another_tab_holds_leaves_one_tab_on_it)
{
    struct save_as_case {
        const char* target;
        QMessageBox::StandardButton answer;
    };
    for (const save_as_case& c : {save_as_case{"real.txt", QMessageBox::Discard}, {"hard.txt", QMessageBox::Save}}) {
        SCOPED_TRACE(c.target);
        const QString path = write_file("real.txt", "A");
        QFile::remove(temp_path("hard.txt"));
        std::error_code linked;
        std::filesystem::create_hard_link(utf::to_path(path), utf::to_path(temp_path("hard.txt")), linked);
        if (linked)
            GTEST_SKIP() << "no hard links here: " << linked.message();
        make_app();
        ASSERT_TRUE(wait_for_window());
        open_and_edit(path, " typed in its tab");
        menu_action({"File", "New"})->trigger();
        settle();
        QTest::keyClicks(current_editor(), "saved as");
        const std::size_t boxes = theme->boxes.size();
        theme->save_file_answers.push_back(temp_path(c.target));
        theme->question_answers.push_back(c.answer);
        menu_action({"File", "Save As..."})->trigger();
        ASSERT_TRUE(support::wait_until([&] { return manager()->get_documents().size() == 2; }));
        settle();

        ASSERT_EQ(theme->boxes.size(), boxes + 1);
        EXPECT_EQ(theme->boxes.back().title, "Unsaved changes");
        EXPECT_EQ(theme->boxes.back().text, "Do you want to save changes to \"real.txt\"?");
        EXPECT_EQ(file_bytes(path), "saved as");
        EXPECT_EQ(current_editor()->toPlainText(), "saved as");
        QTest::keyClicks(current_editor(), ", again");
        menu_action({"File", "Save"})->trigger();
        EXPECT_TRUE(wait_for_saves());
        EXPECT_EQ(file_bytes(path), "saved as, again");
        EXPECT_EQ(file_bytes(temp_path("hard.txt")), "saved as, again");
        EXPECT_FALSE(manager()->is_selected_document_modified());
    }
}

// A save that wrote a file in place was cut short in an earlier run: the
// start says where the file's old text lies, and so does opening the file.
TEST_F(desktop_application_test, the_start_tells_of_the_old_text_an_interrupted_save_left)
{
    const QString path = write_file("report.txt", "half new, half old");
    make_app();
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(quobit::save_copy_folder::get(), app->get_data_path() / "save copies");
    QString copy;
    ASSERT_FALSE(quobit::save_copy_folder::keep(path, "old", copy));
    const auto told = [this, &copy] {
        return std::count_if(theme->boxes.begin(), theme->boxes.end(), [&copy](const auto& box) {
            return box.title == "Interrupted save" && box.text.contains(QDir::toNativeSeparators(copy));
        });
    };
    EXPECT_EQ(told(), 0);

    make_app();
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(told(), 1);
    ASSERT_TRUE(open_file(path));
    EXPECT_EQ(told(), 2);
}

// ---------------------------------------------------------------------------
// Cloud documents

TEST_F(desktop_application_test, renaming_an_open_cloud_document_renames_its_tab_and_the_title)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_first_cloud_document());
    EXPECT_TRUE(title().startsWith("Welcome Document - Pelkora")) << title().toStdString();

    quobit::cloud_document_list& list = *app->get_cloud_document_list();
    quobit::cloud_document_list_item* item = list.get_items().front().get();
    list.update(item, L"Renamed Notes", item->chat_id, {}).release();
    ASSERT_TRUE(support::wait_until([&] { return title().startsWith("Renamed Notes - Pelkora"); }))
        << title().toStdString();
    auto* documents = find_widget<quobit::ui::document_list_widget>();
    ASSERT_NE(documents, nullptr);
    quobit::ui::document_tab_bar* tabs = documents->get_tab_bar();
    EXPECT_EQ(tabs->tab(tabs->current_index())->text(), "Renamed Notes");
}

// Deleting an open cloud document closes it without its edits: nothing of it
// is uploaded once the deletion is asked for, and the status bar never says
// that it was saved, whether its automatic save was still waiting or already
// uploading.
TEST_F(desktop_application_test, a_deleted_cloud_document_is_neither_uploaded_nor_reported_saved)
{
    struct delete_case {
        const char* name;
        bool autosave_uploading;
    };
    for (const delete_case& c :
         {delete_case{"the automatic save waiting", false}, delete_case{"the automatic save uploading", true}}) {
        SCOPED_TRACE(c.name);
        // The automatic save waits for the test's word; everything else runs
        // on the program's own queue.
        auto* timers_impl = new support::held_event_queue_impl([] { return 0; },
                                                               [this](const std::function<void()>& action) {
                                                                   if (app)
                                                                       app->post(action);
                                                               });
        quobit::async::event_queue timers{std::unique_ptr<quobit::async::event_queue_impl>(timers_impl)};
        make_app();
        app->cloud_document_queue = &timers;
        document_journal_cloud* cloud = nullptr;
        app->cloud_factory = [&cloud](quobit::async::event_queue& queue) {
            auto made = std::make_unique<document_journal_cloud>(queue);
            cloud = made.get();
            return made;
        };
        ASSERT_TRUE(wait_for_window());
        ASSERT_TRUE(open_first_cloud_document());
        ASSERT_NE(cloud, nullptr);
        QTest::keyClicks(current_editor(), "edit ");
        ASSERT_TRUE(manager()->get_selected_document()->is_modified());
        QStatusBar* status = window()->statusBar();
        QStringList shown;
        QObject::connect(status, &QStatusBar::messageChanged, status,
                         [&shown](const QString& message) { shown.push_back(message); });
        const std::size_t documents = manager()->get_documents().size();
        const std::size_t calls = cloud->calls.size();
        theme->question_answers.push_back(QMessageBox::Yes);
        QAction* remove = app->get_cloud_document_actions()->get_actions()[5];
        ASSERT_EQ(remove->text(), "Delete document");
        remove->trigger();
        if (c.autosave_uploading) {
            // The wait ends while the question is open: the upload is on its
            // way, its answer not yet back, when the user confirms.
            timers_impl->advance();
        }
        ASSERT_TRUE(support::wait_until([&] { return manager()->get_documents().size() == documents - 1; }));
        // Whatever is still waiting has its turn.
        timers_impl->release_all();
        settle();

        EXPECT_EQ(theme->boxes.back().title, "Remove document");
        const strings after(cloud->calls.begin() + static_cast<std::ptrdiff_t>(calls), cloud->calls.end());
        const strings expected = c.autosave_uploading ? strings{"save 1", "delete 1"} : strings{"delete 1"};
        EXPECT_EQ(after, expected);
        for (const QString& message : shown)
            EXPECT_FALSE(message.contains("saved")) << message.toStdString();
        EXPECT_FALSE(status->currentMessage().contains("Welcome Document")) << status->currentMessage().toStdString();
        app.reset();
    }
}

// A cloud document deleted on the service (from another device, say) fails
// every save. Closing it, the window or the session asks what to do instead of
// failing again and again: Cancel keeps everything, Retry saves again (and
// asks again when that fails), Discard lets the changes go.
TEST_F(desktop_application_test, a_cloud_document_deleted_on_the_service_can_still_be_closed)
{
    enum class road { tab, window, sign_out };
    struct road_case {
        const char* name;
        road through;
    };
    const QString question = "Can't save \"Welcome Document\": Document not found";
    for (const road_case& c : {road_case{"closing the tab", road::tab}, road_case{"closing the window", road::window},
                               road_case{"signing out", road::sign_out}}) {
        SCOPED_TRACE(c.name);
        make_app();
        ASSERT_TRUE(wait_for_window());
        ASSERT_TRUE(edit_first_cloud_document_gone_from_the_service());
        quobit::document* doc = manager()->get_selected_document();
        QPointer<QWidget> first = window();
        const auto close = [&] {
            switch (c.through) {
            case road::tab: {
                auto* tabs = find_widget<quobit::ui::document_list_widget>()->get_tab_bar();
                emit tabs->tab_close_requested(tabs->current_index());
                break;
            }
            case road::window:
                window()->close();
                break;
            case road::sign_out:
                menu_action({"Account", "Logout..."})->trigger();
                break;
            }
        };

        // Cancel: nothing closes.
        const std::size_t boxes = theme->boxes.size();
        theme->question_answers.push_back(QMessageBox::Cancel);
        close();
        settle();
        ASSERT_EQ(theme->boxes.size(), boxes + 1);
        EXPECT_EQ(theme->boxes.back().title, "Unsaved changes");
        EXPECT_EQ(theme->boxes.back().text, question);
        EXPECT_EQ(theme->boxes.back().buttons, QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(window(), first.data());
        EXPECT_TRUE(window()->isVisible());
        EXPECT_TRUE(app->journal.empty());
        ASSERT_EQ(manager()->get_selected_document(), doc);
        EXPECT_TRUE(doc->is_modified());
        EXPECT_TRUE(current_editor()->toPlainText().startsWith("edit Welcome"));

        // Retry fails again and asks again; Discard closes.
        theme->question_answers.push_back(QMessageBox::Retry);
        theme->question_answers.push_back(QMessageBox::Discard);
        if (c.through == road::window) {
            EXPECT_EQ(support::loop_exit_code(close), 0);
            EXPECT_FALSE(first->isVisible());
        } else {
            close();
            settle();
        }
        ASSERT_EQ(theme->boxes.size(), boxes + 3);
        EXPECT_EQ(theme->boxes[boxes + 1].text, question);
        EXPECT_EQ(theme->boxes[boxes + 2].text, question);
        if (c.through == road::tab) {
            EXPECT_EQ(window(), first.data());
            const std::vector<quobit::document*> open = manager()->get_documents();
            EXPECT_EQ(std::find(open.begin(), open.end(), doc), open.end());
        } else if (c.through == road::sign_out) {
            ASSERT_TRUE(support::wait_until([&] { return signed_out(); }));
        }
    }
}

// While the failed save of one document is asked about the program goes on,
// and a chat turn or a text action may change another document. Discard then
// goes on to that document, which is asked about instead of being closed
// unsaved, whether the window closes or the user signs out.
TEST_F(desktop_application_test, a_document_changed_while_a_failed_save_is_asked_about_is_not_lost)
{
    enum class road { window, sign_out };
    std::function<void()> held;
    // The first answer is held, as a user thinks it over; the others come on
    // the next turn.
    theme->deliver = [&held](std::function<void()> answer) {
        if (!held)
            held = std::move(answer);
        else
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(answer));
    };
    for (const road through : {road::window, road::sign_out}) {
        SCOPED_TRACE(through == road::window ? "closing the window" : "signing out");
        held = nullptr;
        make_app();
        ASSERT_TRUE(wait_for_window());
        quobit::document* untitled = manager()->get_selected_document();
        ASSERT_TRUE(edit_first_cloud_document_gone_from_the_service());
        QPointer<QWidget> first = window();
        const std::size_t boxes = theme->boxes.size();
        theme->question_answers.push_back(QMessageBox::Discard);
        theme->question_answers.push_back(QMessageBox::Cancel);

        if (through == road::window)
            window()->close();
        else
            menu_action({"Account", "Logout..."})->trigger();
        ASSERT_TRUE(support::wait_until([&] { return static_cast<bool>(held); }));
        EXPECT_EQ(theme->boxes.back().text, "Can't save \"Welcome Document\": Document not found");
        manager()->set_selected_document(untitled);
        ASSERT_TRUE(support::wait_until([&] { return current_editor() != nullptr; }));
        QTest::keyClicks(current_editor(), "typed meanwhile");
        ASSERT_TRUE(untitled->is_modified());
        held();
        settle();

        // Asked about; Cancel keeps it, with the window and the session.
        ASSERT_EQ(theme->boxes.size(), boxes + 2);
        EXPECT_EQ(theme->boxes.back().text, "1 document(s) have unsaved changes. Save all changes?");
        EXPECT_EQ(window(), first.data());
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(app->journal.empty());
        EXPECT_EQ(manager()->get_documents(), std::vector<quobit::document*>{untitled});
        EXPECT_TRUE(untitled->is_modified());
        EXPECT_EQ(current_editor()->toPlainText(), "typed meanwhile");
    }
    theme->deliver = nullptr;
}

// Every document, whether new, opened from a file or from the cloud, talks to
// the OpenAI back-end exactly when the program was started with it.
TEST_F(desktop_application_test, documents_use_the_openai_back_end_only_when_configured)
{
    struct mode {
        const char* name;
        bool openai;
    };
    support::test_http_server server;
    server.on("POST", "/v1/conversations", {200, R"({"id": "conv_test", "object": "conversation"})"});
    support::base_url_override base_url(server.url());
    for (const mode& m : {mode{"--openai", true}, mode{"the cloud", false}}) {
        SCOPED_TRACE(m.name);
        const std::size_t requests = server.request_count();
        const QString path = write_file("a.txt", "A");
        make_app(m.openai ? std::vector<std::string>{"--openai"} : std::vector<std::string>{});
        if (m.openai)
            app->config().set_openai_key(L"sk-test");
        ASSERT_TRUE(support::wait_until([&] { return window() && manager(); }));

        menu_action({"File", "New"})->trigger();
        app->open_file(utf::to_path(path));
        ASSERT_TRUE(support::wait_until([&] { return !app->get_cloud_document_list()->get_items().empty(); }));
        manager()->open_cloud_document(app->get_cloud_document_list()->get_items().front().get());

        // Each with its text and its chat.
        const auto loaded = [&] {
            for (quobit::document* doc : manager()->get_documents()) {
                auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
                auto* ai = loadable ? dynamic_cast<quobit::ai_document*>(loadable->get_loaded_document()) : nullptr;
                if (!ai || !ai->get_agent())
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(support::wait_until(loaded));
        ASSERT_EQ(manager()->get_documents().size(), 4u);
        // A local document gets a cloud chat of its own, unless it talks to
        // OpenAI, which keeps its conversation elsewhere.
        for (quobit::document* doc : manager()->get_documents()) {
            SCOPED_TRACE(utf::to_qstring(doc->get_name()).toStdString());
            auto* loadable = dynamic_cast<quobit::loadable_ai_document*>(doc);
            ASSERT_NE(loadable, nullptr);
            ASSERT_NE(dynamic_cast<quobit::ai_text_document*>(loadable->get_loaded_document()), nullptr);
            if (!manager()->is_cloud_document(doc)) {
                EXPECT_EQ(loadable->get_chat_id().empty(), m.openai);
            }
        }
        // One new conversation for each document.
        EXPECT_EQ(server.request_count() - requests, m.openai ? 4u : 0u);
    }
    app.reset();
}

} // namespace
