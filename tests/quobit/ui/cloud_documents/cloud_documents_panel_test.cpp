/*
 * Drives the cloud documents panel with synthetic input and checks what reaches the view's
 * signals, the document manager and the storage. The fixture seeds three cached documents, then
 * builds the list, with the manager and the model on top of it; make_panel() adds the widget and
 * records the view's requests as text. Mouse, tooltip and menu events go to the viewport, mostly
 * at points computed from the delegate's own rectangles. Outcomes are read from the delegate's row
 * numbers, the recorded requests, the theme's recorded boxes and the storage calls. The last two
 * tests cover the dock and the action set, which need no make_panel().
 */
#include "quobit/ui/cloud_documents/cloud_document_actions.h"
#include "quobit/ui/cloud_documents/cloud_document_list_model.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "quobit/ui/cloud_documents/cloud_documents_dock_widget.h"
#include "quobit/ui/cloud_documents/cloud_documents_widget.h"
#include "quobit/ui/cloud_documents/document_list_delegate.h"
#include "quobit/ui/open_documents/qt_document_manager_ui.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/settings_list.h"
#include "quobit/session/multi_document_manager.h"
#include "support/build_tree_paths.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_storage.h"
#include "support/scripted_documents.h"
#include "support/ui/recording_ui_theme.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <class T>
using result = quobit::async::async_result<T>;
using quobit::ui::cloud_document_list_view;

// sendEvent() delivers synchronously, so the effect can be checked on the next line. button is the
// one that changed and buttons are those held after the event: a press passes the same button for
// both, a release passes none as held, and a move has no button of its own.
void send_mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The panel over the real document manager and a list of scripted storages
// holding "Notes", "Plans" and "Ideas"; questions answered by the recording theme.
class cloud_documents_panel_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = &support::recording_ui_theme::install();
        std::vector<quobit::document_storage_item> cached{
            {L"1", L"Notes", 1, ""}, {L"2", L"Plans", 1, ""}, {L"3", L"Ideas", 1, ""}};
        // Has to precede the construction of the list, which takes its items from this entry.
        quobit::write_settings_list(settings, "document_list", cached);
        list = std::make_unique<support::scripted_document_list>(queue, settings, storage);
        // The factory looks up list when it is called, not when it is created, so a document it
        // makes belongs to the list the fixture holds at that moment.
        manager = std::make_unique<quobit::multi_document_manager>(
            *list, queue, ui, [this](quobit::cloud_document_list_item* item) {
                return std::make_unique<support::scripted_cloud_document>(docs, *list, item);
            });
        model = std::make_unique<quobit::ui::cloud_document_list_model>(*list, nullptr);
    }

    void TearDown() override
    {
        // The panel goes while the manager and model it was given still exist. Events it leaves
        // behind are then delivered before the remaining members are destroyed.
        panel.reset();
        support::deliver_events();
    }

    // Shows the panel at a fixed size and runs pending events, so that the view is laid out before
    // a test asks for row rectangles. It can be called again after panel.reset(); view then points
    // into the new panel.
    void make_panel()
    {
        panel = std::make_unique<quobit::ui::cloud_documents_widget>(*manager, *model, true, nullptr);
        panel->resize(300, 300);
        panel->show();
        QApplication::processEvents();
        view = panel->get_view();
        // The loop works because the three signals have one type; comparing addresses tells which
        // one is being connected.
        for (auto* signal : {&view->download_requested, &view->delete_requested, &view->rename_requested}) {
            const char* kind = signal == &view->download_requested ? "download"
                : signal == &view->delete_requested                ? "delete"
                                                                   : "rename";
            connections.emplace_back(signal->connect([this, kind](const quobit::cloud_document_list_item* item) {
                // The name is copied out at once, so a recorded request such as "delete Ideas"
                // stays readable after its item is gone.
                requests.push_back(std::string(kind) + " " + utf::to_qstring(item->name).toStdString());
            }));
        }
    }

    quobit::ui::document_list_delegate& delegate() { return *view->get_delegate(); }
    QWidget* viewport() { return view->viewport(); }
    // In viewport coordinates, which is what the mouse events below expect. It needs the view, so
    // make_panel() has to come first.
    QRect row_rect(int row) { return view->visualRect(model->index(row, 0)); }
    QPoint text_point(int row) { return quobit::ui::document_list_delegate::text_rect(row_rect(row)).center(); }
    QPoint download_point(int row)
    {
        return quobit::ui::document_list_delegate::download_button_rect(row_rect(row)).center();
    }
    QPoint delete_point(int row)
    {
        return quobit::ui::document_list_delegate::delete_button_rect(row_rect(row)).center();
    }

    // Pass the held button for a drag, as the button test does between press and release; the
    // default is a plain hover.
    void move(QPoint pos, Qt::MouseButtons buttons = Qt::NoButton)
    {
        send_mouse(viewport(), QEvent::MouseMove, pos, Qt::NoButton, buttons);
    }
    void press(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        send_mouse(viewport(), QEvent::MouseButtonPress, pos, button, button);
    }
    void release(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        send_mouse(viewport(), QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    }

    // The order is hovered row, row with the pointer on its download button, row with the pointer
    // on its delete button, with -1 for none. {1, -1, 1} means the pointer is on the delete button
    // of row 1.
    std::vector<int> hover()
    {
        return {delegate().hover_row, delegate().download_hover_row, delegate().delete_hover_row};
    }
    // Download row first, then delete row: {0, -1} is a press on the download button of row 0.
    std::vector<int> pressed() { return {delegate().download_pressed_row, delegate().delete_pressed_row}; }

    // The list owns the item, so the pointer is good until that item is deleted. Positions shift
    // on deletion, so fetch it again afterwards.
    quobit::cloud_document_list_item* item(std::size_t i) { return list->get_items().at(i).get(); }

    support::manual_event_queue queue;
    std::vector<std::wstring> log;
    // Built from log, which therefore has to be declared before it.
    support::document_script docs{log};
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    support::recording_ui_theme* theme = nullptr;
    quobit::ui::qt_document_manager_ui ui{nullptr, queue};
    // Destruction runs in reverse order, so the model and the manager go before the list they
    // refer to, and the list goes before the queue, settings and script it was built with.
    std::unique_ptr<support::scripted_document_list> list;
    std::unique_ptr<quobit::multi_document_manager> manager;
    std::unique_ptr<quobit::ui::cloud_document_list_model> model;
    std::unique_ptr<quobit::ui::cloud_documents_widget> panel;
    // Points into the panel: null before make_panel() and stale after panel.reset().
    cloud_document_list_view* view = nullptr;
    std::vector<std::string> requests;
    // These outlive the panel, which is reset earlier. A scoped_connection does not keep its
    // signal alive, and disconnecting after the signal is gone has no effect, so entries from a
    // former panel can stay here.
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST_F(cloud_documents_panel_test, hover_rows_follow_the_pointer)
{
    make_panel();
    move(text_point(1));
    EXPECT_EQ(hover(), (std::vector<int>{1, -1, -1}));
    move(delete_point(1));
    EXPECT_EQ(hover(), (std::vector<int>{1, -1, 1}));
    move(download_point(1));
    EXPECT_EQ(hover(), (std::vector<int>{1, 1, -1}));
    move(text_point(1));
    EXPECT_EQ(hover(), (std::vector<int>{1, -1, -1}));
    move(QPoint(10, row_rect(2).bottom() + 20)); // below the rows
    EXPECT_EQ(hover(), (std::vector<int>{-1, -1, -1}));
    move(text_point(0));
    // The pointer can leave the viewport without a last move over empty space, so Leave has to
    // clear the hover rows by itself.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport(), &leave);
    EXPECT_EQ(hover(), (std::vector<int>{-1, -1, -1}));
}

TEST_F(cloud_documents_panel_test, a_button_acts_only_on_press_and_release_over_it)
{
    make_panel();
    struct row {
        const char* name;
        std::function<QPoint()> press_at, release_at;
        std::vector<std::string> expected;
    };
    // A request needs press and release on the same button of the same row. "other button" slides
    // from download to delete within row 1, and "other row" goes from delete in row 1 to delete in
    // row 2; neither counts as a click.
    const row rows[] = {
        {"download", [this] { return download_point(1); }, [this] { return download_point(1); }, {"download Plans"}},
        {"delete", [this] { return delete_point(2); }, [this] { return delete_point(2); }, {"delete Ideas"}},
        {"moved off", [this] { return download_point(1); }, [this] { return text_point(1); }, {}},
        {"other button", [this] { return download_point(1); }, [this] { return delete_point(1); }, {}},
        {"other row", [this] { return delete_point(1); }, [this] { return delete_point(2); }, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        requests.clear();
        move(r.press_at());
        press(r.press_at());
        // Makes sure the press did arm a button. Without this the cases that expect no request
        // would pass even if the press had missed.
        EXPECT_NE(pressed(), (std::vector<int>{-1, -1}));
        move(r.release_at(), Qt::LeftButton);
        release(r.release_at());
        EXPECT_EQ(requests, r.expected);
        // The pressed row is cleared wherever the release lands, so one case cannot leak into the
        // next.
        EXPECT_EQ(pressed(), (std::vector<int>{-1, -1}));
    }
    // A press on a button also makes its row current, and with it the manager's selection.
    move(download_point(2));
    press(download_point(2));
    release(download_point(2));
    EXPECT_EQ(manager->get_selected_cloud_document(), item(2));
}

TEST_F(cloud_documents_panel_test, leaving_while_pressed_keeps_the_pressed_row_until_release)
{
    make_panel();
    move(download_point(0));
    press(download_point(0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport(), &leave);
    EXPECT_EQ(pressed(), (std::vector<int>{0, -1}));
    EXPECT_EQ(hover(), (std::vector<int>{-1, -1, -1}));
    // Qt keeps sending mouse events to the pressed widget while a button is held, so a release can
    // arrive with a position outside it. It has to clear the pressed row and, being over no
    // button, raise no request.
    release(QPoint(-5, -5));
    EXPECT_EQ(pressed(), (std::vector<int>{-1, -1}));
    EXPECT_TRUE(requests.empty());
}

TEST_F(cloud_documents_panel_test, tooltips_name_the_buttons)
{
    make_panel();
    struct row {
        QPoint pos;
        QString text;
    };
    // An empty text means that no tooltip may be visible. That case comes first, before this test
    // has shown one.
    for (const auto& r : {row{text_point(0), ""}, row{download_point(0), "Download"}, row{delete_point(0), "Delete"}}) {
        SCOPED_TRACE(r.text.toStdString());
        QHelpEvent help(QEvent::ToolTip, r.pos, viewport()->mapToGlobal(r.pos));
        QApplication::sendEvent(viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), r.text);
    }
}

TEST_F(cloud_documents_panel_test, the_context_menu_acts_on_the_row_under_the_pointer)
{
    make_panel();
    // The current row and the row under the pointer differ on purpose: a menu that went by the
    // current row would request "rename Notes" instead of "rename Ideas".
    view->setCurrentIndex(model->index(0, 0));
    QStringList seen;
    // The menu runs its own event loop inside the sendEvent() call below, so the test can reach it
    // just from a timer set beforehand, which fires within that loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            seen << (action->isSeparator() ? "-" : action->text());
        for (QAction* action : menu->actions())
            if (action->text() == "Rename")
                action->trigger();
        // Triggering an action from code does not close the menu. Without this the menu's loop
        // would go on and sendEvent() would not return.
        menu->close();
    });
    const QPoint pos = text_point(2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport()->mapToGlobal(pos));
    QApplication::sendEvent(viewport(), &event);
    EXPECT_EQ(seen, QStringList({"Download", "Rename", "-", "Delete"}));
    EXPECT_EQ(requests, std::vector<std::string>{"rename Ideas"});
    EXPECT_EQ(view->currentIndex().row(), 0); // the selection did not move
}

TEST_F(cloud_documents_panel_test, an_entry_chosen_after_its_row_left_the_list_does_nothing)
{
    make_panel();
    // The fourth document makes three rounds possible: they start with 4, 3 and 2 rows, and a
    // round needs at least two so that a neighbour can move up.
    list->create(L"Drafts", {}, {}).release();
    storage.answer(storage.calls().size() - 1, result<quobit::document_storage_item>{{}, {{L"4", L"Drafts", 2, ""}}});
    // Each round the item under the pointer is deleted while the menu is
    // open; the row below moves up into its place.
    for (const QString entry : {"Download", "Rename", "Delete"}) {
        SCOPED_TRACE(entry.toStdString());
        ASSERT_GE(model->rowCount(), 2);
        // Read before the deletion. In the first round "Notes" is deleted, and row 0 must then
        // hold "Plans", untouched by the chosen entry.
        const std::wstring next_name = item(1)->name;
        const std::size_t calls_before = storage.calls().size();
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // From here on the menu refers to an item that has left the list. An entry that went
            // by row number would act on the neighbour, and one that kept a bare pointer would
            // follow it to a destroyed item.
            list->delete_document(item(0), {}).release();
            storage.answer(storage.calls().size() - 1, result<bool>{{}, true});
            for (QAction* action : menu->actions())
                if (action->text() == entry)
                    action->trigger();
            menu->close();
        });
        const QPoint pos = text_point(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport()->mapToGlobal(pos));
        QApplication::sendEvent(viewport(), &event);
        support::deliver_events();
        EXPECT_EQ(item(0)->name, next_name);
        // The checks cover the ways an entry could still take effect: a request from the view, a
        // question, a file dialog, a rename field, or a storage call beyond the test's own delete.
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(theme->boxes.empty());
        EXPECT_TRUE(theme->file_choices.empty());
        EXPECT_EQ(panel->findChild<QLineEdit*>(), nullptr);
        EXPECT_EQ(storage.calls().size(), calls_before + 1) << "only the delete of the test itself";
    }
}

TEST_F(cloud_documents_panel_test, a_name_of_megabytes_is_elided_into_its_row)
{
    // 20 MiB of name in the cached list: laid out as a whole it would hold
    // the window for good.
    QString huge;
    // 17 characters long. The loop stops at the first size not below 20 * 1024 * 1024 = 20971520,
    // which is 1233619 parts or 20971523 characters; the extra part.size() in reserve() covers
    // that overshoot.
    const QString part = QStringLiteral("Quarterly report ");
    huge.reserve(20 * 1024 * 1024 + part.size());
    while (huge.size() < 20 * 1024 * 1024)
        huge += part;
    std::vector<quobit::document_storage_item> cached{{L"1", utf::to_wstring(huge), 1, ""}, {L"2", L"Plans", 1, ""}};
    quobit::write_settings_list(settings, "document_list", cached);
    // SetUp() has already built the model and the manager on the three short names. Both refer to
    // the old list, so they have to go before the assignment to list destroys it.
    model.reset();
    manager.reset();
    list = std::make_unique<support::scripted_document_list>(queue, settings, storage);
    manager = std::make_unique<quobit::multi_document_manager>(
        *list, queue, ui, [this](quobit::cloud_document_list_item* item) {
            return std::make_unique<support::scripted_cloud_document>(docs, *list, item);
        });
    model = std::make_unique<quobit::ui::cloud_document_list_model>(*list, nullptr);

    make_panel();
    // The whole name stays in the list and in the model's edit text.
    EXPECT_EQ(item(0)->name.size(), static_cast<std::size_t>(huge.size()));
    EXPECT_EQ(model->data(model->index(0, 0), Qt::EditRole).toString().size(), huge.size());
    const QString shown = model->data(model->index(0, 0)).toString();
    // 58 whole parts make 986 characters, so the cut at 1000 falls 14 characters into the next
    // part, after "Quarterly repo".
    EXPECT_EQ(shown, huge.left(1000) + QChar(0x2026));

    // grab() paints the panel right here, so the delegate has to draw the long name within this
    // call.
    const QImage image = panel->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // QImage::save() does not create missing directories.
    QDir().mkpath(support::screenshot_dir());
    EXPECT_TRUE(image.save(support::screenshot_dir() + "/documents_panel_long_name.png"));
    // The rows are as wide as the view, whatever the name.
    EXPECT_EQ(row_rect(0).width(), viewport()->width());
    EXPECT_EQ(row_rect(0).height(), row_rect(1).height());

    // The name is shortened twice: the model cuts it to 1000 characters, still far wider than a
    // row, and the delegate then elides it to the width of text_rect(). The option is filled from
    // the view so that the text is measured with the view's font.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = row_rect(0);
    const QString painted = quobit::ui::document_list_delegate::displayed_name(option, model->index(0, 0));
    EXPECT_TRUE(painted.startsWith("Quarterly report")) << painted.toStdString();
    EXPECT_TRUE(painted.endsWith(QChar(0x2026))) << painted.toStdString();
    EXPECT_LE(QFontMetrics(option.font).horizontalAdvance(painted),
              quobit::ui::document_list_delegate::text_rect(option.rect).width());
    option.rect = row_rect(1);
    EXPECT_EQ(quobit::ui::document_list_delegate::displayed_name(option, model->index(1, 0)), "Plans");
}

TEST_F(cloud_documents_panel_test, no_menu_below_the_rows)
{
    make_panel();
    bool opened = false;
    // Should a menu open after all, its loop would hold sendEvent(). The timer notes the popup and
    // closes it, so the test ends with a failed check instead of hanging.
    QTimer::singleShot(0, [&] {
        if (auto* popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    const QPoint pos(10, row_rect(2).bottom() + 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport()->mapToGlobal(pos));
    QApplication::sendEvent(viewport(), &event);
    support::deliver_events();
    EXPECT_FALSE(opened);
}

TEST_F(cloud_documents_panel_test, current_row_and_selected_cloud_document_follow_each_other)
{
    make_panel();
    view->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(manager->get_selected_cloud_document(), item(1));
    manager->set_selected_cloud_document(item(2));
    EXPECT_EQ(view->currentIndex().row(), 2);
    manager->set_selected_cloud_document(nullptr);
    // Looks at the selected rows, since Qt keeps the current index separate from the selection.
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
    // A selection made before the panel existed is shown.
    panel.reset();
    // Set while no panel exists, so no change signal can reach the next one; it has to ask the
    // manager when it is built.
    manager->set_selected_cloud_document(item(0));
    make_panel();
    EXPECT_EQ(view->currentIndex().row(), 0);
}

TEST_F(cloud_documents_panel_test, removing_the_current_row_clears_the_managers_selection)
{
    make_panel();
    // The last row is used, so after the deletion row 2 no longer exists and nothing moves up into
    // it.
    view->setCurrentIndex(model->index(2, 0));
    list->delete_document(item(2), {}).release();
    storage.answer(storage.calls().size() - 1, result<bool>{{}, true});
    EXPECT_EQ(model->rowCount(), 2);
    // The manager follows the current row, or drops the removed item itself.
    auto* selected = manager->get_selected_cloud_document();
    // Several outcomes are accepted, but not a pointer to the deleted item. The comparison uses
    // addresses alone, so a stale pointer fails here without being followed. If something is
    // selected, the view's current row has to agree with it.
    EXPECT_TRUE(selected == nullptr || selected == item(0) || selected == item(1));
    if (selected) {
        EXPECT_EQ(model->get_item(view->currentIndex().row()), selected);
    }
}

TEST_F(cloud_documents_panel_test, double_click_opens_the_row_and_nothing_below)
{
    make_panel();
    const QPoint below(10, row_rect(2).bottom() + 20);
    send_mouse(viewport(), QEvent::MouseButtonDblClick, below, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(manager->get_documents().empty());
    // Emitting the signal directly tests the way from the view to the manager; the event sent
    // above tests that a position below the rows yields no row to open.
    emit view->doubleClicked(model->index(1, 0));
    ASSERT_EQ(manager->get_documents().size(), 1u);
    EXPECT_EQ(manager->get_documents()[0]->get_name(), L"Plans");
}

TEST_F(cloud_documents_panel_test, delete_asks_first_and_rename_opens_the_dialog)
{
    make_panel();
    // The answer has to be queued before the click that leads to the question. With No, the three
    // rows must remain.
    theme->question_answers.push_back(QMessageBox::No);
    move(delete_point(0));
    press(delete_point(0));
    release(delete_point(0));
    support::deliver_events();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].text, "Are you sure you want to remove document Notes?");
    EXPECT_EQ(model->rowCount(), 3);

    panel->on_rename_document_clicked(item(1));
    auto* field = panel->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Plans");
    // window() climbs from the field to the dialog around it. After Cancel and the delivered
    // events the field must no longer exist, so hiding the dialog would not be enough.
    auto* box = field->window()->findChild<QDialogButtonBox*>();
    box->button(QDialogButtonBox::Cancel)->click();
    support::deliver_events();
    EXPECT_EQ(panel->findChild<QLineEdit*>(), nullptr);
}

TEST_F(cloud_documents_panel_test, the_dock_carries_the_panel_and_its_two_actions_once)
{
    QMainWindow window;
    // The window is the parent and deletes the dock. As a local it goes at the end of the test,
    // before the fixture's manager and model.
    auto* dock = new quobit::ui::cloud_documents_dock_widget(*manager, *model, &window);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    // Hiding and showing the dock again would reveal toolbar actions that are added on each show;
    // the counts below must still be 1.
    dock->hide();
    dock->show();
    QApplication::processEvents();
    EXPECT_EQ(dock->objectName(), "ui/cloud_documents_dock_widget");
    EXPECT_EQ(dock->get_panel()->objectName(), "ui/main_page/left_panel");
    EXPECT_EQ(dock->title(), "Documents");
    QStringList texts;
    for (auto* toolbar : dock->findChildren<QToolBar*>())
        for (QAction* action : toolbar->actions())
            texts << action->text();
    EXPECT_EQ(texts.count("New Document"), 1);
    EXPECT_EQ(texts.count("Upload Document"), 1);
    dock->get_panel()->get_new_document_action()->trigger();
    support::deliver_events();
    bool new_dialog = false;
    // trigger() has returned although the dialog is open, so the dialog does not block and can be
    // found by its title among the top-level windows. Cancelling it keeps it from staying open
    // into later tests.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "New Document") {
            new_dialog = true;
            w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        }
    EXPECT_TRUE(new_dialog);
    support::deliver_events();
}

TEST_F(cloud_documents_panel_test, item_actions_need_a_selected_cloud_document)
{
    manager->set_selected_cloud_document(nullptr); // the manager starts on the first item
    quobit::ui::cloud_document_actions actions(*manager);
    const auto& all = actions.get_actions();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(all[2]->isSeparator());
    QStringList texts;
    for (QAction* action : all)
        texts << action->text();
    EXPECT_EQ(texts,
              QStringList(
                  {"New Document", "Upload Document", "", "Download document", "Rename document", "Delete document"}));
    // Reads the states anew on each call, so it can be compared before and after a change of
    // selection.
    auto enabled = [&] {
        std::vector<bool> out;
        for (QAction* action : all)
            out.push_back(action->isEnabled());
        return out;
    };
    // The separator is a QAction as well, which is why it appears as an empty text above and as an
    // enabled entry here. New and upload work without a document, so the last three flags alone
    // follow the selection.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false, false}));
    manager->set_selected_cloud_document(item(1));
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true, true}));
    theme->question_answers.push_back(QMessageBox::No);
    // Index 5 is "Delete document". It takes its target from the manager's selection, here
    // "Plans", with no view involved.
    all[5]->trigger();
    support::deliver_events();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].text, "Are you sure you want to remove document Plans?");
    manager->set_selected_cloud_document(nullptr);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false, false}));
}

} // namespace
