/*
 * Checks the header of dock_widget, with its actions, title and hiding, and the similar
 * panel_header_widget. Most dock tests put a probe dock into a main window and show it, because
 * the header actions are added on the first show. Helpers find the toolbar and the border line
 * among the child widgets, so the tests depend on the widget tree and not on private members.
 */
#include "quobit/ui/widgets/dock_widget.h"
#include "quobit/ui/widgets/panel_header_widget.h"

#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A dock whose header gets two actions of its own.
class probe_dock : public quobit::ui::dock_widget {
public:
    explicit probe_dock(int own_actions) : dock_widget("Documents", nullptr), own_actions_(own_actions) {}

    // Counts how often the dock asks for its actions; more than one call would put duplicates into
    // the header.
    int calls = 0;

protected:
    void add_title_bar_actions(QToolBar* toolbar) override
    {
        ++calls;
        for (int i = 0; i < own_actions_; ++i)
            toolbar->addAction(QString("Own %1").arg(i + 1));
    }

private:
    int own_actions_;
};

// The toolbar must exist even before the first show, as it is used unchecked.
std::vector<std::string> header_actions(const QWidget& dock)
{
    std::vector<std::string> texts;
    const auto* bar = dock.findChild<QToolBar*>();
    // Actions without text, as separators and embedded widgets usually are, are left out, so the
    // lists compare only named actions.
    for (QAction* a : bar->actions())
        if (!a->text().isEmpty())
            texts.push_back(a->text().toStdString());
    return texts;
}

class dock_widget_test : public ::testing::Test {
protected:
    void SetUp() override { support::recording_ui_theme::install(); }
};

TEST_F(dock_widget_test, close_is_added_once_and_last)
{
    const struct {
        int own;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"Close"}},
        {2, {"Own 1", "Own 2", "Close"}},
    };
    for (const auto& c : cases) {
        QMainWindow window;
        // Not deleted here: the main window becomes its parent and deletes it.
        auto* dock = new probe_dock(c.own);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        EXPECT_TRUE(header_actions(*dock).empty()) << "nothing before the first show";
        window.show();
        EXPECT_EQ(header_actions(*dock), c.expected);

        // A second show must not fill the header again, so the list stays the same and calls stays
        // at 1.
        dock->hide();
        dock->show();
        EXPECT_EQ(header_actions(*dock), c.expected);
        EXPECT_EQ(dock->calls, 1);

        // "Close" hides the dock; showing it again adds nothing.
        dock->findChild<QToolBar*>()->actions().back()->trigger();
        EXPECT_FALSE(dock->isVisible());
        dock->show();
        EXPECT_TRUE(dock->isVisible());
        EXPECT_EQ(header_actions(*dock), c.expected);
    }
}

TEST_F(dock_widget_test, title_and_title_bar)
{
    QMainWindow window;
    auto* dock = new probe_dock(1);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    QWidget* header = dock->titleBarWidget();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(dock->title(), "Documents");

    dock->set_title("Files");
    EXPECT_EQ(dock->title(), "Files");
    EXPECT_EQ(dock->windowTitle(), "Files");

    // Called twice on purpose: the second call must not take the empty replacement for the real
    // header, or showing the title bar again would bring back the wrong widget.
    dock->set_title_bar_visible(false);
    dock->set_title_bar_visible(false);
    QWidget* empty = dock->titleBarWidget();
    EXPECT_NE(empty, header);
    // QDockWidget draws its own title bar when none is set, so hiding the header takes a
    // replacement widget with no height.
    EXPECT_EQ(empty->maximumHeight(), 0);
    EXPECT_FALSE(header->isVisible());

    dock->set_title_bar_visible(true);
    dock->set_title_bar_visible(true);
    EXPECT_EQ(dock->titleBarWidget(), header);
    EXPECT_TRUE(header->isVisible());
    // The header comes back with its actions intact and not added twice.
    EXPECT_EQ(header_actions(*dock), (std::vector<std::string>{"Own 1", "Close"}));
}

// The 1-px line under a header takes the theme's border colour.
class other_border_theme : public support::recording_ui_theme {
public:
    QColor border_color() const override { return QColor("#123456"); }
};

QWidget* header_line(const QWidget& owner)
{
    // Equal minimum and maximum heights of 1 mark the line; the first such child is returned, or
    // null if there is none.
    for (auto* child : owner.findChildren<QWidget*>())
        if (child->maximumHeight() == 1 && child->minimumHeight() == 1)
            return child;
    return nullptr;
}

TEST_F(dock_widget_test, header_lines_take_the_theme_border_colour)
{
    for (const char* expected : {"#cccccc", "#123456"}) {
        // The first pass runs under the theme from SetUp, the second under this one. The swap
        // comes before the widgets are built, so both are new under the colour they are checked
        // for.
        if (QString(expected) == "#123456")
            quobit::ui::ui_theme::set_instance(std::make_unique<other_border_theme>());
        probe_dock dock(0);
        quobit::ui::panel_header_widget header("Chat", nullptr);
        for (const QWidget* owner : {static_cast<QWidget*>(&dock), static_cast<QWidget*>(&header)}) {
            const QWidget* line = header_line(*owner);
            ASSERT_NE(line, nullptr);
            // A palette keeps separate colours for active and inactive windows, so both are
            // checked; otherwise the line could change colour when the window loses focus.
            EXPECT_EQ(line->palette().color(QPalette::Active, QPalette::Window).name().toStdString(), expected);
            EXPECT_EQ(line->palette().color(QPalette::Inactive, QPalette::Window).name().toStdString(), expected);
            // A plain child widget does not paint its palette background unless this is on, so the
            // right colour alone would not show.
            EXPECT_TRUE(line->autoFillBackground());
        }
    }
}

TEST_F(dock_widget_test, panel_header_title_and_buttons)
{
    quobit::ui::panel_header_widget header("Chat", nullptr);
    EXPECT_EQ(header.title(), "Chat");
    header.set_title("Chat 2");
    EXPECT_EQ(header.title(), "Chat 2");
    // Unlike the dock, the panel header keeps its title apart from the window title.
    EXPECT_TRUE(header.windowTitle().isEmpty());

    QAction action("Reset");
    header.add_action(&action);
    QToolButton* button = header.add_tool_button();
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->iconSize(), QSize(24, 24));
    const auto* bar = header.findChild<QToolBar*>();
    EXPECT_TRUE(bar->actions().contains(&action));
    // The tool button is itself an entry in the toolbar's actions, so with the button last the
    // action is second from the end: with just these two, index 0 of size 2.
    EXPECT_EQ(bar->actions().indexOf(&action), bar->actions().size() - 2) << "the button follows the action";
}

} // namespace
