/*
 * Checks that a tab strip and a page stack stay in step with the document manager that owns the
 * documents. The fixture feeds scripted documents into a real manager and builds the widget over
 * it. Tests then act from either side, through the manager and its documents or through the bar's
 * tabs and signals, and compare the manager's selection, the tabs and the pages. Tests that reach
 * a question queue its answer in the theme before the click that raises it, and deliver events
 * before looking at the outcome.
 */
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "quobit/ui/open_documents/qt_document_manager_ui.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/session/multi_document_manager.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_storage.h"
#include "support/scripted_documents.h"
#include "support/ui/recording_ui_theme.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quobit::ui::document_list_widget;

// The real multi-document manager over scripted documents, asking the user
// through the Qt document manager UI and the recording theme.
class document_list_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture keeps the installed theme's address so that tests can queue answers in it
        // and read the boxes it recorded.
        theme = &support::recording_ui_theme::install();
        list = std::make_unique<support::scripted_document_list>(queue, settings, storage);
        manager = std::make_unique<quobit::multi_document_manager>(
            *list, queue, ui, [this](quobit::cloud_document_list_item* item) {
                return std::make_unique<support::scripted_cloud_document>(docs, *list, item);
            });
    }

    void TearDown() override
    {
        // The widget was built on a reference to the manager, so it goes first. The list, also
        // passed to the manager by reference, is destroyed later with the fixture's members.
        widget.reset();
        manager.reset();
    }

    // Returns a plain pointer to a document that the manager owns, so it must not be used once
    // that document is closed. The factory has to run inside add_document, because doc is read
    // right after the call.
    support::scripted_file_document* add(const std::wstring& name, bool modified = false)
    {
        support::scripted_file_document* doc = nullptr;
        manager->add_document([&] {
            auto made = std::make_unique<support::scripted_file_document>(docs, "", name, modified);
            doc = made.get();
            return made;
        });
        return doc;
    }

    void make_widget()
    {
        // Each page is a label showing the length of the name, which is enough to give every
        // document a page widget of its own.
        widget = std::make_unique<document_list_widget>(
            *manager, [](quobit::document* doc) { return new QLabel(QString("page %1").arg(doc->get_name().size())); },
            nullptr);
    }

    // Needs make_widget() first, since it dereferences the widget.
    quobit::ui::document_tab_bar& bar() { return *widget->get_tab_bar(); }

    QString tab_texts()
    {
        QStringList out;
        for (int i = 0; i < bar().count(); ++i)
            out << bar().tab(i)->text();
        return out.join(",");
    }

    // The selected document is the current tab and the shown page.
    void expect_shown(quobit::document* doc)
    {
        ASSERT_EQ(manager->get_selected_document(), doc);
        const auto& documents = widget->get_documents();
        // The position comes from the widget's own order, which can differ from the manager's
        // after a tab has moved.
        const auto position = std::find(documents.begin(), documents.end(), doc) - documents.begin();
        EXPECT_EQ(bar().current_index(), position);
        EXPECT_EQ(widget->get_stack()->currentWidget(), widget->get_page(doc));
    }

    support::manual_event_queue queue;
    std::vector<std::wstring> log;
    // Takes log when constructed, so log is declared before it. In the same way, queue stands
    // before ui.
    support::document_script docs{log};
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    support::recording_ui_theme* theme = nullptr;
    quobit::ui::qt_document_manager_ui ui{nullptr, queue};
    std::unique_ptr<support::scripted_document_list> list;
    std::unique_ptr<quobit::multi_document_manager> manager;
    std::unique_ptr<document_list_widget> widget;
};

TEST_F(document_list_widget_test, starts_with_the_managers_documents_and_selection)
{
    // The documents exist before the widget here, so their tabs must come from its construction
    // and not from a later notification.
    add(L"A");
    auto* b = add(L"B");
    add(L"");
    manager->set_selected_document(b);
    make_widget();
    EXPECT_EQ(tab_texts(), "A,B,Untitled");
    EXPECT_EQ(widget->get_stack()->count(), 3);
    expect_shown(b);
}

TEST_F(document_list_widget_test, added_documents_become_tabs_and_are_selected)
{
    // The reverse order: the widget starts empty and must follow each addition.
    make_widget();
    auto* a = add(L"A");
    expect_shown(a);
    auto* b = add(L"B");
    EXPECT_EQ(tab_texts(), "A,B");
    expect_shown(b);
}

TEST_F(document_list_widget_test, clicking_a_tab_selects_its_document)
{
    auto* a = add(L"A");
    add(L"B");
    make_widget();
    bar().set_current_index(0);
    expect_shown(a);
}

TEST_F(document_list_widget_test, renames_and_modified_marks_follow_the_document)
{
    auto* a = add(L"A");
    make_widget();
    a->name_changed(L"");
    EXPECT_EQ(bar().tab(0)->text(), "Untitled");
    a->name_changed(L"Renamed");
    EXPECT_EQ(bar().tab(0)->text(), "Renamed");
    EXPECT_FALSE(bar().tab(0)->is_modified());
    a->set_modified(true);
    EXPECT_TRUE(bar().tab(0)->is_modified());
    a->set_modified(false);
    EXPECT_FALSE(bar().tab(0)->is_modified());

    // A name of megabytes (from the service) is cut for the tab.
    std::wstring huge;
    // The text is 17 characters long, so the loop ends at 20,971,523, the first multiple of 17
    // that reaches 20 * 1024 * 1024.
    while (huge.size() < 20 * 1024 * 1024)
        huge += L"Quarterly report ";
    a->name_changed(huge);
    EXPECT_EQ(bar().tab(0)->text(), utf::to_qstring(std::wstring_view(huge).substr(0, 1000)) + QChar(0x2026));
    widget->show();
    widget->adjustSize();
    EXPECT_FALSE(widget->grab().isNull());
    // The cut must also apply to a tab created with the long name, not just to a rename: 1000
    // characters plus the ellipsis make 1001.
    auto* b = add(huge);
    EXPECT_EQ(manager->get_selected_document(), b);
    EXPECT_EQ(bar().tab(1)->text().size(), 1001);
}

TEST_F(document_list_widget_test, closing_a_tab_that_is_not_selected_keeps_the_selection)
{
    auto* a = add(L"A");
    auto* b = add(L"B");
    auto* c = add(L"C");
    make_widget();
    manager->set_selected_document(b);
    std::vector<quobit::document*> offered;
    // Declared after the vector it fills, so it disconnects before that vector is destroyed.
    boost::signals2::scoped_connection probe =
        manager->after_document_selected.connect([&] { offered.push_back(manager->get_selected_document()); });
    // With B current at index 1, removing tab 0 leaves the bar's current index at 1, which is now
    // C. The widget has to bring it back to B at index 0 without passing C to the manager.
    bar().tab(0)->close_button()->click();
    EXPECT_EQ(tab_texts(), "B,C");
    // C was never selected in the manager on the way.
    for (auto* doc : offered) {
        EXPECT_EQ(doc, b);
    }
    expect_shown(b);
    (void)a;
    (void)c;
}

TEST_F(document_list_widget_test, closing_the_selected_tab_shows_the_managers_next_choice)
{
    add(L"A");
    auto* b = add(L"B");
    auto* c = add(L"C");
    make_widget();
    manager->set_selected_document(b);
    // B leaves index 1 and C moves into it, so the next click on tab 1 closes C and leaves A.
    bar().tab(1)->close_button()->click();
    EXPECT_EQ(tab_texts(), "A,C");
    expect_shown(c);
    bar().tab(1)->close_button()->click();
    EXPECT_EQ(tab_texts(), "A");
    expect_shown(manager->get_documents().at(0));
    bar().tab(0)->close_button()->click();
    EXPECT_EQ(bar().count(), 0);
    EXPECT_EQ(widget->get_stack()->count(), 0);
}

TEST_F(document_list_widget_test, a_modified_tab_closes_only_after_the_question)
{
    add(L"A");
    add(L"B", true);
    make_widget();
    theme->question_answers.push_back(QMessageBox::Cancel);
    bar().tab(1)->close_button()->click();
    support::deliver_events();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].text, "Do you want to save changes to \"B\"?");
    EXPECT_EQ(tab_texts(), "A,B");

    theme->question_answers.push_back(QMessageBox::Discard);
    bar().tab(1)->close_button()->click();
    support::deliver_events();
    EXPECT_EQ(tab_texts(), "A");
}

TEST_F(document_list_widget_test, moved_tabs_change_what_an_index_means_but_not_the_managers_order)
{
    auto* a = add(L"A");
    auto* b = add(L"B");
    auto* c = add(L"C");
    make_widget();
    // Emitting the signal by hand runs only what is connected to it, not the bar's drag code, so
    // the checks look at the document orders and not at tab texts.
    emit bar().tab_moved(0, 2); // as the bar reports a drag of A behind C
    EXPECT_EQ(widget->get_documents(), (std::vector<quobit::document*>{b, c, a}));
    EXPECT_EQ(manager->get_documents(), (std::vector<quobit::document*>{a, b, c}));
    // The stack keeps its pages; selection by tab uses the new order.
    EXPECT_EQ(widget->get_stack()->indexOf(widget->get_page(a)), 0);
}

TEST_F(document_list_widget_test, close_all_asks_once_through_the_theme)
{
    add(L"A", true);
    add(L"B", true);
    add(L"C");
    make_widget();
    theme->question_answers.push_back(QMessageBox::Cancel);
    bar().toolbar()->actions().at(0)->trigger();
    support::deliver_events();
    ASSERT_EQ(theme->boxes.size(), 1u);
    // The count covers the modified A and B but not C.
    EXPECT_EQ(theme->boxes[0].text, "2 document(s) have unsaved changes. Save all changes?");
    EXPECT_EQ(bar().count(), 3);

    theme->question_answers.push_back(QMessageBox::Discard);
    bar().toolbar()->actions().at(0)->trigger();
    support::deliver_events();
    // Closing everything also depends on work in the manual queue, which the test runs itself,
    // with Qt events delivered before and after it.
    queue.impl().run_pending();
    support::deliver_events();
    EXPECT_EQ(bar().count(), 0);
    EXPECT_EQ(widget->get_stack()->count(), 0);
}

} // namespace
