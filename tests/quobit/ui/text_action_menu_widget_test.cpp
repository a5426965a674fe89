/*
 * Checks a menu entry built as a widget, with an edit and a delete button beside its text, inside
 * a real popup menu. Clicks, keys and hover events go to the widget or the menu, and the three
 * signals are recorded as words, so a test sees which request came and how often. A plain entry
 * with the same text stands above it as the measure for height and for keyboard order.
 */
#include "quobit/ui/text_action_menu_widget.h"

#include "quobit/ui/text_document_context_menu.h"

#include "support/recording_ui_theme.h"

#include <QApplication>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::ui {
namespace {

class text_action_menu_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::recording_ui_theme::install();
        plain = menu.addAction("Improve Text");
        // The menu is the parent and deletes the action, and the action takes ownership of the
        // widget once it is set as default widget, so the fixture's pointers own nothing.
        action = new QWidgetAction(&menu);
        action->setText("Improve Text");
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        widget = new text_action_menu_widget(action, &menu, nullptr);
        action->setDefaultWidget(widget);
        menu.addAction(action);
        widget->triggered.connect([this] { requests.push_back("run"); });
        widget->edit_requested.connect([this] { requests.push_back("edit"); });
        widget->delete_requested.connect([this] { requests.push_back("delete"); });
        menu.popup(QPoint(10, 10));
        // Positions and sizes are settled once the popup is shown, and the tests below click and
        // measure by them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }

    void TearDown() override { menu.close(); }

    // The result is in the coordinates of the child's parent, which fits the use below because the
    // buttons sit directly in the widget.
    QPoint centre_of(const QWidget* child) const { return child->geometry().center(); }

    text_document_context_menu menu;
    QAction* plain = nullptr;
    QWidgetAction* action = nullptr;
    text_action_menu_widget* widget = nullptr;
    std::vector<std::string> requests;
};

TEST_F(text_action_menu_widget_test, a_left_click_on_the_item_runs_and_the_buttons_edit_or_delete)
{
    // Ten pixels from the left and at half height, which is over the text and clear of both
    // buttons.
    const QPoint text_point(10, widget->height() / 2);
    struct click_case {
        QPoint at;
        Qt::MouseButton button;
        std::vector<std::string> expected;
    };
    const click_case cases[] = {
        {text_point, Qt::LeftButton, {"run"}},
        {centre_of(widget->get_edit_button()), Qt::LeftButton, {"edit"}},
        {centre_of(widget->get_delete_button()), Qt::LeftButton, {"delete"}},
        {text_point, Qt::RightButton, {}},
        {text_point, Qt::MiddleButton, {}},
        {centre_of(widget->get_edit_button()), Qt::RightButton, {}},
    };
    for (const click_case& c : cases) {
        requests.clear();
        // Events are sent straight to a target, so the child under the point has to be found
        // first; childAt gives null where there is none, and then the widget itself is clicked.
        // The point is then converted to the target's own coordinates.
        QWidget* target = widget->childAt(c.at) ? widget->childAt(c.at) : widget;
        QTest::mouseClick(target, c.button, {}, target->mapFrom(widget, c.at));
        EXPECT_EQ(requests, c.expected) << c.at.x() << "," << c.at.y() << " button " << c.button;
    }
}

TEST_F(text_action_menu_widget_test, return_on_the_highlighted_entry_runs_once)
{
    // The first press highlights the plain entry, the second the widget entry.
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    ASSERT_EQ(menu.activeAction(), action);
    QTest::keyClick(&menu, Qt::Key_Return);
    // Exactly one request: the menu and the widget could both react to the key, and that must not
    // run the action twice.
    EXPECT_EQ(requests, std::vector<std::string>{"run"});
}

TEST_F(text_action_menu_widget_test, a_disabled_entry_is_drawn_disabled_and_asks_for_nothing)
{
    // Disabling the action is enough; its state has to reach the widget and, through it, the
    // buttons.
    action->setEnabled(false);
    EXPECT_FALSE(widget->isEnabled());
    EXPECT_FALSE(widget->get_edit_button()->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, widget->height() / 2));
    widget->get_delete_button()->click();
    EXPECT_TRUE(requests.empty());
}

TEST_F(text_action_menu_widget_test, is_as_high_as_a_plain_item_and_wider_by_the_buttons)
{
    EXPECT_EQ(widget->height(), menu.actionGeometry(plain).height());
    EXPECT_EQ(widget->sizeHint().height(), widget->height());
    QStyleOptionMenuItem option;
    menu.initStyleOption(&option, action);
    // Measured with the font the menu uses for this entry, so the check holds for whatever font
    // and style are active.
    const int text_width = option.fontMetrics.horizontalAdvance("Improve Text");
    EXPECT_GE(widget->sizeHint().width(), text_width + 52);
    // The buttons stand left of the shortcut column, at the right.
    EXPECT_LT(widget->get_delete_button()->geometry().right(), widget->width() - option.reservedShortcutWidth);
    // Together with the check above this fixes the order from left to right: edit, delete,
    // shortcut column.
    EXPECT_LT(widget->get_edit_button()->geometry().right(), widget->get_delete_button()->geometry().left());
}

TEST_F(text_action_menu_widget_test, hovering_makes_it_the_active_item)
{
    // Sent by hand, so the test does not depend on where the real mouse pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &enter);
    EXPECT_EQ(menu.activeAction(), action);
}

} // namespace
} // namespace quobit::ui
