/*
 * Checks the drawing and the sizes of a style that treats main windows and dock tab bars in its
 * own way and leaves other widgets to Fusion. Drawing tests paint one element into a small white
 * image and read single pixels. Size tests compare with a sum of the style's own metrics or with a
 * fresh Fusion style.
 */
#include "quobit/ui/desktop/desktop_style.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QStyleOptionTabBarBase>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using quobit::ui::desktop::desktop_style;

// The tab bars that a main window makes for tabbed docks have the main window,
// not a QTabWidget, as parent.
class desktop_style_test : public ::testing::Test {
protected:
    // Declared before style, whose initialiser reads it. It differs from the border grey, so
    // mixing up the two colours would show.
    const QColor separator_color{0xAB, 0xCD, 0xEF};
    desktop_style style{QStyleFactory::create("Fusion"), separator_color};
    QWidget dock_area;
    // Owned by dock_area, a plain widget: for the style it is enough that the parent is no
    // QTabWidget.
    QTabBar* dock_tabs = new QTabBar(&dock_area);
    QTabWidget tab_widget;
    QTabBar* widget_tabs = tab_widget.findChild<QTabBar*>();
};

QImage blank(int width, int height)
{
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST_F(desktop_style_test, dock_tab_bar_base_is_a_one_pixel_border_line)
{
    QStyleOptionTabBarBase option;
    option.rect = QRect(0, 0, 100, 10);
    QImage image = blank(100, 10);
    {
        // The inner block destroys the painter, which ends the painting before the pixels are
        // read.
        QPainter painter(&image);
        style.drawPrimitive(QStyle::PE_FrameTabBarBase, &option, &painter, dock_tabs);
    }
    // Rows run from 0 to 9, so the line lies on the bottom row and row 8 above it stays white.
    EXPECT_EQ(image.pixelColor(50, 9), QColor(0xCC, 0xCC, 0xCC));
    EXPECT_EQ(image.pixelColor(50, 8), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 0), QColor(Qt::white));
}

// What a main window gets between its docks and its central widget: a 1-px
// line in the separator colour. Other widgets keep the base style's.
TEST_F(desktop_style_test, main_window_separators_are_one_pixel_lines_in_the_separator_colour)
{
    QMainWindow window;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &window), 1);
    QStyleOption option;
    // The handle covers column 2 alone, so columns 1 and 3 show whether the line spills over.
    option.rect = QRect(2, 0, 1, 10);
    QImage image = blank(5, 10);
    {
        QPainter painter(&image);
        style.drawPrimitive(QStyle::PE_IndicatorDockWidgetResizeHandle, &option, &painter, &window);
    }
    EXPECT_EQ(image.pixelColor(2, 5), separator_color);
    EXPECT_EQ(image.pixelColor(1, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(3, 5), QColor(Qt::white));

    // The factory gives ownership to the caller, hence the delete below.
    QStyle* fusion = QStyleFactory::create("Fusion");
    EXPECT_EQ(style.pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &dock_area),
              fusion->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &dock_area));
    delete fusion;
}

TEST_F(desktop_style_test, selected_dock_tab_is_plain_text_underlined)
{
    QStyleOptionTab option;
    option.rect = QRect(0, 0, 120, 30);
    option.text = "Chat";
    option.palette.setColor(QPalette::ButtonText, Qt::black);
    const auto underline_rows = [&](bool selected) {
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        QImage image = blank(120, 30);
        QFont font;
        {
            QPainter painter(&image);
            // The text is measured in the painter's own font, so the sample points match what was
            // drawn.
            font = painter.font();
            style.drawControl(QStyle::CE_TabBarTab, &option, &painter, dock_tabs);
        }
        const QFontMetrics metrics(font);
        const int w = metrics.horizontalAdvance("Chat");
        const int h = metrics.height();
        // The centre of the 120 by 30 rectangle in whole pixels: 59 and 14.
        const int cx = 119 / 2, cy = 29 / 2;
        // Just outside the text on both sides the bar, if any, is the only ink.
        int dark = 0;
        // Two rows below the text and two columns beside it give four samples. With w = 26 the
        // text covers columns 46 to 71 and the samples lie at 44 and 73. An underline wider than
        // the text darkens all four.
        for (int y : {cy + h / 2 + 1, cy + h / 2 + 2})
            for (int x : {cx - w / 2 - 2, cx - w / 2 + w + 1})
                dark += image.pixelColor(x, y) == QColor(Qt::black);
        return dark;
    };
    EXPECT_EQ(underline_rows(true), 4);
    EXPECT_EQ(underline_rows(false), 0);
}

TEST_F(desktop_style_test, dock_tabs_are_as_high_as_a_toolbar_of_16_px_icons)
{
    QStyleOptionTab option;
    // The width of 77 is kept, while the height of 5 gives way to that of a toolbar: a tool button
    // plus margin and frame on both sides.
    const QSize size = style.sizeFromContents(QStyle::CT_TabBarTab, &option, QSize(77, 5), dock_tabs);
    QStyleOptionToolButton button;
    const int expected = style.sizeFromContents(QStyle::CT_ToolButton, &button, QSize(16, 16), dock_tabs).height()
        + 2 * style.pixelMetric(QStyle::PM_ToolBarItemMargin, &option, dock_tabs)
        + 2 * style.pixelMetric(QStyle::PM_ToolBarFrameWidth, &option, dock_tabs);
    EXPECT_EQ(size, QSize(77, expected));

    const QSize in_tab_widget = style.sizeFromContents(QStyle::CT_TabBarTab, &option, QSize(77, 5), widget_tabs);
    QStyle* fusion = QStyleFactory::create("Fusion");
    EXPECT_EQ(in_tab_widget, fusion->sizeFromContents(QStyle::CT_TabBarTab, &option, QSize(77, 5), widget_tabs));
    delete fusion;
}

} // namespace
