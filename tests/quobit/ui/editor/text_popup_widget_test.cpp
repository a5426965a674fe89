/*
 * Builds the two popup widgets over a text editor's viewport and drives them through their
 * toolbars, as a user would. Clicks on toolbar buttons must come out as the widgets' signals,
 * which each test counts or lists in order. The fixture first gives the editor an oversized font,
 * so a popup that took its look from the editor would be noticed.
 */
#include "quobit/text/text_action.h"
#include "quobit/text/text_modification.h"
#include "quobit/ui/editor/text_action_widget.h"
#include "quobit/ui/editor/text_modification_widget.h"

#include "support/ui/recording_ui_theme.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

// Matches the action's text exactly and takes the first hit. The result is null if no action has
// that text or its widget is not a QToolButton.
QToolButton* button_of(const QToolBar& toolbar, const QString& text)
{
    for (QAction* a : toolbar.actions())
        if (a->text() == text)
            return qobject_cast<QToolButton*>(toolbar.widgetForAction(a));
    return nullptr;
}

class text_popup_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::recording_ui_theme::install();
        QFont big = QApplication::font();
        // Changes a copy, so the application font stays as it was: at 9 points, the editor gets
        // 29.
        big.setPointSize(big.pointSize() + 20);
        editor.setFont(big);
    }

    // Outlives the popups, which are locals of the test bodies and so are destroyed before the
    // viewport they are given.
    QTextEdit editor;
};

TEST_F(text_popup_widget_test, the_running_action_popup_reports_each_cancel_once)
{
    quobit::text::text_action action({{0, 0}, {0, 4}});
    text_action_widget widget(editor.viewport(), &action);
    int cancels = 0;
    widget.cancel_requested.connect([&] { ++cancels; });
    EXPECT_EQ(widget.action(), &action);
    ASSERT_NE(widget.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(widget.findChild<QLabel*>()->text(), QString("Processing text..."));
    QToolButton* cancel = button_of(*widget.toolbar(), "Cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->icon().isNull());
    cancel->click();
    cancel->click();
    // Two clicks give two reports: the first neither disables the button nor ends the connection.
    EXPECT_EQ(cancels, 2);
}

TEST_F(text_popup_widget_test, the_modification_popup_reports_accept_and_reject_apart)
{
    quobit::text::text_modification modification({{0, 0}, {0, 4}}, L"old", L"new");
    text_modification_widget widget(editor.viewport(), &modification);
    std::vector<std::string> heard;
    widget.accept_requested.connect([&] { heard.push_back("accept"); });
    widget.reject_requested.connect([&] { heard.push_back("reject"); });
    EXPECT_EQ(widget.modification(), &modification);
    std::vector<std::string> entries;
    for (QAction* a : widget.toolbar()->actions())
        entries.push_back(a->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Accept", "Reject"}));
    // Clicked against the toolbar's order, so swapped connections would give accept, reject and
    // fail.
    button_of(*widget.toolbar(), "Reject")->click();
    button_of(*widget.toolbar(), "Accept")->click();
    EXPECT_EQ(heard, (std::vector<std::string>{"reject", "accept"}));
}

TEST_F(text_popup_widget_test, the_box_keeps_the_application_font_and_an_arrow_over_a_large_editor_font)
{
    quobit::text::text_modification modification({{0, 0}, {0, 4}}, L"old", L"new");
    text_modification_widget widget(editor.viewport(), &modification);
    EXPECT_EQ(widget.font(), QApplication::font());
    EXPECT_NE(widget.font(), editor.font());
    // A text editor's viewport shows an I-beam, which a child without its own cursor would
    // inherit.
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
    // Without a filled background, a child widget lets the editor's text show through.
    EXPECT_TRUE(widget.autoFillBackground());
    EXPECT_TRUE(widget.styleSheet().contains(".QFrame"));
    EXPECT_TRUE(widget.styleSheet().contains("border-radius: 5px"));
    EXPECT_EQ(widget.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
}

} // namespace
} // namespace quobit::ui::test
