#include "quobit/ui/widgets/steady_toolbar_buttons.h"

#include "support/drain_events.h"
#include "support/ui/event_count.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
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
struct edit_window {
    explicit edit_window(bool steady)
    {
        separator.setSeparator(true);
        toolbar = window.addToolBar(QStringLiteral("Edit"));
        toolbar->setIconSize(QSize(24, 24));
        const std::vector<QAction*> actions = {&undo, &separator, &redo};
        if (steady) {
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

    // The toolbar as the window shows it: what its painting has left in the
    // window's backing store.
    QImage shown_toolbar() const
    {
        const QRect area(toolbar->mapTo(&window, QPoint(0, 0)), toolbar->size());
        return window.screen()
            ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QAction undo{some_icon(), QStringLiteral("Undo")};
    QAction separator;
    QAction redo{some_icon(), QStringLiteral("Redo")};
    QMainWindow window;
    QToolBar* toolbar = nullptr;
};

class steady_toolbar_buttons_test : public ::testing::TestWithParam<bool> {
protected:
    edit_window edit{GetParam()};
    QAction& undo = edit.undo;
    QAction& redo = edit.redo;
    QMainWindow& window = edit.window;
    QToolBar* toolbar = edit.toolbar;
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
    if (GetParam()) {
        EXPECT_EQ(window_requests.count, 0);
        EXPECT_EQ(toolbar_requests.count, 0);
        EXPECT_EQ(window_paints.count, 0);
        // Nor the toolbar, where the buttons draw its background themselves.
        const qreal ratio = toolbar->devicePixelRatioF();
        if (ratio == std::floor(ratio)) {
            EXPECT_EQ(toolbar_paints.count, 0);
        }
    } else {
        // What the steady buttons save: each change lays the toolbar out
        // again, and repaints the toolbar and the window behind it.
        EXPECT_GT(toolbar_requests.count, 0);
        EXPECT_GT(window_paints.count, 0);
        EXPECT_GT(toolbar_paints.count, 0);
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

// The steady buttons draw the toolbar under them themselves: the toolbar must
// look the same as with plain buttons, pixel for pixel, whatever happened.
TEST(steady_toolbar_buttons, the_toolbar_looks_as_with_plain_buttons)
{
    edit_window plain(false);
    edit_window steady(true);
    const auto both = [&](const std::function<void(edit_window&)>& change) {
        for (edit_window* w : {&plain, &steady})
            change(*w);
        (void)support::drain_events();
    };
    const auto expect_same = [&](const char* after) {
        SCOPED_TRACE(after);
        const QImage expected = plain.shown_toolbar();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(steady.shown_toolbar(), expected);
    };
    expect_same("shown");
    both([](edit_window& w) { w.undo.setEnabled(false); });
    expect_same("Undo off");
    both([](edit_window& w) { w.redo.setEnabled(false); });
    expect_same("Redo off too");
    both([](edit_window& w) { w.undo.setEnabled(true); });
    expect_same("Undo on again");
    both([](edit_window& w) { w.window.resize(420, 300); });
    expect_same("a smaller window");
    both([](edit_window& w) { w.redo.setEnabled(true); });
    expect_same("Redo on in the smaller window");

    // One pointer, and the windows side by side: each window is looked at
    // while the pointer is over its Undo button, then once it has left it.
    steady.window.move(plain.window.frameGeometry().topRight() + QPoint(10, 0));
    const auto pointed_at = [](edit_window& w) {
        QWidget* button = w.toolbar->widgetForAction(&w.undo);
        QTest::mouseMove(button, button->rect().center());
        (void)support::drain_events();
        EXPECT_TRUE(button->underMouse());
        const QImage over = w.shown_toolbar();
        QTest::mouseMove(&w.window, w.window.rect().center());
        (void)support::drain_events();
        return std::make_pair(over, w.shown_toolbar());
    };
    const auto [plain_over, plain_left] = pointed_at(plain);
    const auto [steady_over, steady_left] = pointed_at(steady);
    EXPECT_NE(plain_over, plain_left) << "the pointer must show on the button for this test";
    EXPECT_EQ(steady_over, plain_over);
    EXPECT_EQ(steady_left, plain_left);
}

// A toolbar filled again and again (as the text actions are remade at every
// change of their list): one filter watches it, however often, and every set of
// buttons it was given stays steady.
TEST(steady_toolbar_buttons, a_toolbar_filled_again_keeps_one_filter_for_all_its_buttons)
{
    edit_window edit(true);
    QToolBar& toolbar = *edit.toolbar;
    const auto filters = [&toolbar] {
        const QObjectList children = toolbar.children();
        return std::count_if(children.begin(), children.end(),
                             [](QObject* child) { return dynamic_cast<steady_toolbar_buttons*>(child) != nullptr; });
    };
    ASSERT_EQ(filters(), 1);

    std::vector<std::unique_ptr<QAction>> made;
    for (int round = 0; round < 4; ++round) {
        // The set before goes, as a rebuild deletes it, and a new one comes.
        made.clear();
        made.push_back(std::make_unique<QAction>(some_icon(), QStringLiteral("Shout %1").arg(round)));
        made.push_back(std::make_unique<QAction>(some_icon(), QStringLiteral("Whisper %1").arg(round)));
        steady_toolbar_buttons::add(toolbar, {made[0].get(), made[1].get()});
        (void)support::drain_events();
        EXPECT_EQ(filters(), 1) << "round " << round;
    }
    ASSERT_EQ(toolbar.actions().size(), 5); // Undo, separator, Redo and the last set

    event_count requests(toolbar, QEvent::LayoutRequest);
    for (const bool enabled : {false, true}) {
        for (QAction* action : {&edit.undo, made[0].get(), made[1].get()})
            action->setEnabled(enabled);
        (void)support::drain_events();
    }
    EXPECT_EQ(requests.count, 0);
    // A hidden action still takes its button away.
    made[1]->setVisible(false);
    (void)support::drain_events();
    EXPECT_FALSE(toolbar.widgetForAction(made[1].get())->isVisible());
}

INSTANTIATE_TEST_SUITE_P(plain_and_steady, steady_toolbar_buttons_test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "steady" : "plain"; });

} // namespace
} // namespace quobit::ui::test
