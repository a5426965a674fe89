// Renders the document tabs over a page and the Documents dock as the desktop
// program shows them, as PNGs under the build folder for a look by eye.

#include "quobit/ui/cloud_documents/cloud_document_list_model.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "quobit/ui/cloud_documents/cloud_documents_dock_widget.h"
#include "quobit/ui/cloud_documents/cloud_documents_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "quobit/ui/open_documents/qt_document_manager_ui.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/settings_list.h"
#include "quobit/session/multi_document_manager.h"
#include "support/build_tree_paths.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_storage.h"
#include "support/ui/recording_ui_theme.h"

#include <QDir>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Shows the widget and writes a picture of it under the screenshot folder. The assertions leave
// only this helper when they fail, so the calling test still goes on to its own expectations.
void save(QWidget& widget, const char* name)
{
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Also makes missing parent folders, and is content when the folder exists. A folder that
    // can't be made shows up as the failed save below.
    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/" + name + ".png";
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// The tab bar over a page of `text`, as the main window stacks them.
quobit::ui::document_tab_bar* add_tab_bar_over_page(QWidget& window, const QString& text)
{
    // A layout built on the window is installed there at once, and adding the page to it makes the
    // page a child of the window. The window thus deletes the layout, the bar and the page.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new quobit::ui::document_tab_bar(&window);
    layout->addWidget(bar);
    auto* page = new QPlainTextEdit(text);
    page->setFrameShape(QFrame::NoFrame);
    // The stretch of 1 against the bar's 0 gives the page the spare height.
    layout->addWidget(page, 1);
    return bar;
}

TEST(document_ui_screenshot_test, tabs_with_one_modified_over_a_page)
{
    support::recording_ui_theme::install();
    QWidget window;
    auto* bar = add_tab_bar_over_page(window, "Meeting notes\n\n- ship the tab bar\n- review the Documents panel");
    bar->add_tab("Notes");
    bar->add_tab("Plans");
    bar->add_tab("Untitled-1");
    // Tabs count from 0, so this is "Plans", which is also made current: the picture shows the
    // modified mark on the current tab.
    bar->set_tab_modified(1, true);
    bar->set_current_index(1);
    window.resize(560, 260);
    save(window, "document_tabs");
    EXPECT_EQ(bar->tab(1)->close_icon_name(), "dot-filled");
}

// A 200-character file name, current and modified, between two short ones.
TEST(document_ui_screenshot_test, tabs_with_a_long_name)
{
    support::recording_ui_theme::install();
    QWidget window;
    auto* bar = add_tab_bar_over_page(window, "The tab above holds a name of 200 characters.");
    bar->add_tab("Notes");
    // The phrase is 49 characters with its last space; four of them make 196, and ".txt" brings
    // the name to the 200 checked below.
    const QString name =
        QStringLiteral("Quarterly report on the migration of the archive ").repeated(4).left(196) + ".txt";
    // The new tab comes after "Notes", so its index is 1, the one used below.
    bar->set_current_index(bar->add_tab(name));
    bar->add_tab("Plans");
    bar->set_tab_modified(1, true);
    window.resize(760, 200);
    save(window, "document_tabs_long_name");
    // The tab must keep its whole text, however little of it is drawn.
    EXPECT_EQ(bar->tab(1)->text().size(), 200);
}

TEST(document_ui_screenshot_test, documents_dock_with_a_hovered_row)
{
    support::recording_ui_theme::install();
    support::manual_event_queue queue;
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    // Stored before the list is built, so the three documents are there whenever the list reads
    // its settings.
    quobit::write_settings_list(settings, "document_list",
                                std::vector<quobit::document_storage_item>{{L"1", L"Meeting notes", 1, ""},
                                                                           {L"2", L"Plans for 2027", 1, ""},
                                                                           {L"3", L"Ideas", 1, ""}});
    support::scripted_document_list list(queue, settings, storage);
    quobit::ui::qt_document_manager_ui ui(nullptr, queue);
    quobit::multi_document_manager manager(list, queue, ui, nullptr);
    quobit::ui::cloud_document_list_model model(list, nullptr);
    {
        // The inner scope ends the window, and with it the dock that uses `manager` and `model`,
        // while both still exist.
        QMainWindow window;
        window.setCentralWidget(new QPlainTextEdit);
        auto* dock = new quobit::ui::cloud_documents_dock_widget(manager, model, &window);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        window.resize(640, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* view = dock->get_panel()->get_view();
        // The second row. Its rectangle is in the coordinates of the viewport, which is why the
        // position is mapped from there and the event goes there and not to the view.
        const QRect row = view->visualRect(model.index(1, 0));
        const QPoint pos(row.left() + 20, row.center().y());
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // Handled before the call returns, so the hover is in place when the dock is grabbed,
        // wherever the real pointer is.
        QApplication::sendEvent(view->viewport(), &move);
        save(*dock, "documents_dock");
    }
    // Runs what is still queued while the list, the ui and the manager are alive.
    support::deliver_events();
}

} // namespace
