// The main window of the running program: its first layout, the layout kept
// in the settings store, the saving dialog, the two-step close, the recent
// files, Save As, the text action entries and the settings dialog.

#include "desktop_app_fixture.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/app/font_select_widget.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/desktop/main_window_tab_bar.h"
#include "quobit/ui/editor/loadable_document_widget.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "quobit/ui/widgets/elided_label.h"
#include "support/build_tree_paths.h"
#include "support/loop_exit_code.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using quobit::ui::desktop::main_window;
using strings = std::vector<std::string>;

// Keys under which the window's layout sits in the settings store. The tests remove both before an
// action and look again after it, so a key found then can only have been written by that action.
// The first is compared with saveGeometry(), the second with saveState(0).
const char* const geometry_key = "ui/main_window/geometry";
const char* const state_key = "ui/main_window/state";

// Applications made while it lives run on an offscreen screen of the given
// geometry, without window frames, instead of the default one at the origin.
class offscreen_screen {
public:
    // The offscreen platform plugin reads its screens from the JSON file named after
    // "configfile=". Qt looks at QT_QPA_PLATFORM only while the application object is constructed,
    // so this object has to live across that construction and no longer. The old value is taken in
    // the initialiser list, before the body overwrites the variable.
    offscreen_screen(const QString& config_path, const QRect& geometry)
        : had_(qEnvironmentVariableIsSet("QT_QPA_PLATFORM")), old_(qgetenv("QT_QPA_PLATFORM"))
    {
        QFile config(config_path);
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "shifted",
            "x": %1, "y": %2, "width": %3, "height": %4, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(geometry.x())
                         .arg(geometry.y())
                         .arg(geometry.width())
                         .arg(geometry.height())
                         .toUtf8());
        // Closing flushes the text to disk; the plugin opens the file by its path later and would
        // otherwise find it empty or cut short.
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config_path.toUtf8());
    }
    // Puts the environment back for the applications made later. An unset variable is unset again
    // rather than set to an empty string, which Qt would see as a different state.
    ~offscreen_screen()
    {
        if (had_)
            qputenv("QT_QPA_PLATFORM", old_);
        else
            qunsetenv("QT_QPA_PLATFORM");
    }

    // A copy would restore the environment a second time, at a moment of its own, so the object
    // can't be copied.
    offscreen_screen(const offscreen_screen&) = delete;
    offscreen_screen& operator=(const offscreen_screen&) = delete;

private:
    // Kept beside the value because qgetenv() gives an empty array both for an unset variable and
    // for one set to nothing.
    bool had_;
    QByteArray old_;
};

// Turns a menu or toolbar into a list that can be compared whole. A separator becomes "|", so one
// comparison checks the entries, their order and their grouping: New, a separator and Exit give
// {"New", "|", "Exit"}.
strings texts_of(const QList<QAction*>& actions)
{
    strings texts;
    for (const QAction* action : actions)
        texts.push_back(action->isSeparator() ? "|" : action->text().toStdString());
    return texts;
}

class main_window_test : public support::desktop_app_test {
protected:
    // The docks and toolbars are found by object name, the same name by which Qt's saveState() and
    // restoreState() recognise them. Each call searches the present window, so the result must not
    // be kept across make_app() or a new sign-in.
    QDockWidget* documents_dock() const { return window()->findChild<QDockWidget*>("ui/cloud_documents_dock_widget"); }
    QDockWidget* chat_dock() const { return window()->findChild<QDockWidget*>("ui/selected_chat_dock_widget"); }
    QToolBar* toolbar(const char* name) const { return window()->findChild<QToolBar*>(name); }
    // Fetched anew through the menu path at each call, so it also works after the next start has
    // built another window.
    QMenu* recent_menu() const { return menu_action({"File", "Open Recent"})->menu(); }
    // Belongs to the current application object; take it again after make_app() instead of holding
    // the reference.
    QSettings& settings() const { return app->get_qsettings(); }

    // Where the docks are: "documents: <area>, chat: <area>", and "tabbed"
    // when they share a tab bar.
    std::string dock_layout() const
    {
        // A switch over the dock area, as words keep a failed comparison readable. "none" stands
        // for a dock that is in no area of the window.
        const auto area = [this](QDockWidget* dock) {
            switch (window()->dockWidgetArea(dock)) {
            case Qt::LeftDockWidgetArea:
                return "left";
            case Qt::RightDockWidgetArea:
                return "right";
            case Qt::TopDockWidgetArea:
                return "top";
            case Qt::BottomDockWidgetArea:
                return "bottom";
            default:
                return "none";
            }
        };
        std::string layout = std::string("documents: ") + area(documents_dock()) + ", chat: " + area(chat_dock());
        // tabifiedDockWidgets() lists the other docks of the same tab group, without the one asked
        // about, so looking from one side is enough. Two docks sharing the left area in tabs give
        // "documents: left, chat: left, tabbed".
        if (window()->tabifiedDockWidgets(documents_dock()).contains(chat_dock()))
            layout += ", tabbed";
        return layout;
    }

    // The text views of every open document, shown or not.
    std::vector<quobit::ui::text_document_view*> text_views() const
    {
        // Walks all widgets below the window and picks the views by dynamic_cast, so pages behind
        // other tabs are included. With the untitled document and one loaded file there are two.
        std::vector<quobit::ui::text_document_view*> views;
        for (QWidget* child : window()->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<quobit::ui::text_document_view*>(child))
                views.push_back(view);
        return views;
    }

    // Opens `path` through File > Open..., answering the file dialog, and
    // waits until its text is shown: the file is read off the UI thread, and
    // only a loaded file counts as open for the recent files.
    [[nodiscard]] bool open_through_dialog(const QString& path)
    {
        // The answer is queued before the action is triggered, because the theme takes it when the
        // dialog is asked for. With nothing queued the dialog counts as cancelled.
        theme->open_file_answers.push_back(path);
        menu_action({"File", "Open..."})->trigger();
        const QString name = QFileInfo(path).fileName();
        // Both conditions are needed: the title names a document by its selection, while the
        // editor exists only once the text is there. The title compared has no "*", so a document
        // with unsaved changes doesn't satisfy the wait.
        return support::wait_until([&] { return title() == name + " - Pelkora" && current_editor(); });
    }

    // Types as the keyboard does: into whatever holds the window's focus.
    void type_keys(const QString& text)
    {
        // The events go to the native window and Qt passes them on to its focus widget, so a wrong
        // focus shows up as text in the wrong place. toLatin1() turns a character outside Latin-1
        // into 0, so pass plain letters only.
        for (const QChar c : text)
            QTest::keyClick(window()->windowHandle(), c.toLatin1());
    }

    // Shows the window and makes it the active one, as the user's click would.
    [[nodiscard]] bool activate()
    {
        // The focus tests call this first, since key events and focus follow the active window.
        // False means that the platform didn't activate it within QTest's default time.
        window()->activateWindow();
        return QTest::qWaitForWindowActive(window());
    }

    quobit::ui::document_list_widget* documents() const { return find_widget<quobit::ui::document_list_widget>(); }

    // The editor of an open document, shown or not; null while it loads.
    QTextEdit* editor_of(quobit::document* doc) const
    {
        // A page is either the text view itself, as for a new document, or a loading page that
        // wraps the view as its content. In the second case the first cast gives null and the view
        // is taken from content(); while nothing is loaded there, the result stays null.
        QWidget* page = documents()->get_page(doc);
        auto* view = page ? dynamic_cast<quobit::ui::text_document_view*>(page) : nullptr;
        if (auto* loading = page ? dynamic_cast<quobit::ui::loadable_document_widget*>(page) : nullptr)
            view = dynamic_cast<quobit::ui::text_document_view*>(loading->content());
        return view ? view->text_view() : nullptr;
    }

    // Presses the tab with a real mouse click, 5 pixels from its left edge at half its height.
    // Unlike set_selected_document() this also brings the focus changes that a user's click
    // causes.
    void click_tab(int index) const
    {
        QWidget* body = documents()->get_tab_bar()->tab(index)->body();
        QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(5, body->height() / 2));
    }

    // Types at the end of the first line of the selected document.
    void type(const QString& text)
    {
        // Sends the keys straight to the editor, whichever widget has the focus; type_keys() is
        // the one that follows the focus. A failed assertion here leaves only this helper, and the
        // calling test runs on.
        ASSERT_NE(current_editor(), nullptr);
        QTest::keyClick(current_editor(), Qt::Key_End);
        QTest::keyClicks(current_editor(), text);
    }
};

// ---------------------------------------------------------------------------
// First start and layout

TEST_F(main_window_test, first_start_with_empty_settings_centres_the_default_layout_on_the_primary_screen)
{
    // A screen away from the origin: centring from (0, 0) would miss it.
    {
        // The block ends the screen's life right after make_app(): the application has read its
        // screens by then, and the environment is restored before the rest of the test.
        offscreen_screen screen(temp_path("screen.json"), QRect(300, 200, 1600, 1000));
        make_app();
    }
    ASSERT_TRUE(wait_for_window());
    settle();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Shows that the configured screen is really in use. Without this the centring below could be
    // checked against a default screen at the origin, where a wrong calculation gives the right
    // answer.
    ASSERT_EQ(available, QRect(300, 200, 1600, 1000));

    EXPECT_EQ(window()->size(), QSize(1000, 600));
    // With 1600x1000 at (300, 200) the centre is (1099, 699) in whole pixels, which puts a
    // 1000x600 window at (600, 400). Centring from the origin would give (300, 200), still inside
    // the screen, so the containment check alone would not notice it. The screen has no window
    // frames, so frame and window are the same rectangle.
    EXPECT_EQ(window()->frameGeometry().center(), available.center());
    EXPECT_TRUE(available.contains(window()->frameGeometry()));

    EXPECT_EQ(window()->dockWidgetArea(documents_dock()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window()->dockWidgetArea(chat_dock()), Qt::RightDockWidgetArea);
    EXPECT_TRUE(documents_dock()->isVisible());
    EXPECT_TRUE(chat_dock()->isVisible());
    EXPECT_TRUE(window()->tabifiedDockWidgets(documents_dock()).isEmpty());
    EXPECT_TRUE(toolbar("ui/main_window/edit_toolbar")->isVisible());
    EXPECT_TRUE(toolbar("ui/main_window/text_actions_toolbar")->isVisible());

    // An empty list is shown as one disabled entry, so the submenu can still be opened and says
    // why there is nothing to pick.
    ASSERT_EQ(recent_menu()->actions().size(), 1);
    EXPECT_EQ(recent_menu()->actions().front()->text(), "No recent files");
    EXPECT_FALSE(recent_menu()->actions().front()->isEnabled());
    EXPECT_EQ(title(), "Untitled-1 - Pelkora");
    EXPECT_EQ(texts_of(window()->menuBar()->actions()), (strings{"File", "Edit", "View", "Tools", "Account", "Help"}));
}

// Compares whole menus, separators included, so an entry added, dropped or moved fails the test.
// Only the Edit menu is checked at its two ends, because the entries between them are not listed
// here.
TEST_F(main_window_test, menus_hold_their_entries_with_the_standard_keys)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    struct menu_case {
        QStringList path;
        strings entries;
    };
    const std::vector<menu_case> menus = {
        {{"File"}, {"New", "Open...", "Open Recent", "|", "Save", "Save As...", "|", "Exit"}},
        {{"View", "Panels"}, {"Documents", "Chat"}},
        {{"View", "Toolbars"}, {"Edit", "Text Actions"}},
        {{"Tools"}, {"Settings..."}},
        {{"Account"}, {"Account Settings...", "|", "Logout..."}},
        {{"Help"}, {"About..."}},
    };
    for (const menu_case& m : menus) {
        SCOPED_TRACE(m.path.join(" > ").toStdString());
        ASSERT_NE(menu_action(m.path), nullptr);
        EXPECT_EQ(texts_of(menu_action(m.path)->menu()->actions()), m.entries);
    }
    // The Edit menu: the document edit actions, then the text actions.
    const strings edit = texts_of(menu_action({"Edit"})->menu()->actions());
    // The last three entries are taken by stepping back from the end; a shorter list would make
    // that step run before its beginning, so the test stops here.
    ASSERT_GE(edit.size(), 3u);
    EXPECT_EQ(edit.front(), "Undo");
    EXPECT_EQ(strings(edit.end() - 3, edit.end()), (strings{"|", "Text Actions", "|"}));

    struct key_case {
        QStringList path;
        QKeySequence::StandardKey key;
        // The expected key as text, or null where it differs by platform. In that case only the
        // comparison with Qt's standard key remains, and two empty sequences count as equal.
        const char* text;
    };
    const std::vector<key_case> keys = {
        {{"File", "New"}, QKeySequence::New, "Ctrl+N"},
        {{"File", "Open..."}, QKeySequence::Open, "Ctrl+O"},
        {{"File", "Save"}, QKeySequence::Save, "Ctrl+S"},
        // The platform decides these two (none on Windows and offscreen).
        {{"File", "Save As..."}, QKeySequence::SaveAs, nullptr},
        {{"File", "Exit"}, QKeySequence::Quit, nullptr},
    };
    for (const key_case& k : keys) {
        SCOPED_TRACE(k.path.join(" > ").toStdString());
        EXPECT_EQ(menu_action(k.path)->shortcut(), QKeySequence(k.key));
        if (k.text) {
            EXPECT_EQ(menu_action(k.path)->shortcut().toString(), k.text);
        }
    }
}

TEST_F(main_window_test, nothing_of_the_layout_is_written_before_the_window_is_built)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    // The first window has stored its layout by now. Both keys are removed so that whatever
    // appears later comes from the second window.
    settings().remove(geometry_key);
    settings().remove(state_key);
    {
        // A second window over the same session, as the next sign-in builds one.
        main_window second(*app);
        // Building a window adds docks and toolbars one by one. A write during that time would
        // replace the user's stored layout with a half-built one, which the next start would then
        // restore.
        EXPECT_FALSE(settings().contains(geometry_key));
        EXPECT_FALSE(settings().contains(state_key));
        // Showing it delivers its first move and resize.
        second.show();
        settle();
        // Compared with the second window's own bytes, so a write made by the first window would
        // not pass for it.
        EXPECT_EQ(settings().value(geometry_key).toByteArray(), second.saveGeometry());
        EXPECT_EQ(settings().value(state_key).toByteArray(), second.saveState(0));
    }
    app->set_main_window(window());
}

// The changes run on one window, and each starts from the layout the one before has left. Since
// both keys are removed before each change, finding them afterwards proves a write for that change
// and not for an earlier one.
TEST_F(main_window_test, every_move_resize_and_dock_move_writes_both_layout_keys)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();

    struct change {
        const char* what;
        // Gets the window and both docks as arguments, as the table is built once and the docks
        // are looked up afresh for each change.
        std::function<void(main_window&, QDockWidget& documents, QDockWidget& chat)> make;
    };
    const std::vector<change> changes = {
        {"window resized", [](main_window& w, QDockWidget&, QDockWidget&) { w.resize(900, 560); }},
        {"window moved", [](main_window& w, QDockWidget&, QDockWidget&) { w.move(w.pos() + QPoint(25, 15)); }},
        {"chat dock moved to the left area",
         [](main_window& w, QDockWidget&, QDockWidget& chat) { w.addDockWidget(Qt::LeftDockWidgetArea, &chat); }},
        {"documents dock moved to the right area",
         [](main_window& w, QDockWidget& documents, QDockWidget&) {
             w.addDockWidget(Qt::RightDockWidgetArea, &documents);
         }},
        {"docks tabbed together",
         [](main_window& w, QDockWidget& documents, QDockWidget& chat) { w.tabifyDockWidget(&documents, &chat); }},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        settings().remove(geometry_key);
        settings().remove(state_key);
        c.make(*window(), *documents_dock(), *chat_dock());
        settle();
        EXPECT_EQ(settings().value(geometry_key).toByteArray(), window()->saveGeometry());
        ASSERT_TRUE(settings().contains(state_key));
        // The state written is the layout on screen once the toolkit has
        // settled: restoring it changes nothing.
        const std::string shown = dock_layout();
        // The state is checked by its effect instead of byte by byte: restored over the layout on
        // screen, it must leave dock_layout() as it was. The version 0 has to match the one given
        // to saveState(), or restoreState() refuses and returns false.
        EXPECT_TRUE(window()->restoreState(settings().value(state_key).toByteArray(), 0));
        settle();
        EXPECT_EQ(dock_layout(), shown);
    }
}

// Changes everything the layout covers, which is size, place, a dock's area, tabs and a hidden
// toolbar, then builds the next window in one of two ways and expects all of it back.
TEST_F(main_window_test, the_next_window_restores_the_saved_layout)
{
    struct next_window {
        const char* how;
        // False makes a new application object; true keeps the application and goes through Logout
        // and the sign-in window, which builds a second main window in the same run.
        bool sign_out;
    };
    for (const next_window& next : {next_window{"a new start", false}, next_window{"signing in again", true}}) {
        SCOPED_TRACE(next.how);
        make_app();
        ASSERT_TRUE(wait_for_window());
        settle();
        window()->resize(880, 520);
        window()->move(40, 30);
        toolbar("ui/main_window/text_actions_toolbar")->hide();
        window()->addDockWidget(Qt::LeftDockWidgetArea, chat_dock());
        window()->tabifyDockWidget(documents_dock(), chat_dock());
        settle();
        // Copied as a plain rectangle, because the window it describes is gone when the comparison
        // is made.
        const QRect geometry = window()->geometry();

        if (next.sign_out) {
            // A guarded pointer turns null when the window is deleted. Waiting for that as well as
            // for window() keeps the old window from being mistaken for the one built after the
            // sign-in.
            QPointer<QWidget> first = window();
            menu_action({"Account", "Logout..."})->trigger();
            ASSERT_TRUE(support::wait_until([&] { return !first && window() == nullptr; }));
            // Tried again until it succeeds, since the sign-in window appears some turns after the
            // main window has gone.
            ASSERT_TRUE(support::wait_until([&] { return sign_in(); }));
        } else {
            make_app();
        }
        ASSERT_TRUE(wait_for_window());
        settle();

        EXPECT_EQ(window()->geometry(), geometry);
        EXPECT_EQ(window()->dockWidgetArea(documents_dock()), Qt::LeftDockWidgetArea);
        EXPECT_EQ(window()->dockWidgetArea(chat_dock()), Qt::LeftDockWidgetArea);
        // The list holds the chat dock alone, as the dock asked about is not part of its own
        // answer.
        EXPECT_EQ(window()->tabifiedDockWidgets(documents_dock()), QList<QDockWidget*>{chat_dock()});
        EXPECT_FALSE(toolbar("ui/main_window/text_actions_toolbar")->isVisible());
        EXPECT_TRUE(toolbar("ui/main_window/edit_toolbar")->isVisible());
        // The View menu's entry has to agree with the toolbar, or the user would need to choose it
        // twice to bring the toolbar back.
        EXPECT_FALSE(menu_action({"View", "Toolbars", "Text Actions"})->isChecked());
        // The restored dock tabs got their close bar.
        int close_bars = 0;
        // A bar with exactly two tabs is the one that Documents and Chat share. Qt creates that
        // bar itself when the state is restored, so the test looks whether it was fitted with a
        // close bar, and with one only.
        for (QTabBar* bar : window()->findChildren<QTabBar*>())
            if (bar->count() == 2)
                close_bars += static_cast<int>(bar->findChildren<quobit::ui::desktop::main_window_tab_bar*>().size());
        EXPECT_EQ(close_bars, 1);

        // The next round starts with a settings file of its own.
        program += "_next";
    }
}

// The layout saved at one start is the layout of the next: the docks come
// back as wide as they were, start after start, whatever the user made of
// them, not a few pixels narrower each time.
TEST_F(main_window_test, the_docks_keep_their_width_from_start_to_start)
{
    struct layout {
        const char* name;
        std::function<void(main_window&, QDockWidget& documents, QDockWidget& chat)> make;
    };
    const std::vector<layout> layouts = {
        {"default", [](main_window&, QDockWidget&, QDockWidget&) {}},
        {"maximized", [](main_window& w, QDockWidget&, QDockWidget&) { w.showMaximized(); }},
        {"tabbed on the left",
         [](main_window& w, QDockWidget& documents, QDockWidget& chat) {
             w.addDockWidget(Qt::LeftDockWidgetArea, &chat);
             w.tabifyDockWidget(&documents, &chat);
         }},
        {"stacked on the left",
         [](main_window& w, QDockWidget& documents, QDockWidget& chat) {
             w.addDockWidget(Qt::LeftDockWidgetArea, &chat);
             w.splitDockWidget(&documents, &chat, Qt::Vertical);
         }},
        {"side by side on the left",
         [](main_window& w, QDockWidget& documents, QDockWidget& chat) {
             w.addDockWidget(Qt::LeftDockWidgetArea, &chat);
             w.splitDockWidget(&documents, &chat, Qt::Horizontal);
         }},
        {"resized",
         [](main_window& w, QDockWidget& documents, QDockWidget& chat) {
             // 180 and 350 are wishes that Qt fits to the docks' limits and the room in the
             // window. The test therefore compares the widths that came out at the first start,
             // not these numbers.
             w.resizeDocks({&documents, &chat}, {180, 350}, Qt::Horizontal);
         }},
        {"narrow window", [](main_window& w, QDockWidget&, QDockWidget&) { w.resize(700, 500); }},
    };
    for (const layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // A program name not used before gives each layout settings of its own, so it starts from
        // the default and not from the layout before it.
        program += "_next";
        // The layout is made, saved, restored and saved again, and restored.
        std::vector<std::pair<int, int>> widths;
        for (int start = 0; start < 3; ++start) {
            make_app();
            ASSERT_TRUE(wait_for_window());
            settle();
            // Only the first start arranges the docks. The two later ones restore what was stored,
            // and the third one works from settings that a restored window has written, which is
            // where a small loss per start would add up.
            if (start == 0) {
                l.make(*window(), *documents_dock(), *chat_dock());
                settle();
            }
            // A dock behind another's tab keeps a size nobody sees.
            const auto seen_width = [](const QDockWidget* dock) {
                // A covered dock counts as -1, whatever size it keeps. The pair thus also records
                // which of two tabbed docks is in front: a start that brings the other one forward
                // changes the pair even if the width is equal.
                return dock->visibleRegion().isEmpty() ? -1 : dock->width();
            };
            widths.emplace_back(seen_width(documents_dock()), seen_width(chat_dock()));
        }
        // Measured against the first start rather than the one before, so the message shows the
        // whole drift since the user made the layout.
        for (std::size_t start = 1; start < widths.size(); ++start)
            EXPECT_EQ(widths[start], widths[0]) << "start " << start;
    }
}

// Hides one panel or toolbar per round through its View entry. After a new start that entry must
// be unchecked and the other three still checked, so neither forgetting the choice nor hiding too
// much goes unnoticed.
TEST_F(main_window_test, a_hidden_panel_or_toolbar_stays_hidden_at_the_next_start)
{
    struct hidden {
        const char* what;
        // The path of the View menu entry, from the menu bar down to the entry itself.
        const char* entry[3];
    };
    const std::vector<hidden> cases = {
        {"the chat panel", {"View", "Panels", "Chat"}},
        {"the documents panel", {"View", "Panels", "Documents"}},
        {"the Text Actions toolbar", {"View", "Toolbars", "Text Actions"}},
        {"the Edit toolbar", {"View", "Toolbars", "Edit"}},
    };
    for (const hidden& c : cases) {
        SCOPED_TRACE(c.what);
        program += "_next";
        make_app();
        ASSERT_TRUE(wait_for_window());
        settle();
        const QStringList entry{c.entry[0], c.entry[1], c.entry[2]};
        // The entry has to be on at first; otherwise the trigger below would show the panel
        // instead of hiding it.
        ASSERT_TRUE(menu_action(entry)->isChecked());
        menu_action(entry)->trigger();
        settle();
        ASSERT_FALSE(menu_action(entry)->isChecked());

        make_app();
        ASSERT_TRUE(wait_for_window());
        settle();
        EXPECT_FALSE(menu_action(entry)->isChecked());
        int shown = 0;
        for (const QStringList& other :
             {QStringList{"View", "Panels", "Chat"}, QStringList{"View", "Panels", "Documents"},
              QStringList{"View", "Toolbars", "Text Actions"}, QStringList{"View", "Toolbars", "Edit"}})
            shown += menu_action(other)->isChecked() ? 1 : 0;
        // Four entries less the hidden one.
        EXPECT_EQ(shown, 3);
    }
}

// ---------------------------------------------------------------------------
// Saving dialog

TEST_F(main_window_test, saving_dialog_follows_the_progress_of_the_document_manager)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    // Counts visible windows only, since a closed dialog may still be among the top-level widgets
    // until it is deleted.
    const auto saving_dialogs = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == "Saving document")
                ++count;
        return count;
    };
    const auto shows_text = [](const QString& text) {
        QWidget* dialog = visible_window("Saving document");
        if (dialog)
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text() == text)
                    return true;
        return false;
    };

    // The manager's signals are raised by hand, without a save, which makes the order of starts
    // and finishes free to choose.
    manager()->progress_started(L"Saving all documents...");
    settle();
    EXPECT_EQ(saving_dialogs(), 1);
    EXPECT_TRUE(shows_text("Saving all documents..."));
    manager()->progress_finished();
    settle();
    EXPECT_EQ(saving_dialogs(), 0);

    // A second start replaces the first dialog; the one finish closes it.
    manager()->progress_started(L"Saving a.txt...");
    // No turn of the event loop lies between the two starts, so the second one meets the first
    // dialog in whatever state it has reached. A dialog left over here would have no finish of its
    // own to close it.
    manager()->progress_started(L"Saving b.txt...");
    settle();
    EXPECT_EQ(saving_dialogs(), 1);
    EXPECT_TRUE(shows_text("Saving b.txt..."));
    manager()->progress_finished();
    settle();
    EXPECT_EQ(saving_dialogs(), 0);

    // A finish without a start does nothing.
    manager()->progress_finished();
    settle();
    EXPECT_EQ(saving_dialogs(), 0);
    EXPECT_TRUE(window()->isVisible());

    // A name of any length is shown cut, as messages are: laid out whole it
    // would freeze the window.
    manager()->progress_started(L"Saving " + std::wstring(1'600'000, L'n') + L"...");
    settle();
    QWidget* dialog = visible_window("Saving document");
    ASSERT_NE(dialog, nullptr);
    int cut = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().startsWith("Saving nnn")) {
            // The label keeps 2000 characters of the message and ends in the ellipsis character
            // U+2026, which makes 2001. The three full stops at the message's own end are cut off
            // with the rest.
            EXPECT_EQ(label->text().size(), 2001);
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
            ++cut;
        }
    // Without this count the test would pass when no label matched, as the checks in the loop
    // would never have run.
    EXPECT_EQ(cut, 1);
    manager()->progress_finished();
    settle();
    EXPECT_EQ(saving_dialogs(), 0);
}

// ---------------------------------------------------------------------------
// Close flow

TEST_F(main_window_test, close_with_unsaved_work_asks_once_and_cancel_keeps_the_window)
{
    const QString path = write_file("draft.txt", "first line");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    type(" and more");
    // Counted from here, so boxes shown during the start or while the file was opened don't
    // matter.
    const std::size_t boxes = theme->boxes.size();

    // The close button pressed twice while the question is open.
    window()->close();
    window()->close();
    // The close is held back and the window stays up; the question comes on a later turn of the
    // event loop. The second close() therefore arrives before there is an answer and must not lead
    // to a second question.
    EXPECT_TRUE(window()->isVisible());
    settle();
    // No answer was queued, and the theme takes an unanswered question as Cancel.
    ASSERT_EQ(theme->boxes.size(), boxes + 1);
    EXPECT_EQ(theme->boxes.back().title, "Unsaved changes");
    EXPECT_EQ(theme->boxes.back().text, "1 document(s) have unsaved changes. Save all changes?");
    // Cancelled: everything stays.
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(current_editor()->toPlainText(), "first line and more");
    EXPECT_EQ(title(), "draft.txt* - Pelkora");

    // The next close asks again.
    window()->close();
    settle();
    EXPECT_EQ(theme->boxes.size(), boxes + 2);
    EXPECT_TRUE(window()->isVisible());
}

// Both answers let the program end, with exit code 0; they differ in what the file holds
// afterwards and in whether the saving dialog appears. The window gets two close() calls here as
// well and must ask once.
TEST_F(main_window_test, close_with_unsaved_work_closes_after_discard_or_save_all)
{
    struct answer_case {
        const char* name;
        QMessageBox::StandardButton answer;
        // The bytes expected on disk after the program's end: the old text if the changes were
        // discarded, the edited text if they were saved.
        QByteArray file_after;
        bool saving_dialog_shown;
    };
    const std::vector<answer_case> cases = {
        {"Discard", QMessageBox::Discard, "first line", false},
        {"Save All", QMessageBox::SaveAll, "first line and more", true},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_file("draft.txt", "first line");
        make_app();
        ASSERT_TRUE(wait_for_window());
        ASSERT_TRUE(open_file(path));
        type(" and more");
        // What the window shows while the save runs.
        std::vector<QString> shown;
        // boost::signals2 calls slots in the order they were connected. This one is added after
        // the window was built, so when it runs the window has had its turn and the dialog can be
        // read. A save may be over before the event loop shows the dialog to the test in another
        // way.
        boost::signals2::scoped_connection seen = manager()->progress_started.connect([&](const std::wstring&) {
            if (QWidget* dialog = visible_window("Saving document"))
                for (const QLabel* label : dialog->findChildren<QLabel*>())
                    if (!label->text().isEmpty())
                        shown.push_back(label->text());
        });
        const std::size_t boxes = theme->boxes.size();
        theme->question_answers.push_back(c.answer);
        QPointer<QWidget> closed = window();

        EXPECT_EQ(support::loop_exit_code([&] {
                      closed->close();
                      closed->close();
                  }),
                  0);
        // The slot writes into `shown`, which is read below, so nothing may be added from here on.
        seen.disconnect();
        EXPECT_EQ(theme->boxes.size(), boxes + 1);
        // The window is hidden when the loop ends but not yet deleted, so its visibility can still
        // be asked for.
        ASSERT_TRUE(closed);
        EXPECT_FALSE(closed->isVisible());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.file_after);
        if (c.saving_dialog_shown)
            EXPECT_EQ(shown, std::vector<QString>{"Saving all documents..."});
        else
            EXPECT_TRUE(shown.empty());
        EXPECT_EQ(visible_window("Saving document"), nullptr);
    }
}

TEST_F(main_window_test, close_whose_save_fails_keeps_the_window)
{
    // The file's folder is gone by the time of saving.
    const QString path = write_file("gone/draft.txt", "first line");
    const QString folder = QFileInfo(path).path();
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    type(" and more");
    // The path is still known to the open document, but its folder no longer exists, so writing
    // fails with "no such file or directory".
    ASSERT_TRUE(QDir(folder).removeRecursively());
    theme->question_answers.push_back(QMessageBox::SaveAll);

    window()->close();
    // The save ends on a later turn, so the wait is for the error box itself. Checking that the
    // list isn't empty comes first, because back() on an empty vector is undefined.
    ASSERT_TRUE(support::wait_until([this] { return !theme->boxes.empty() && theme->boxes.back().title == "Error"; }));
    settle();
    EXPECT_EQ(theme->boxes.back().title, "Error");
    EXPECT_TRUE(theme->boxes.back().text.startsWith("Can't save document: ")) << theme->boxes.back().text.toStdString();
    // Says why, in the system's words.
    EXPECT_TRUE(theme->boxes.back().text.endsWith(
        QString::fromLocal8Bit(std::make_error_code(std::errc::no_such_file_or_directory).message())))
        << theme->boxes.back().text.toStdString();
    // A failed save must not be taken for a finished one: closing here would lose the text. The
    // "*" in the title shows that the document still counts as changed.
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(visible_window("Saving document"), nullptr);
    EXPECT_EQ(title(), "draft.txt* - Pelkora");

    // The user can close again, and this time discard.
    theme->question_answers.push_back(QMessageBox::Discard);
    // The failed attempt must leave no close pending, or this second one would be ignored as a
    // repeated press.
    EXPECT_EQ(support::loop_exit_code([this] { window()->close(); }), 0);
    EXPECT_FALSE(window()->isVisible());
}

// The window closes on the turn after the save; a document changed on that
// turn (a chat turn or a text action ending) is asked about first.
TEST_F(main_window_test, a_change_on_the_turn_before_the_close_is_asked_about)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    const std::size_t boxes = theme->boxes.size();
    window()->close(); // nothing unsaved: nothing asked
    // Checked before the loop runs again: at the moment of the close there was nothing to ask
    // about.
    EXPECT_EQ(theme->boxes.size(), boxes);
    // Typed after close() has returned and before settle() lets the delayed close go on, so the
    // change falls exactly into that gap.
    QTest::keyClicks(current_editor(), "typed meanwhile");
    settle();
    ASSERT_EQ(theme->boxes.size(), boxes + 1);
    EXPECT_EQ(theme->boxes.back().text, "1 document(s) have unsaved changes. Save all changes?");
    // Cancelled: the window and the text stay.
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(current_editor()->toPlainText(), "typed meanwhile");
}

TEST_F(main_window_test, close_without_unsaved_work_asks_nothing_and_writes_no_layout)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    const std::size_t boxes = theme->boxes.size();
    // Removed so that a write during the close would be seen. Hiding the window and taking down
    // its docks can move and resize things, and storing that would spoil the layout of the next
    // start.
    settings().remove(geometry_key);
    settings().remove(state_key);
    EXPECT_EQ(support::loop_exit_code([this] { menu_action({"File", "Exit"})->trigger(); }), 0);
    EXPECT_EQ(theme->boxes.size(), boxes);
    EXPECT_FALSE(window()->isVisible());
    // Closing writes no layout.
    EXPECT_FALSE(settings().contains(geometry_key));
    EXPECT_FALSE(settings().contains(state_key));
}

// ---------------------------------------------------------------------------
// Recent files

TEST_F(main_window_test, recent_files_newest_first_kept_and_cleared)
{
    const QString a = write_file("a.txt", "A");
    const QString b = write_file("b.txt", "B");
    const QString c = write_file("c.txt", "C");
    make_app();
    ASSERT_TRUE(wait_for_window());
    // One after the other: files that load side by side become recent in the
    // order their loads end.
    for (const QString& path : {a, b, c})
        ASSERT_TRUE(open_through_dialog(path));

    const strings listed = {"c.txt", "b.txt", "a.txt", "|", "Clear Recent Files"};
    EXPECT_EQ(texts_of(recent_menu()->actions()), listed);
    // The entry shows the file name alone; the full path is in the tool tip and tells files of the
    // same name apart.
    EXPECT_EQ(recent_menu()->actions()[0]->toolTip(), c);
    EXPECT_EQ(recent_menu()->actions()[1]->toolTip(), b);
    EXPECT_EQ(recent_menu()->actions()[2]->toolTip(), a);
    EXPECT_EQ(settings().value("files/recent").toStringList(), (QStringList{c, b, a}));

    // The next start lists them again; an entry opens its file and moves it
    // to the front.
    make_app();
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(texts_of(recent_menu()->actions()), listed);
    EXPECT_EQ(recent_menu()->actions()[2]->toolTip(), a);
    // The third entry is a.txt. Opening it turns the order c, b, a into a, c, b: it moves to the
    // front and isn't listed twice.
    recent_menu()->actions()[2]->trigger();
    ASSERT_TRUE(support::wait_until([&] { return title() == "a.txt - Pelkora" && current_editor(); }));
    EXPECT_EQ(current_editor()->toPlainText(), "A");
    EXPECT_EQ(texts_of(recent_menu()->actions()), (strings{"a.txt", "c.txt", "b.txt", "|", "Clear Recent Files"}));
    EXPECT_EQ(settings().value("files/recent").toStringList(), (QStringList{a, c, b}));

    // Cleared: the menu says so, and the store holds an empty list.
    menu_action({"File", "Open Recent", "Clear Recent Files"})->trigger();
    ASSERT_EQ(texts_of(recent_menu()->actions()), strings{"No recent files"});
    EXPECT_FALSE(recent_menu()->actions().front()->isEnabled());
    // The key stays with an empty list as its value. The start after this one reads that list and
    // shows the placeholder again.
    EXPECT_TRUE(settings().contains("files/recent"));
    EXPECT_TRUE(settings().value("files/recent").toStringList().isEmpty());
    make_app();
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(texts_of(recent_menu()->actions()), strings{"No recent files"});
}

// The list holds ten files. Opening file1 to file11 leaves file11 down to file2, in the manager,
// in the settings store and in the menu alike.
TEST_F(main_window_test, an_eleventh_recent_file_drops_the_oldest)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    QStringList paths;
    // Each loaded before the next is opened: files that load side by side
    // become recent in the order their loads end.
    for (int i = 1; i <= 11; ++i) {
        // Put in front, so `paths` is in the same newest-first order as the stored list and its
        // last element is the oldest file.
        paths.prepend(write_file(QStringLiteral("file%1.txt").arg(i), QByteArray::number(i)));
        ASSERT_TRUE(open_file(paths.front()));
    }
    settle();
    ASSERT_EQ(manager()->get_recent_files().size(), 10u);
    paths.removeLast();
    EXPECT_EQ(settings().value("files/recent").toStringList(), paths);
    strings listed;
    for (int i = 11; i >= 2; --i)
        listed.push_back("file" + std::to_string(i) + ".txt");
    listed.insert(listed.end(), {"|", "Clear Recent Files"});
    EXPECT_EQ(texts_of(recent_menu()->actions()), listed);
}

TEST_F(main_window_test, opening_an_open_file_selects_its_tab_and_adds_nothing)
{
    const QString a = write_file("a.txt", "A");
    const QString b = write_file("b.txt", "B");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_through_dialog(a));
    ASSERT_TRUE(open_through_dialog(b));
    // Three documents: the untitled one from the start and the two files.
    const std::size_t open_documents = manager()->get_documents().size();
    // Kept for the comparison after a.txt is asked for again. The file is still open, so its tab
    // is selected and the order b, a stays as it is; only a file that is newly loaded moves to the
    // front.
    const strings recent = texts_of(recent_menu()->actions());
    ASSERT_EQ(recent, (strings{"b.txt", "a.txt", "|", "Clear Recent Files"}));

    ASSERT_TRUE(open_through_dialog(a));
    // Whatever the open runs on a worker has ended: no tab comes later.
    settle();
    EXPECT_EQ(manager()->get_documents().size(), open_documents);
    auto* documents = find_widget<quobit::ui::document_list_widget>();
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(documents->get_tab_bar()->count(), static_cast<int>(open_documents));
    const std::vector<quobit::document*>& order = documents->get_documents();
    // The tabs stand in the order of the widget's documents, so the distance from its beginning is
    // the index the tab bar must report.
    const auto selected = std::find(order.begin(), order.end(), manager()->get_selected_document());
    ASSERT_NE(selected, order.end());
    EXPECT_EQ(documents->get_tab_bar()->current_index(), selected - order.begin());
    EXPECT_EQ(current_editor()->toPlainText(), "A");
    EXPECT_EQ(texts_of(recent_menu()->actions()), recent);

    // A cancelled file dialog opens nothing.
    const std::size_t choices = theme->file_choices.size();
    // No answer is queued this time, which makes the theme return from the dialog as if the user
    // had cancelled it. The count below shows that the dialog was really asked for.
    menu_action({"File", "Open..."})->trigger();
    settle();
    ASSERT_EQ(theme->file_choices.size(), choices + 1);
    EXPECT_EQ(theme->file_choices.back().caption, "Select file to open");
    EXPECT_FALSE(theme->file_choices.back().save);
    EXPECT_EQ(manager()->get_documents().size(), open_documents);
    EXPECT_EQ(title(), "a.txt - Pelkora");
}

// ---------------------------------------------------------------------------
// Save and Save As

TEST_F(main_window_test, save_as_is_offered_for_a_loaded_file_document_only)
{
    const QString path = write_file("a.txt", "A");
    make_app();
    ASSERT_TRUE(wait_for_window());
    QAction* save_as = menu_action({"File", "Save As..."});
    ASSERT_NE(save_as, nullptr);
    EXPECT_TRUE(save_as->isEnabled()); // the untitled document

    // A cloud document: disabled while it loads and once it has loaded.
    ASSERT_TRUE(support::wait_until([&] { return !app->get_cloud_document_list()->get_items().empty(); }));
    quobit::cloud_document_list_item* item = app->get_cloud_document_list()->get_items().front().get();
    manager()->open_cloud_document(item);
    // The opened document is selected at once, while its content is still being fetched, so this
    // is the state during the load.
    EXPECT_FALSE(save_as->isEnabled());
    quobit::document* cloud = manager()->get_selected_document();
    ASSERT_TRUE(support::wait_until([&] { return manager()->get_selected_loaded_document() != nullptr; }));
    settle();
    EXPECT_FALSE(save_as->isEnabled());

    // A file document: offered while it loads (kept with the keys until its
    // text is there) and once loaded.
    app->open_file(utf::to_path(path));
    // Checked directly after open_file(), with no turn of the event loop between, so the file has
    // not been loaded yet.
    EXPECT_TRUE(save_as->isEnabled());
    quobit::document* file = manager()->get_selected_document();
    ASSERT_TRUE(support::wait_until([&] { return manager()->get_selected_loaded_document() != nullptr; }));
    EXPECT_TRUE(save_as->isEnabled());

    // It follows the selection.
    manager()->set_selected_document(cloud);
    EXPECT_FALSE(save_as->isEnabled());
    manager()->set_selected_document(file);
    EXPECT_TRUE(save_as->isEnabled());
}

// Removes every document, which a user reaches by closing the last tab. With nothing selected the
// title falls back to "Untitled" without a number, and both save commands must end without a
// dialog, a message or a new document.
TEST_F(main_window_test, save_and_save_as_with_no_document_do_nothing)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    for (quobit::document* doc : manager()->get_documents())
        manager()->do_remove_document(doc);
    settle();
    ASSERT_EQ(manager()->get_selected_document(), nullptr);
    EXPECT_EQ(title(), "Untitled - Pelkora");
    EXPECT_FALSE(menu_action({"File", "Save As..."})->isEnabled());

    const std::size_t choices = theme->file_choices.size();
    const std::size_t boxes = theme->boxes.size();
    menu_action({"File", "Save"})->trigger();
    menu_action({"File", "Save As..."})->trigger();
    settle();
    EXPECT_EQ(theme->file_choices.size(), choices);
    EXPECT_EQ(theme->boxes.size(), boxes);
    EXPECT_TRUE(manager()->get_documents().empty());
    EXPECT_EQ(visible_window("Saving document"), nullptr);
}

TEST_F(main_window_test, title_follows_the_selected_document_and_its_changes)
{
    const QString path = write_file("notes.txt", "N");
    make_app();
    ASSERT_TRUE(wait_for_window());
    EXPECT_EQ(title(), "Untitled-1 - Pelkora");
    EXPECT_FALSE(window()->isWindowModified());
    type("x");
    // The platform's modified mark, placed before the product name so that
    // the platform adds no second one.
    EXPECT_EQ(window()->windowTitle(), "Untitled-1[*] - Pelkora");
    EXPECT_TRUE(window()->isWindowModified());
    EXPECT_EQ(title(), "Untitled-1* - Pelkora");
    ASSERT_TRUE(open_file(path));
    EXPECT_EQ(title(), "notes.txt - Pelkora");
    type("y");
    EXPECT_EQ(title(), "notes.txt* - Pelkora");
    menu_action({"File", "Save"})->trigger();
    ASSERT_TRUE(wait_for_saves());
    EXPECT_EQ(title(), "notes.txt - Pelkora");
    EXPECT_FALSE(window()->isWindowModified());
    // The untitled document still has its unsaved "x", so both the name and the mark must come
    // back with the selection, though the file saved last is clean.
    manager()->set_selected_document(manager()->get_documents().front());
    EXPECT_EQ(title(), "Untitled-1* - Pelkora");
    EXPECT_TRUE(window()->isWindowModified());
}

// The document that the window opens with names it as every later one does:
// saved under a name, its name stands in the title bar as in its tab, and a
// rename that follows does too.
TEST_F(main_window_test, the_first_document_saved_under_a_name_names_the_window)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(support::wait_until([&] { return current_editor() != nullptr; }));
    EXPECT_EQ(title(), "Untitled-1 - Pelkora");
    type("first words");
    EXPECT_EQ(title(), "Untitled-1* - Pelkora");

    const QString path = temp_path("first.txt");
    // An untitled document has no path, so Save asks for one as Save As does; the answer must be
    // waiting when the action runs.
    theme->save_file_answers.push_back(path);
    menu_action({"File", "Save"})->trigger();
    ASSERT_TRUE(support::wait_until([&] { return title() == "first.txt - Pelkora"; })) << title().toStdString();
    EXPECT_FALSE(window()->isWindowModified());
    quobit::ui::document_tab_bar* bar = documents()->get_tab_bar();
    EXPECT_EQ(bar->tab(bar->current_index())->text(), "first.txt");

    theme->save_file_answers.push_back(temp_path("second.txt"));
    menu_action({"File", "Save As..."})->trigger();
    ASSERT_TRUE(support::wait_until([&] { return title() == "second.txt - Pelkora"; }));
}

// A name of 255 bytes is as long as the file system takes; the save must not
// need a longer one for its temporary file. 85 CJK letters are 255 bytes.
TEST_F(main_window_test, ctrl_s_saves_a_file_whose_name_is_at_the_file_systems_limit)
{
    const QString name = QString(QChar(0x6587)).repeated(85);
    // The character takes three bytes in UTF-8, and 85 times 3 is 255. The limit is counted in
    // bytes, so a name that looks short can reach it.
    ASSERT_EQ(name.toUtf8().size(), 255);
    const QString path = write_file(name, "minutes");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    const std::size_t boxes = theme->boxes.size();
    type(" and more");
    EXPECT_TRUE(window()->isWindowModified());

    QTest::keyClick(current_editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(wait_for_saves());
    // The text after << is evaluated only when the check fails, that is when the save has added a
    // box, so back() has something to return.
    EXPECT_EQ(theme->boxes.size(), boxes) << theme->boxes.back().text.toStdString();
    EXPECT_FALSE(window()->isWindowModified());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "minutes and more");
    // Hidden files are listed too, so a temporary file left behind by the save would appear next
    // to the document.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// Qt reads "[*]" in a window title as the place of the modified mark. A name that contains it has
// to be escaped by doubling it, otherwise the characters would vanish from the title or turn into
// a "*".
TEST_F(main_window_test, a_placeholder_in_a_document_name_is_shown_as_written)
{
    const QString path = write_file("a[*]b.txt", "N");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    EXPECT_EQ(title(), "a[*]b.txt - Pelkora");
    type("y");
    EXPECT_EQ(title(), "a[*]b.txt* - Pelkora");
}

// ---------------------------------------------------------------------------
// Keyboard focus and tabs

// A document that finishes loading behind another tab leaves the keyboard
// where the user is typing.
TEST_F(main_window_test, a_document_loading_in_a_background_tab_does_not_take_the_keyboard)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    ASSERT_TRUE(activate());
    quobit::document* untitled = manager()->get_selected_document();
    QTextEdit* editor = current_editor();
    ASSERT_NE(editor, nullptr);
    // focusWidget() is the widget that receives this window's keys, so the test follows it through
    // the load instead of looking at the tab shown.
    EXPECT_EQ(window()->focusWidget(), editor) << "the first document has the keyboard at start";
    type_keys("ab");

    ASSERT_TRUE(support::wait_until([&] { return !app->get_cloud_document_list()->get_items().empty(); }));
    quobit::cloud_document_list_item* item = app->get_cloud_document_list()->get_items().front().get();
    manager()->open_cloud_document(item);
    auto* cloud = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
    ASSERT_NE(cloud, nullptr);
    ASSERT_NE(static_cast<quobit::document*>(cloud), untitled);
    // Back to the first tab before the cloud document has loaded.
    const std::vector<quobit::document*>& order = documents()->get_documents();
    // The tab's index is worked out from the document order, so the test does not depend on where
    // a new tab is placed.
    const auto untitled_tab = std::find(order.begin(), order.end(), untitled) - order.begin();
    click_tab(static_cast<int>(untitled_tab));
    ASSERT_EQ(manager()->get_selected_document(), untitled);
    // If the load were already over, the editor would have appeared in a selected tab and the case
    // of a background load would not be tested.
    ASSERT_EQ(cloud->get_loaded_document(), nullptr) << "the load must still run for this test";
    EXPECT_EQ(window()->focusWidget(), editor);
    type_keys("cd");

    ASSERT_TRUE(support::wait_until([&] { return cloud->get_loaded_document() != nullptr; }));
    settle();
    type_keys("ef");
    EXPECT_EQ(window()->focusWidget(), editor);
    // The keys were typed in three parts: before the document was opened, while it loaded and
    // after it had loaded. All six letters in the first editor, in order, show that the keyboard
    // never moved on its own.
    EXPECT_EQ(editor->toPlainText(), "abcdef");
    EXPECT_FALSE(cloud->get_loaded_document()->is_modified());
    QTextEdit* cloud_editor = editor_of(cloud);
    ASSERT_NE(cloud_editor, nullptr);
    EXPECT_FALSE(cloud_editor->toPlainText().contains("ef"));

    // Opened in front, a document takes the keyboard once it has loaded.
    manager()->open_cloud_document(app->get_cloud_document_list()->get_items().back().get());
    auto* shown = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(support::wait_until([&] { return shown->get_loaded_document() != nullptr; }));
    settle();
    EXPECT_EQ(window()->focusWidget(), editor_of(shown));
}

// A document opened from the Documents list takes the keyboard once it has
// loaded, unless the user has gone on to work elsewhere meanwhile.
TEST_F(main_window_test, a_document_opened_from_the_list_gets_the_keyboard_once_loaded)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    ASSERT_TRUE(activate());
    auto* list = find_widget<quobit::ui::cloud_document_list_view>();
    ASSERT_NE(list, nullptr);
    // Each round opens a row of its own, as a document that is already open would be selected
    // without loading.
    ASSERT_TRUE(support::wait_until([&] { return list->model()->rowCount() >= 2; }));
    for (const bool leaves_for_the_list : {false, true}) {
        SCOPED_TRACE(leaves_for_the_list ? "back to the list while it loads" : "waiting for it");
        const int row = leaves_for_the_list ? 1 : 0;
        const QPoint pos = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        // A single click gives the list the keyboard first. If the opened editor has it at the
        // end, it was handed over, not there from the start.
        ASSERT_EQ(window()->focusWidget(), list);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        auto* opened = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(opened->get_loaded_document(), nullptr) << "the load must still run for this test";
        // The click comes while the load runs and returns the focus to the list. The finished load
        // must respect this later choice of the user.
        if (leaves_for_the_list)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        ASSERT_TRUE(support::wait_until([&] { return opened->get_loaded_document() != nullptr; }));
        settle();
        // The cast gives both branches of the conditional a common pointer type, QWidget*.
        EXPECT_EQ(window()->focusWidget(), leaves_for_the_list ? static_cast<QWidget*>(list) : editor_of(opened));
    }
}

// Closing the tab destroys the widget that has the keyboard. Without a new focus owner the keys
// typed next would be lost, so the editor of the tab that is selected then has to take over.
TEST_F(main_window_test, after_closing_the_current_tab_the_keys_go_to_the_editor_now_shown)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    ASSERT_TRUE(activate());
    quobit::document* first = manager()->get_selected_document();
    menu_action({"File", "New"})->trigger();
    ASSERT_TRUE(support::wait_until([&] { return title() == "Untitled-2 - Pelkora" && current_editor(); }));
    settle();
    EXPECT_EQ(window()->focusWidget(), current_editor());
    type_keys("draft");
    EXPECT_EQ(current_editor()->toPlainText(), "draft");

    // "draft" is unsaved, so closing the tab asks first; the queued answer lets it close.
    theme->question_answers.push_back(QMessageBox::Discard);
    quobit::ui::document_tab_bar* bar = documents()->get_tab_bar();
    bar->tab(bar->current_index())->close_button()->click();
    settle();
    ASSERT_EQ(manager()->get_documents().size(), 1u);
    ASSERT_EQ(manager()->get_selected_document(), first);
    EXPECT_EQ(window()->focusWidget(), current_editor());
    type_keys("next");
    // Only the new keys are here. "draft" went away with its tab.
    EXPECT_EQ(editor_of(first)->toPlainText(), "next");
}

TEST_F(main_window_test, a_long_file_name_while_loading_keeps_the_window_width)
{
    QString name;
    // The phrase has 43 characters, so five copies make 215; cut to 196 and with ".txt" added, the
    // name is 200 characters long.
    while (name.size() < 196)
        name += "Minutes of the yearly meeting of the board ";
    name = name.left(196) + ".txt";
    const QString path = write_file(name, "minutes");
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    ASSERT_EQ(window()->width(), 1000);
    app->open_file(utf::to_path(path));
    // The loading page is laid out before the file has loaded.
    auto* heading = find_widget<quobit::ui::elided_label>();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->toolTip(), name);
    // Delivers only the pending layout requests. Running the whole event loop could finish the
    // load and replace the page that is to be measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(window()->width(), 1000);
    EXPECT_LE(heading->geometry().width(), 1000);
    ASSERT_TRUE(support::wait_until([&] { return title().startsWith(name) && current_editor(); }));
    settle();
    EXPECT_EQ(window()->width(), 1000);
    // The minimum size is checked as well, because a page that asked for more than 1000 pixels
    // would stop the user from making the window narrower.
    EXPECT_LT(window()->minimumSizeHint().width(), 1000);
}

TEST_F(main_window_test, the_current_tab_is_in_view_with_more_tabs_than_fit)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    ASSERT_EQ(window()->width(), 1000);
    quobit::ui::document_tab_bar* bar = documents()->get_tab_bar();
    auto* strip = bar->findChild<QScrollArea*>();
    ASSERT_NE(strip, nullptr);
    // The tab's corner is translated into the viewport's coordinates, so the scroll position is
    // accounted for. The tab has to lie inside completely; one cut off at the edge does not count.
    const auto current_in_view = [&] {
        QWidget* tab = bar->tab(bar->current_index());
        const QRect rect(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
        return strip->viewport()->rect().contains(rect);
    };
    // Seven files and the untitled document make eight tabs. The check runs after each one,
    // because the strip starts to overflow somewhere along the way.
    for (int i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(open_file(write_file(QStringLiteral("Quarterly report, draft %1.txt").arg(i), "text")));
        settle();
        EXPECT_TRUE(current_in_view());
    }
    ASSERT_EQ(bar->count(), 8);
    ASSERT_GT(strip->widget()->width(), strip->viewport()->width()) << "the tabs must not all fit for this test";
    click_tab(0);
    settle();
    EXPECT_EQ(bar->current_index(), 0);
    EXPECT_TRUE(current_in_view());
    // A selection made by code, without a click on a tab, has to scroll the strip as well, here
    // from the first tab to the last.
    manager()->set_selected_document(documents()->get_documents().back());
    settle();
    EXPECT_TRUE(current_in_view());
    QDir().mkpath(support::screenshot_dir());
    EXPECT_TRUE(window()->grab().save(support::screenshot_dir() + "/main_window_many_tabs.png"));
}

// ---------------------------------------------------------------------------
// Text actions

TEST_F(main_window_test, a_rebuilt_text_action_set_is_placed_again_without_duplicates)
{
    make_app();
    ASSERT_TRUE(wait_for_window());
    settle();
    // The same menu and toolbar objects are read before and after the change: the set replaces its
    // entries inside them.
    QMenu* submenu = menu_action({"Edit", "Text Actions"})->menu();
    QToolBar* bar = toolbar("ui/main_window/text_actions_toolbar");
    const strings menu_before = texts_of(submenu->actions());
    const strings bar_before = texts_of(bar->actions());
    ASSERT_FALSE(app->get_text_action_list()->get_actions().empty());
    // Both places must hold a known action at the start, or comparing "before" with "after" would
    // also succeed for two empty lists.
    ASSERT_NE(std::find(menu_before.begin(), menu_before.end(), "Check Grammar"), menu_before.end());
    ASSERT_NE(std::find(bar_before.begin(), bar_before.end(), "Check Grammar"), bar_before.end());

    // Added: one entry more in both, right after the others.
    quobit::text_action_info info;
    info.name = L"Shorten";
    info.prompt = L"Make the text shorter";
    info.icon = app->get_text_action_list()->get_actions().front()->get_icon();
    info.display_in_toolbar = true;
    auto added = app->get_text_action_list()->add_action(info, {});
    settle();
    const std::size_t own = app->get_text_action_list()->get_actions().size();
    strings menu_after = menu_before;
    // `own` already includes the new action, so own - 1 is the place after the older ones: with
    // four actions before, it is 5 and the entry goes to index 4, ahead of what follows the
    // actions in the menu.
    menu_after.insert(menu_after.begin() + static_cast<std::ptrdiff_t>(own - 1), "Shorten");
    EXPECT_EQ(texts_of(submenu->actions()), menu_after);
    strings bar_after = texts_of(bar->actions());
    EXPECT_EQ(bar_after.size(), bar_before.size() + 1);
    EXPECT_EQ(std::count(bar_after.begin(), bar_after.end(), "Shorten"), 1);
    EXPECT_EQ(std::count(bar_after.begin(), bar_after.end(), "Check Grammar"), 1);
    // The entries are the set's current commands.
    const quobit::ui::text_actions_actions& commands = *app->get_text_actions_actions();
    for (QAction* action : submenu->actions()) {
        if (action->isSeparator())
            continue;
        // Compared by pointer and not by text. An entry left from the set before the rebuild would
        // look the same but no longer be one of the current commands.
        const bool current = std::count(commands.get_actions().begin(), commands.get_actions().end(), action) == 1
            || action == commands.get_new_action() || action == commands.get_edit_actions_action();
        EXPECT_TRUE(current) << action->text().toStdString();
    }

    // Deleted again: both are as before.
    quobit::text_action* shorten = app->get_text_action_list()->get_actions().back().get();
    ASSERT_EQ(shorten->get_name(), L"Shorten");
    auto deleted = app->get_text_action_list()->delete_action(shorten, {});
    settle();
    EXPECT_EQ(texts_of(submenu->actions()), menu_before);
    EXPECT_EQ(texts_of(bar->actions()), bar_before);
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(main_window_test, settings_dialog_applies_a_new_editor_font_to_every_text_view)
{
    const QString path = write_file("a.txt", "A");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    // The untitled document and the file. The font must reach the view in the background tab too,
    // so there have to be two.
    ASSERT_EQ(text_views().size(), 2u);

    menu_action({"Tools", "Settings..."})->trigger();
    settle();
    QWidget* dialog = visible_window("Settings");
    ASSERT_NE(dialog, nullptr);
    auto* chooser = dialog->findChild<quobit::ui::font_select_widget*>();
    ASSERT_NE(chooser, nullptr);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* apply = buttons->button(QDialogButtonBox::Apply);
    ASSERT_NE(apply, nullptr);
    // Apply is off as long as the dialog holds no change, and it goes off again once a change has
    // been applied.
    EXPECT_FALSE(apply->isEnabled());

    const QFont chosen("DejaVu Serif", 19);
    theme->font_answers.push_back(chosen);
    QPushButton* select = nullptr;
    for (QPushButton* button : chooser->findChildren<QPushButton*>())
        if (button->text() == "Select...")
            select = button;
    ASSERT_NE(select, nullptr);
    select->click();
    settle();
    // The chosen font is held by the dialog alone at this point; the editors and the settings
    // store get it through Apply.
    ASSERT_EQ(chooser->font(), chosen);
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    settle();

    EXPECT_EQ(settings().value("editor/font").value<QFont>(), chosen);
    for (quobit::ui::text_document_view* view : text_views()) {
        EXPECT_EQ(view->text_view()->font().family(), "DejaVu Serif");
        EXPECT_EQ(view->text_view()->font().pointSize(), 19);
    }
    EXPECT_FALSE(apply->isEnabled());
    // Apply leaves the dialog open, so further changes can be made in it.
    EXPECT_EQ(visible_window("Settings"), dialog);

    // The next start opens its documents in that font.
    make_app();
    ASSERT_TRUE(wait_for_window());
    // This document was never seen by the settings dialog, so its font can only come from the
    // stored value.
    EXPECT_EQ(current_editor()->font().family(), "DejaVu Serif");
    EXPECT_EQ(current_editor()->font().pointSize(), 19);
}

// ---------------------------------------------------------------------------
// A look by eye

TEST_F(main_window_test, screenshot_of_the_main_window_with_a_document)
{
    const QString path =
        write_file("letter.txt",
                   "Dear Ada,\n\nthe engine now computes the numbers of Bernoulli.\nA short note follows.\n\nCharles");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    // The letter has six lines, so five steps reach the last one and the sixth moves no further
    // down. End then puts the caret behind "Charles" and Return starts the line for the
    // postscript.
    for (int line = 0; line < 6; ++line)
        QTest::keyClick(current_editor(), Qt::Key_Down);
    QTest::keyClick(current_editor(), Qt::Key_End);
    QTest::keyClick(current_editor(), Qt::Key_Return);
    QTest::keyClicks(current_editor(), "P.S. The tabs and the docks are yours to arrange.");
    settle();
    // The window has to be shown on its screen before it is grabbed, so that its layout is final
    // in the picture.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    QDir().mkpath(support::screenshot_dir());
    const QString shot = support::screenshot_dir() + "/main_window.png";
    // Only the saving is checked. The picture is meant for a person to look at and is compared
    // with nothing.
    ASSERT_TRUE(window()->grab().save(shot)) << shot.toStdString();
}

} // namespace
