#include "quobit/ui/widgets/steady_toolbar_buttons.h"

#include "support/drain_events.h"
#include "support/ui/event_count.h"

#include <QAction>
#include <QMainWindow>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quobit::ui::test {
namespace {

using support::event_count;

QIcon some_icon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::darkGreen);
    return QIcon(pixmap);
}

// A window with an Edit toolbar of two actions and a separator, filled plainly
// or through the steady buttons.
class steady_toolbar_buttons_test : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        separator.setSeparator(true);
        toolbar = window.addToolBar(QStringLiteral("Edit"));
        toolbar->setIconSize(QSize(24, 24));
        const std::vector<QAction*> actions = {&undo, &separator, &redo};
        if (GetParam()) {
            steady_toolbar_buttons::add(*toolbar, actions);
        } else {
            for (QAction* action : actions)
                toolbar->addAction(action);
        }
        window.setCentralWidget(new QWidget);
        window.resize(600, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        (void)support::drain_events();
    }

    QAction undo{some_icon(), QStringLiteral("Undo")};
    QAction separator;
    QAction redo{some_icon(), QStringLiteral("Redo")};
    QMainWindow window;
    QToolBar* toolbar = nullptr;
};

TEST_P(steady_toolbar_buttons_test, enabling_and_disabling_lays_nothing_out_and_repaints_no_window_only_when_steady)
{
    // As an edit and its Undo do: Undo on, Redo on, Undo off, Redo off.
    event_count window_requests(window, QEvent::LayoutRequest);
    event_count toolbar_requests(*toolbar, QEvent::LayoutRequest);
    event_count window_paints(window, QEvent::Paint);
    event_count toolbar_paints(*toolbar, QEvent::Paint);
    auto* undo_button = qobject_cast<QToolButton*>(toolbar->widgetForAction(&undo));
    ASSERT_NE(undo_button, nullptr);
    for (const bool enabled : {false, true, false, true}) {
        undo.setEnabled(enabled);
        redo.setEnabled(!enabled);
        (void)support::drain_events();
        EXPECT_EQ(undo_button->isEnabled(), enabled);
    }
    // The buttons are drawn anew in either case, over the toolbar.
    EXPECT_GT(toolbar_paints.count, 0);
    if (GetParam()) {
        EXPECT_EQ(window_requests.count, 0);
        EXPECT_EQ(toolbar_requests.count, 0);
        EXPECT_EQ(window_paints.count, 0);
    } else {
        // What the steady buttons save: each change lays the toolbar out
        // again, and repaints the window behind it.
        EXPECT_GT(toolbar_requests.count, 0);
        EXPECT_GT(window_paints.count, 0);
    }
}

TEST_P(steady_toolbar_buttons_test, a_hidden_action_loses_its_button_and_gets_it_back)
{
    QWidget* button = toolbar->widgetForAction(&redo);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    redo.setVisible(false);
    (void)support::drain_events();
    EXPECT_FALSE(button->isVisible());
    redo.setVisible(true);
    (void)support::drain_events();
    EXPECT_TRUE(button->isVisible());
}

INSTANTIATE_TEST_SUITE_P(plain_and_steady, steady_toolbar_buttons_test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "steady" : "plain"; });

} // namespace
} // namespace quobit::ui::test
