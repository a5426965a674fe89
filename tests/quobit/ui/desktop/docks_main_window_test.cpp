// The docking main window driven with real docks: tabbing, switching,
// closing, untabbing and floating docks, and the close bars that the dock
// tab bars get (or must not get).

#include "quobit/ui/desktop/docks_main_window.h"
#include "quobit/ui/desktop/main_window_tab_bar.h"
#include "quobit/ui/widgets/dock_widget.h"

#include "support/build_tree_paths.h"
#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quobit::ui::desktop::docks_main_window;
using quobit::ui::desktop::main_window_tab_bar;
using strings = std::vector<std::string>;

// A dock with one title-bar action of its own, as the program's docks have
// (the documents dock's "New Document", the chat dock's "Delete chat").
class probe_dock : public quobit::ui::dock_widget {
public:
    // The action is parented to the dock, so it lives as long as the dock does, whichever toolbars
    // show it meanwhile. The tests rely on that when they compare it by address after several
    // refills.
    probe_dock(const QString& title, const QString& action_text, QWidget* parent)
        : dock_widget(title, parent), own_action(new QAction(action_text, this))
    {
        // QMainWindow::saveState() and restoreState() match docks by object name. Deriving the
        // name from the title lets a second window with equally titled docks take over a saved
        // layout.
        setObjectName("ui/" + title);
        auto* list = new QListWidget;
        list->addItems({title + " 1", title + " 2", title + " 3"});
        setWidget(list);
    }

    // Public so that a test can check that a toolbar holds this very object and not just an action
    // with the same text.
    QAction* own_action;

    // QToolBar::addAction() with an existing action doesn't take ownership, so the same action can
    // stand in the dock's header and in a close bar at once.
    void add_title_bar_actions(QToolBar* toolbar) override { toolbar->addAction(own_action); }
};

// A title bar counts as hidden when its maximum height is 0. A plain QDockWidget without a title
// bar widget of its own also gives false, even while the toolkit draws its title, so ask this only
// about probe docks.
bool title_bar_shown(const QDockWidget* dock)
{
    return dock->titleBarWidget() && dock->titleBarWidget()->maximumHeight() > 0;
}

strings tab_texts(const QTabBar* tab_bar)
{
    strings texts;
    for (int i = 0; i < tab_bar->count(); ++i)
        texts.push_back(tab_bar->tabText(i).toStdString());
    return texts;
}

// Returns the whole list rather than the first hit, so that callers can tell no close bar, one,
// and several piled up on the same tab bar.
QList<main_window_tab_bar*> close_bars(const QTabBar* tab_bar)
{
    return tab_bar->findChildren<main_window_tab_bar*>();
}

// Null when there is no close bar and also when there are several, so the helpers built on this
// never read from one of two bars picked by chance.
QToolBar* close_bar_toolbar(const QTabBar* tab_bar)
{
    const auto bars = close_bars(tab_bar);
    return bars.size() == 1 ? bars.front()->findChild<QToolBar*>() : nullptr;
}

// An empty result can mean a close bar without actions or no single close bar at all. A test that
// expects emptiness has to check the number of close bars separately if the difference matters.
strings close_bar_actions(const QTabBar* tab_bar)
{
    strings texts;
    if (QToolBar* toolbar = close_bar_toolbar(tab_bar))
        for (QAction* action : toolbar->actions())
            texts.push_back(action->text().toStdString());
    return texts;
}

QAction* close_bar_action(const QTabBar* tab_bar, const QString& text)
{
    if (QToolBar* toolbar = close_bar_toolbar(tab_bar))
        for (QAction* action : toolbar->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

// Presses at `from`, moves in steps to `to` and releases there, as a user's drag.
void drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    constexpr int steps = 10;
    // Multiplying before dividing makes the last step end exactly at `to`. For an offset of (400,
    // 300) the moves go to (40, 30), (80, 60) and so on up to (400, 300), which gives the toolkit
    // a run of moves and not one jump.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, from + (to - from) * i / steps);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// A shown docks_main_window with a text as central widget and the program's
// two docks in the left area, each registered right after it was added.
struct docked_window {
    // Declared before the docks because members are initialised in this order and the docks take
    // the window as parent. The window then deletes them, so the raw pointers below need no
    // cleanup and must not be used once it is gone.
    std::unique_ptr<docks_main_window> window = std::make_unique<docks_main_window>(nullptr);
    probe_dock* documents = new probe_dock("Documents", "New Document", window.get());
    probe_dock* chat = new probe_dock("Chat", "Delete chat", window.get());

    // Both docks go into the same area without being tabbed, so they start out side by side in it,
    // each with its own header. The events are delivered last, so a test begins with a window that
    // is exposed and settled.
    docked_window()
    {
        window->setCentralWidget(new QPlainTextEdit("The quick brown fox jumps over the lazy dog."));
        add(documents, Qt::LeftDockWidgetArea);
        add(chat, Qt::LeftDockWidgetArea);
        window->resize(900, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        support::deliver_events();
    }

    void add(QDockWidget* dock, Qt::DockWidgetArea area)
    {
        window->addDockWidget(area, dock);
        window->register_dock(dock);
    }

    // The chat becomes the tab after the documents, also when it stood in another area before. The
    // close bar isn't there right after tabifyDockWidget(); it comes once events are delivered, so
    // this waits for that before a test looks.
    void tab_chat_onto_documents()
    {
        window->tabifyDockWidget(documents, chat);
        support::deliver_events();
    }

    // The window's dock-area tab bars that hold tabs now (the toolkit keeps
    // spare ones without tabs).
    std::vector<QTabBar*> dock_tab_bars() const
    {
        std::vector<QTabBar*> bars;
        // findChildren() searches the whole tree. The parent check drops the bars of tab widgets,
        // whose parent is the QTabWidget, and those of floating groups, whose parent is the
        // group's own window.
        for (QTabBar* bar : window->findChildren<QTabBar*>())
            if (bar->parent() == window.get() && bar->count() > 0)
                bars.push_back(bar);
        return bars;
    }

    // Null when no dock-area tab has this title, which is how the tests see that a dock is
    // untabbed or floating. It goes by the tab's present text, so a renamed tab is no longer found
    // under its old title.
    QTabBar* tab_bar_of(const QString& title) const
    {
        for (QTabBar* bar : dock_tab_bars())
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i) == title)
                    return bar;
        return nullptr;
    }

    // Any text other than "Chat" yields the documents dock, so this only makes sense for the bar
    // that holds the two probe docks.
    probe_dock* current_dock(const QTabBar* bar) const
    {
        return bar->tabText(bar->currentIndex()) == "Chat" ? chat : documents;
    }

    // Looks at every tab bar under the window, spare ones and those of tab widgets included, so a
    // close bar put in the wrong place raises the count.
    int close_bar_count() const
    {
        int count = 0;
        for (QTabBar* bar : window->findChildren<QTabBar*>())
            count += static_cast<int>(close_bars(bar).size());
        return count;
    }
};

class docks_main_window_test : public ::testing::Test {
protected:
    // Runs before each test body, so the theme is in place before any window or dock is built.
    void SetUp() override { support::recording_ui_theme::install(); }
};

TEST_F(docks_main_window_test, window_puts_tabs_above_docks_and_drags_groups)
{
    docks_main_window window(nullptr);
    for (Qt::DockWidgetArea area :
         {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea})
        EXPECT_EQ(window.tabPosition(area), QTabWidget::North) << area;
    // Grouped dragging makes a drag on one dock's title take its whole tab group along, which the
    // floating group test below depends on.
    EXPECT_TRUE(window.dockOptions() & QMainWindow::GroupedDragging);
    EXPECT_TRUE(window.dockOptions() & QMainWindow::AnimatedDocks) << "the toolkit's defaults stay";
}

TEST_F(docks_main_window_test, untabbed_docks_keep_their_title_bars)
{
    docked_window w;
    EXPECT_TRUE(title_bar_shown(w.documents));
    EXPECT_TRUE(title_bar_shown(w.chat));
    EXPECT_TRUE(w.dock_tab_bars().empty());
    EXPECT_EQ(w.close_bar_count(), 0);
}

TEST_F(docks_main_window_test, tabbed_docks_hide_their_title_bars_and_the_tab_bar_gets_one_close_bar)
{
    docked_window w;
    w.tab_chat_onto_documents();

    EXPECT_FALSE(title_bar_shown(w.documents));
    EXPECT_FALSE(title_bar_shown(w.chat));
    ASSERT_EQ(w.dock_tab_bars().size(), 1u);
    QTabBar* bar = w.dock_tab_bars().front();
    EXPECT_EQ(tab_texts(bar), (strings{"Documents", "Chat"}));
    // Tabs that don't expand keep their own width and leave the right end of the bar free for the
    // buttons.
    EXPECT_FALSE(bar->expanding());
    ASSERT_EQ(close_bars(bar).size(), 1);
    EXPECT_EQ(w.close_bar_count(), 1);

    probe_dock* current = w.current_dock(bar);
    // Which dock is current after tabbing is read from the bar, not assumed. The order matters
    // too: the dock's own actions come first and "Close" last.
    EXPECT_EQ(close_bar_actions(bar), (strings{current->own_action->text().toStdString(), "Close"}));
    EXPECT_EQ(close_bar_toolbar(bar)->actions().front(), current->own_action) << "the dock's own action, not a copy";
    EXPECT_FALSE(close_bar_action(bar, "Close")->icon().isNull());

    // The close bar covers the tab bar and keeps its buttons at the right end.
    main_window_tab_bar* close_bar = close_bars(bar).front();
    // The close bar is a child of the tab bar, so its geometry is in the tab bar's coordinates and
    // can be compared with rect() directly.
    EXPECT_EQ(close_bar->geometry(), bar->rect());
    QToolBar* toolbar = close_bar_toolbar(bar);
    EXPECT_TRUE(toolbar->isVisible());
    // QRect::right() is left + width - 1, so in a close bar 300 px wide a toolbar flush with the
    // end has its right at 299.
    EXPECT_EQ(toolbar->geometry().right(), close_bar->width() - 1);
    EXPECT_EQ(toolbar->iconSize(), QSize(16, 16));
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_FALSE(toolbar->isFloatable());
}

TEST_F(docks_main_window_test, switching_tabs_refills_the_close_bar)
{
    docked_window w;
    w.tab_chat_onto_documents();
    QTabBar* bar = w.tab_bar_of("Chat");
    ASSERT_TRUE(bar);

    // The step from 1 to 1 selects the tab that is already current. QTabBar emits no change then,
    // and the buttons must still be the right ones, without a second "Close".
    for (int index : {0, 1, 0, 1, 1, 0}) {
        bar->setCurrentIndex(index);
        support::deliver_events();
        const strings expected =
            bar->tabText(index) == "Chat" ? strings{"Delete chat", "Close"} : strings{"New Document", "Close"};
        EXPECT_EQ(close_bar_actions(bar), expected) << index;
        // The "Close" actions of earlier refills are gone, not piled up.
        const auto own_closes = close_bar_toolbar(bar)->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
        int closes = 0;
        for (QAction* action : own_closes)
            closes += action->text() == "Close" ? 1 : 0;
        EXPECT_EQ(closes, 1) << index;
    }
    // The docks' own actions outlive the refills and stay in their headers.
    for (probe_dock* dock : {w.documents, w.chat}) {
        QToolBar* header = dock->titleBarWidget() ? dock->findChild<QToolBar*>() : nullptr;
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->actions().contains(dock->own_action));
    }
}

TEST_F(docks_main_window_test, close_closes_only_the_current_dock_and_the_other_gets_its_title_bar_back)
{
    // Each title gets a fresh window, so closing the first tab and closing the last are tested
    // from the same starting layout.
    for (const QString current_title : {"Documents", "Chat"}) {
        SCOPED_TRACE(current_title.toStdString());
        docked_window w;
        w.tab_chat_onto_documents();
        QTabBar* bar = w.tab_bar_of(current_title);
        ASSERT_TRUE(bar);
        bar->setCurrentIndex(current_title == "Documents" ? 0 : 1);
        support::deliver_events();
        // Both docks are looked up before "Close" is triggered, because the tab bar no longer
        // shows the pair afterwards.
        probe_dock* closing = w.current_dock(bar);
        probe_dock* staying = closing == w.chat ? w.documents : w.chat;
        ASSERT_EQ(closing->windowTitle(), current_title);

        QAction* close = close_bar_action(bar, "Close");
        ASSERT_TRUE(close);
        // The dock is hidden as soon as the action is triggered, which is checked before events
        // run. The other dock's title bar is checked only after they have been delivered.
        close->trigger();
        EXPECT_FALSE(closing->isVisible());
        EXPECT_TRUE(staying->isVisible());
        support::deliver_events();
        EXPECT_TRUE(title_bar_shown(staying));
        EXPECT_TRUE(staying->isVisible());

        // Shown again, the closed dock goes back into its tab: both headers go again.
        closing->show();
        support::deliver_events();
        EXPECT_FALSE(title_bar_shown(w.documents));
        EXPECT_FALSE(title_bar_shown(w.chat));
        ASSERT_TRUE(w.tab_bar_of(current_title));
        EXPECT_EQ(tab_texts(w.tab_bar_of(current_title)).size(), 2u);
        EXPECT_EQ(close_bars(w.tab_bar_of(current_title)).size(), 1);
    }
}

TEST_F(docks_main_window_test, untabbing_gives_each_dock_its_title_bar_back)
{
    // The lambdas capture nothing, so they convert to plain function pointers. They return void,
    // which ASSERT_TRUE needs in the drag case.
    const struct {
        const char* how;
        void (*untab)(docked_window&);
    } cases[] = {
        {"moved to another area", [](docked_window& w) { w.window->addDockWidget(Qt::RightDockWidgetArea, w.chat); }},
        {"floated", [](docked_window& w) { w.chat->setFloating(true); }},
        {"tab dragged out of the tab bar",
         [](docked_window& w) {
             QTabBar* bar = w.tab_bar_of("Chat");
             ASSERT_TRUE(bar);
             // Index 1 is the chat, as it was tabbed onto the documents. The drag ends 400 px
             // right of and 300 px below the tab's centre, far enough from the bar to pull the tab
             // out.
             const QPoint tab = bar->tabRect(1).center();
             drag(bar, tab, tab + QPoint(400, 300));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        docked_window w;
        w.tab_chat_onto_documents();
        ASSERT_FALSE(title_bar_shown(w.documents));

        c.untab(w);
        support::deliver_events();
        EXPECT_TRUE(w.chat->isVisible());
        EXPECT_TRUE(title_bar_shown(w.documents));
        EXPECT_TRUE(title_bar_shown(w.chat));
        EXPECT_EQ(w.tab_bar_of("Chat"), nullptr) << "no tab shows the chat any more";
    }
}

TEST_F(docks_main_window_test, a_floating_dock_docked_again_into_its_tab_hides_the_title_bars_again)
{
    docked_window w;
    w.tab_chat_onto_documents();
    w.chat->setFloating(true);
    support::deliver_events();
    ASSERT_TRUE(title_bar_shown(w.documents));

    // Leaving the floating state puts the dock back where it was docked last, here into the tab,
    // with no new tabifyDockWidget() call.
    w.chat->setFloating(false);
    support::deliver_events();
    EXPECT_FALSE(title_bar_shown(w.documents));
    EXPECT_FALSE(title_bar_shown(w.chat));
    ASSERT_TRUE(w.tab_bar_of("Chat"));
    EXPECT_EQ(close_bars(w.tab_bar_of("Chat")).size(), 1);
}

TEST_F(docks_main_window_test, repeated_fixes_give_each_tab_bar_at_most_one_close_bar)
{
    docked_window w;
    // A second tab group, of plain docks, in the right area.
    auto* outline = new QDockWidget("Outline", w.window.get());
    auto* notes = new QDockWidget("Notes", w.window.get());
    w.add(outline, Qt::RightDockWidgetArea);
    w.add(notes, Qt::RightDockWidgetArea);
    w.window->tabifyDockWidget(outline, notes);
    // Also delivers the events for the outline and notes pair tabbed just above, so both groups
    // are ready for the first check.
    w.tab_chat_onto_documents();

    // An ASSERT that fails in here leaves only the lambda, not the test, so the later checks still
    // run and the trace names the stage.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(w.dock_tab_bars().size(), 2u);
        for (QTabBar* bar : w.dock_tab_bars())
            EXPECT_EQ(close_bars(bar).size(), 1) << tab_texts(bar).front();
        ASSERT_TRUE(w.tab_bar_of("Notes"));
        EXPECT_TRUE(close_bar_actions(w.tab_bar_of("Notes")).empty()) << "plain docks bring no actions";
    };
    check("first fix");

    // Called directly and with nothing changed in between: a repeated fix has to find the close
    // bar that is there and not add another.
    for (int i = 0; i < 3; ++i)
        w.window->fix_tab_bars();
    check("fixed again");

    // Every move fixes again; the toolkit reuses its tab bars.
    for (int round = 0; round < 3; ++round) {
        // Moving the chat to the bottom area breaks up the tab, and tabbing it again in the next
        // step makes the window set up a tab bar once more, three times over.
        w.window->addDockWidget(Qt::BottomDockWidgetArea, w.chat);
        support::deliver_events();
        w.tab_chat_onto_documents();
    }
    check("after moves");
    // Covers the spare bars without tabs as well, hence at most one instead of exactly one.
    for (QTabBar* bar : w.window->findChildren<QTabBar*>())
        EXPECT_LE(close_bars(bar).size(), 1);
}

TEST_F(docks_main_window_test, tab_widget_tab_bars_get_no_close_bar)
{
    docked_window w;
    // These tabs carry the docks' titles on purpose, so telling the bars apart by tab text alone
    // would fail here. The second tab widget sits inside a dock, the other place where a foreign
    // tab bar can turn up.
    auto* central_tabs = new QTabWidget;
    central_tabs->addTab(new QLabel("one"), "Documents");
    central_tabs->addTab(new QLabel("two"), "Chat");
    w.window->setCentralWidget(central_tabs);
    auto* dock_tabs = new QTabWidget;
    dock_tabs->addTab(new QLabel("three"), "Three");
    w.chat->setWidget(dock_tabs);
    w.tab_chat_onto_documents();
    w.window->fix_tab_bars();

    for (QTabWidget* tabs : {central_tabs, dock_tabs}) {
        QTabBar* bar = tabs->tabBar();
        EXPECT_TRUE(close_bars(bar).isEmpty());
        EXPECT_EQ(bar->layout(), nullptr);
    }
    EXPECT_EQ(w.close_bar_count(), 1) << "only the dock tab bar's";
}

TEST_F(docks_main_window_test, a_floating_group_tab_bar_has_no_close_bar)
{
    // Plain docks, so that the tabbed dock keeps the toolkit's title bar to
    // drag the group by.
    for (const bool fixed_while_docked : {false, true}) {
        SCOPED_TRACE(fixed_while_docked ? "fixed while docked" : "not fixed before");
        docks_main_window window(nullptr);
        window.setCentralWidget(new QPlainTextEdit);
        auto* outline = new QDockWidget("Outline", &window);
        auto* notes = new QDockWidget("Notes", &window);
        outline->setWidget(new QLabel("outline"));
        notes->setWidget(new QLabel("notes"));
        for (QDockWidget* dock : {outline, notes}) {
            window.addDockWidget(Qt::LeftDockWidgetArea, dock);
            window.register_dock(dock);
        }
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.tabifyDockWidget(outline, notes);
        // Without this delivery the close bar has not been made yet, which the count of 0 below
        // confirms.
        if (fixed_while_docked)
            support::deliver_events();
        QTabBar* bar = nullptr;
        for (QTabBar* candidate : window.findChildren<QTabBar*>())
            if (candidate->count() == 2)
                bar = candidate;
        ASSERT_TRUE(bar);
        ASSERT_EQ(close_bars(bar).size(), fixed_while_docked ? 1 : 0);

        // Dragging the current dock's title takes the whole tab group along
        // into a floating window of its own.
        QDockWidget* current = bar->tabText(bar->currentIndex()) == "Notes" ? notes : outline;
        // In the dock's own coordinates, halfway across and 5 px below its top edge, which is on
        // the toolkit's title bar. For a dock 200 px wide that is (100, 5), and the drag ends at
        // (500, 255).
        const QPoint title(current->width() / 2, 5);
        drag(current, title, title + QPoint(400, 250));
        support::deliver_events();
        // The group window's class is private to Qt, so it is recognised by name. The same tab bar
        // object moves along with the group, which is why `bar` can still be used.
        ASSERT_TRUE(bar->parent() && bar->parent()->inherits("QDockWidgetGroupWindow")) << "the group did not float";
        ASSERT_EQ(tab_texts(bar).size(), 2u);

        window.fix_tab_bars();
        EXPECT_TRUE(close_bars(bar).isEmpty());
        EXPECT_EQ(bar->layout(), nullptr);
        window.fix_tab_bars();
        EXPECT_TRUE(close_bars(bar).isEmpty());
    }
}

TEST_F(docks_main_window_test, close_bar_finds_its_dock_by_the_tab_title)
{
    docked_window w;
    auto* plain = new QDockWidget("Outline", w.window.get());
    w.add(plain, Qt::RightDockWidgetArea);
    w.tab_chat_onto_documents();
    QTabBar* bar = w.tab_bar_of("Chat");
    ASSERT_TRUE(bar);
    // value(0) gives null for an empty list, so a missing close bar ends in the assertion below
    // and not in a read past the end.
    main_window_tab_bar* close_bar = close_bars(bar).value(0);
    ASSERT_TRUE(close_bar);
    EXPECT_EQ(close_bar->main_window(), w.window.get());

    const int documents = bar->tabText(0) == "Documents" ? 0 : 1;
    EXPECT_EQ(close_bar->find_dock(documents), w.documents);
    EXPECT_EQ(close_bar->find_dock(1 - documents), w.chat);
    // With two tabs the valid indexes are 0 and 1, so this tries the "no tab" index -1, the first
    // one past the end, and one far beyond.
    for (int index : {-1, 2, 99})
        EXPECT_EQ(close_bar->find_dock(index), nullptr) << index;
    // A tab naming a plain dock, or no dock at all, finds nothing; the close
    // bar then stays empty.
    for (const char* title : {"Outline", "Nothing"}) {
        bar->setTabText(documents, title);
        EXPECT_EQ(close_bar->find_dock(documents), nullptr) << title;
        // Changing a tab's text doesn't change the current tab, so no signal refills the bar and
        // the update is called by hand.
        close_bar->update_actions(documents);
        EXPECT_TRUE(close_bar_actions(bar).empty()) << title;
    }
}

TEST_F(docks_main_window_test, close_bar_of_a_tab_bar_outside_a_main_window_stays_empty)
{
    QWidget holder;
    auto* bar = new QTabBar(&holder);
    bar->addTab("Documents");
    bar->addTab("Chat");
    // Declared after `holder`, so it is destroyed first and leaves its parent's child list. In the
    // other order the tab bar would try to delete an object that lives on the stack.
    main_window_tab_bar close_bar(bar, nullptr);
    EXPECT_EQ(close_bar.main_window(), nullptr);
    EXPECT_EQ(close_bar.find_dock(0), nullptr);
    EXPECT_TRUE(close_bar.findChild<QToolBar*>()->actions().isEmpty());
    // The first tab added became current, so this is a real switch, and the close bar has to cope
    // with it although there is no window to search for docks.
    bar->setCurrentIndex(1);
    EXPECT_TRUE(close_bar.findChild<QToolBar*>()->actions().isEmpty());
}

TEST_F(docks_main_window_test, restored_tabbed_layout_gets_its_close_bar)
{
    // Outlives the first window, so the layout is restored into a window and docks that share
    // nothing with the saved ones except the object names.
    QByteArray state;
    {
        docked_window first;
        first.tab_chat_onto_documents();
        state = first.window->saveState();
    }
    docks_main_window window(nullptr);
    window.setCentralWidget(new QPlainTextEdit);
    auto* documents = new probe_dock("Documents", "New Document", &window);
    auto* chat = new probe_dock("Chat", "Delete chat", &window);
    for (QDockWidget* dock : {static_cast<QDockWidget*>(documents), static_cast<QDockWidget*>(chat)}) {
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        window.register_dock(dock);
    }
    // Has to come after the docks have been added, since only docks the window knows can be
    // placed. Nothing here calls tabifyDockWidget(), so the tab comes from the restored state
    // alone.
    ASSERT_TRUE(window.restoreState(state));
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    support::deliver_events();

    EXPECT_FALSE(title_bar_shown(documents));
    EXPECT_FALSE(title_bar_shown(chat));
    int with_close_bar = 0;
    for (QTabBar* bar : window.findChildren<QTabBar*>())
        if (bar->count() == 2) {
            ++with_close_bar;
            EXPECT_EQ(close_bars(bar).size(), 1);
        }
    EXPECT_EQ(with_close_bar, 1);
}

// The docks stand 1 px from the central widget, and that pixel is a line in
// the border colour, all along.
TEST_F(docks_main_window_test, docks_and_the_central_widget_are_parted_by_a_one_pixel_line)
{
    docked_window w;
    const QRect dock = w.documents->geometry();
    const QRect central = w.window->centralWidget()->geometry();
    // QRect::right() is the last column inside the dock. If that is 199 and the central widget
    // begins at 201, the difference of 2 leaves exactly column 200 between them.
    ASSERT_EQ(central.left() - dock.right(), 2);
    const QImage image = w.window->grab().toImage();
    for (const int y : {central.top(), central.center().y(), central.bottom()})
        EXPECT_EQ(image.pixelColor(dock.right() + 1, y), QColor(0xCC, 0xCC, 0xCC)) << "at y " << y;
}

TEST_F(docks_main_window_test, screenshot_of_tabbed_docks)
{
    docked_window w;
    w.tab_chat_onto_documents();
    QTabBar* bar = w.tab_bar_of("Chat");
    ASSERT_TRUE(bar);
    // Picks the chat tab wherever it stands, so the picture shows the same dock on each run.
    bar->setCurrentIndex(bar->tabText(0) == "Chat" ? 0 : 1);
    support::deliver_events();
    // QPixmap::save() doesn't create missing directories, so the folder is made first.
    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/docks_main_window.png";
    ASSERT_TRUE(w.window->grab().save(path)) << path.toStdString();
}

} // namespace
