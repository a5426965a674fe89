/*
 * Drives the dialogs that name a new cloud document and rename an existing one, from typed text
 * and clicks through to the request that reaches a scripted storage. A test opens a dialog,
 * presses a button, then answers or fails the recorded call by its index, so the time between
 * request and reply can be checked too. Message boxes go to a recording theme, and the integer
 * that a dialog finishes with is collected, 1 for success and 0 when it closes without one.
 */
#include "quobit/ui/cloud_documents/new_document_dialog.h"
#include "quobit/ui/cloud_documents/rename_document_dialog.h"
#include "quobit/ui/open_documents/qt_document_manager_ui.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/settings_list.h"
#include "quobit/session/multi_document_manager.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_storage.h"
#include "support/ui/dialog_buttons.h"
#include "support/ui/recording_ui_theme.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <class T>
using result = quobit::async::async_result<T>;

// The new and rename dialogs over a document list of scripted storages; the
// list starts with the cached documents "Notes" and "Plans".
class document_name_dialogs_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = &support::recording_ui_theme::install();
        // The cache is written before the list is built, because the list takes its starting items
        // from these settings.
        quobit::write_settings_list(
            settings, "document_list",
            std::vector<quobit::document_storage_item>{{L"1", L"Notes", 1, "chat-1"}, {L"2", L"Plans", 1, ""}});
        list = std::make_unique<support::scripted_document_list>(queue, settings, storage);
        manager = std::make_unique<quobit::multi_document_manager>(*list, queue, ui, nullptr);
    }

    void TearDown() override
    {
        // The dialog goes first, while the list and manager it refers to still exist. Delivering
        // events then runs whatever deletions it left pending.
        opened.reset();
        support::deliver_events();
    }

    template <class D>
    D& open(std::unique_ptr<D> d)
    {
        // A dialog left from an earlier call is destroyed here, which lets a test open several in
        // a loop. The handler is connected before show(), so no result can be missed.
        opened = std::move(d);
        opened->finished.connect([this](int accepted) { outcomes.push_back(accepted); });
        static_cast<D&>(*opened).show();
        return static_cast<D&>(*opened);
    }

    void click(QDialogButtonBox::StandardButton which)
    {
        // ASSERT_NE returns from this helper alone: a missing button records a fatal failure, but
        // the calling test goes on. Clicking a disabled button does nothing, which the tests use
        // to check the waiting state.
        QPushButton* button = support::dialog_button(*opened, which);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    QLineEdit* field() { return opened->widget()->findChild<QLineEdit*>(); }

    // The storage calls of one operation.
    std::vector<std::string> operations()
    {
        std::vector<std::string> out;
        // Loading the list also reaches the storage, so those calls are left out and a test can
        // compare the rest exactly.
        for (const auto& call : storage.calls())
            if (call.operation != "get_list")
                out.push_back(call.operation);
        return out;
    }
    // Indexes all recorded calls, get_list included, so it is not a position in operations(). It
    // needs at least one call: with none, 0 - 1 wraps round to the largest size_t.
    std::size_t last_call() const { return storage.calls().size() - 1; }

    // The list keeps ownership; the pointer is dead once the item leaves the list. An index out of
    // range throws.
    quobit::cloud_document_list_item* item(std::size_t i) { return list->get_items().at(i).get(); }

    support::manual_event_queue queue;
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    support::recording_ui_theme* theme = nullptr;
    quobit::ui::qt_document_manager_ui ui{nullptr, queue};
    std::unique_ptr<support::scripted_document_list> list;
    std::unique_ptr<quobit::multi_document_manager> manager;
    std::unique_ptr<quobit::ui::dialog> opened;
    // Later members are destroyed first, so this vector goes before opened, whose handler writes
    // to it. TearDown has released the dialog by then.
    std::vector<int> outcomes;
};

TEST_F(document_name_dialogs_test, blank_names_are_refused_without_a_request)
{
    for (const QString& name : {QString(), QString("   "), QString("\t ")}) {
        SCOPED_TRACE(name.toStdString());
        // One theme serves all three passes, so the box of the previous name has to go before
        // counting.
        theme->boxes.clear();
        open(std::make_unique<quobit::ui::new_document_dialog>(*manager, nullptr));
        EXPECT_EQ(opened->widget()->windowTitle(), "New Document");
        EXPECT_EQ(field()->placeholderText(), "Document name");
        field()->setText(name);
        click(QDialogButtonBox::Ok);
        ASSERT_EQ(theme->boxes.size(), 1u);
        EXPECT_EQ(theme->boxes[0].title, "Error");
        EXPECT_EQ(theme->boxes[0].text, "Document name must not be empty.");
        EXPECT_EQ(theme->boxes[0].parent, opened->widget());
        // The refusal comes before the waiting state, so the user can correct the name at once.
        EXPECT_TRUE(opened->widget()->isEnabled());
        EXPECT_TRUE(opened->widget()->isVisible());
        EXPECT_TRUE(operations().empty());
    }
}

TEST_F(document_name_dialogs_test, a_new_name_is_sent_untrimmed_once_and_selected_on_success)
{
    open(std::make_unique<quobit::ui::new_document_dialog>(*manager, nullptr));
    field()->setText("  Draft  ");
    click(QDialogButtonBox::Ok);
    click(QDialogButtonBox::Ok); // disabled meanwhile: no second request
    ASSERT_EQ(operations(), std::vector<std::string>{"create"});
    // Spaces count only in the test for a blank name; the text itself is sent as typed.
    EXPECT_EQ(storage.call(last_call()).name, L"  Draft  ");
    EXPECT_FALSE(opened->widget()->isEnabled());
    storage.answer(last_call(), result<quobit::document_storage_item>{{}, {{L"3", L"  Draft  ", 2, ""}}});
    EXPECT_EQ(outcomes, std::vector<int>{1});
    ASSERT_NE(manager->get_selected_cloud_document(), nullptr);
    EXPECT_EQ(manager->get_selected_cloud_document()->name, L"  Draft  ");
}

TEST_F(document_name_dialogs_test, a_failed_create_keeps_the_dialog_open_with_the_name)
{
    open(std::make_unique<quobit::ui::new_document_dialog>(*manager, nullptr));
    field()->setText("Draft");
    click(QDialogButtonBox::Ok);
    storage.fail(last_call(), L"Quota exceeded");
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, "Error");
    EXPECT_EQ(theme->boxes[0].text, "Quota exceeded");
    // A failure ends the waiting state without finishing the dialog, so the same text can be sent
    // again.
    EXPECT_TRUE(opened->widget()->isEnabled());
    EXPECT_EQ(field()->text(), "Draft");
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(document_name_dialogs_test, destroying_a_waiting_dialog_cancels_its_completion)
{
    open(std::make_unique<quobit::ui::new_document_dialog>(*manager, nullptr));
    field()->setText("Draft");
    click(QDialogButtonBox::Ok);
    // The create call is still unanswered here. Had the dialog kept listening, the failure below
    // would raise an error box.
    opened.reset();
    // The request itself goes on for the document list; the dialog hears nothing.
    storage.fail(last_call(), L"late");
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(document_name_dialogs_test, rename_starts_with_the_whole_name_selected_and_keeps_the_chat_id)
{
    open(std::make_unique<quobit::ui::rename_document_dialog>(*list, item(0), nullptr));
    EXPECT_EQ(opened->widget()->windowTitle(), "Rename Document");
    EXPECT_EQ(field()->text(), "Notes");
    EXPECT_EQ(field()->selectedText(), "Notes");
    click(QDialogButtonBox::Ok); // the same name is still sent
    ASSERT_EQ(operations(), std::vector<std::string>{"update"});
    EXPECT_EQ(storage.call(last_call()).item.name, L"Notes");
    // An update sends the whole item and not just its name, so the chat id has to travel with it
    // unchanged.
    EXPECT_EQ(storage.call(last_call()).item.chat_id, "chat-1");
    storage.answer(last_call(), result<bool>{{}, false}); // false still counts as success
    EXPECT_EQ(outcomes, std::vector<int>{1});
}

TEST_F(document_name_dialogs_test, rename_sends_spaces_and_reports_failures)
{
    open(std::make_unique<quobit::ui::rename_document_dialog>(*list, item(1), nullptr));
    field()->setText("   ");
    click(QDialogButtonBox::Ok);
    // As with a new document, a name of spaces alone is refused, and the dialog stays ready for
    // the next text.
    EXPECT_TRUE(operations().empty());
    field()->setText(" Plans 2 ");
    click(QDialogButtonBox::Ok);
    EXPECT_EQ(storage.call(last_call()).item.name, L" Plans 2 ");
    storage.fail(last_call(), L"Name taken");
    EXPECT_EQ(theme->boxes.back().text, "Name taken");
    EXPECT_TRUE(outcomes.empty());
    // The second click sends a new update, so last_call() now means the retry and no longer the
    // failed request.
    click(QDialogButtonBox::Ok);
    storage.answer(last_call(), result<bool>{{}, true});
    // The list's own item carries the new name once the storage has confirmed it.
    EXPECT_EQ(item(1)->name, L" Plans 2 ");
    EXPECT_EQ(outcomes, std::vector<int>{1});
}

TEST_F(document_name_dialogs_test, rename_closes_when_its_item_leaves_the_list)
{
    open(std::make_unique<quobit::ui::rename_document_dialog>(*list, item(0), nullptr));
    field()->setText("Other");
    // The delete is now the newest call, so the answer below removes item 0 while the dialog still
    // shows it.
    list->delete_document(item(0), {}).release();
    storage.answer(last_call(), result<bool>{{}, true}); // the item is freed now
    EXPECT_EQ(outcomes, std::vector<int>{0});
    // OK on the closed dialog touches nothing of the freed item.
    click(QDialogButtonBox::Ok);
    EXPECT_EQ(operations(), std::vector<std::string>{"delete_document"});
}

TEST_F(document_name_dialogs_test, the_ui_opens_the_dialogs_and_releases_them_when_they_close)
{
    ui.show_cloud_document_new_dialog(*manager);
    ui.show_cloud_document_rename_dialog(*list, item(1));
    QStringList titles;
    // The ui hands back no dialog, so the open ones are found by title among the application's
    // windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle() == "New Document" || w->windowTitle() == "Rename Document"))
            titles << w->windowTitle();
    // topLevelWidgets() promises no order, so the titles are sorted before comparing.
    titles.sort();
    EXPECT_EQ(titles, QStringList({"New Document", "Rename Document"}));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle() == "New Document" || w->windowTitle() == "Rename Document"))
            w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    support::deliver_events();
    // Hidden windows count here as well: a dialog that was closed but not deleted would still be
    // found.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_NE(w->windowTitle(), "New Document");
        EXPECT_NE(w->windowTitle(), "Rename Document");
    }
}

} // namespace
