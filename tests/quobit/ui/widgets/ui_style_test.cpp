/*
 * Tests the style's scroll bars without showing a window: bar describes a scroll bar as a style
 * option, and the style is asked for the rectangles of its parts or told to paint it into an
 * image. The geometry tests fix where slider, groove and page areas lie, and the painting test
 * relies on the same slider position to know which pixels to sample. Slider opacity comes from a
 * dynamic property on the widget that is passed along.
 */
#include "quobit/ui/widgets/ui_style.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <cstdlib>

using quobit::ui::ui_style;

namespace {

// Sets sliderPosition and sliderValue alike, so the outcome does not depend on which of the two is
// read.
QStyleOptionSlider bar(QRect rect, Qt::Orientation orientation, int minimum, int maximum, int page, int position,
                       bool upside_down = false)
{
    QStyleOptionSlider option;
    option.rect = rect;
    option.orientation = orientation;
    option.minimum = minimum;
    option.maximum = maximum;
    option.pageStep = page;
    option.sliderPosition = position;
    option.sliderValue = position;
    option.upsideDown = upside_down;
    return option;
}

class ui_style_test : public ::testing::Test {
protected:
    // Fusion is drawn by Qt itself and not by the platform, which keeps the base the same wherever
    // the tests run.
    ui_style style{QStyleFactory::create("Fusion")};
};

TEST_F(ui_style_test, metrics_of_thin_bars_and_layouts)
{
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent), 10);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarSliderMin), 24);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_LayoutHorizontalSpacing), 10);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_LayoutVerticalSpacing), 10);
}

TEST_F(ui_style_test, slider_rectangles)
{
    const QRect tall(0, 0, 10, 200);
    // The track is the bar less 2 px at each end, here 196. The slider takes page / (range + page)
    // of it, rounded down and at least 24 where the track allows: 196 * 100 / 200 = 98. It then
    // moves through the rest, so at the end it starts at 2 + 196 - 98 = 100. The huge range spans
    // 4000000000, more than a 32-bit int holds: length 196 / 3 = 65, start 2 + 131 / 2 = 67.
    const struct {
        const char* name;
        QStyleOptionSlider option;
        QRect expected;
    } cases[] = {
        {"half the range at the top", bar(tall, Qt::Vertical, 0, 100, 100, 0), QRect(0, 2, 10, 98)},
        {"half the range at the bottom", bar(tall, Qt::Vertical, 0, 100, 100, 100), QRect(0, 100, 10, 98)},
        {"long document keeps the minimum length", bar(tall, Qt::Vertical, 0, 100000, 10, 100000),
         QRect(0, 174, 10, 24)},
        {"view barely larger than its page", bar(tall, Qt::Vertical, 0, 1, 1000, 0), QRect(0, 2, 10, 195)},
        {"page step 0 counts as 1", bar(tall, Qt::Vertical, 0, 1, 0, 0), QRect(0, 2, 10, 98)},
        {"track under the minimum: as long as the track", bar(QRect(0, 0, 10, 20), Qt::Vertical, 0, 100, 10, 50),
         QRect(0, 2, 10, 16)},
        {"horizontal at the end", bar(QRect(0, 0, 100, 10), Qt::Horizontal, 0, 50, 50, 50), QRect(50, 0, 48, 10)},
        {"upside down at the start", bar(tall, Qt::Vertical, 0, 100, 100, 0, true), QRect(0, 100, 10, 98)},
        {"offset rect", bar(QRect(5, 7, 10, 200), Qt::Vertical, 0, 100, 100, 0), QRect(5, 9, 10, 98)},
        {"huge range does not overflow", bar(tall, Qt::Vertical, -2000000000, 2000000000, 2000000000, 0),
         QRect(0, 67, 10, 65)},
        {"minimum equals maximum", bar(tall, Qt::Vertical, 5, 5, 10, 5), QRect()},
        {"no track", bar(QRect(0, 0, 10, 4), Qt::Vertical, 0, 100, 10, 0), QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &c.option, QStyle::SC_ScrollBarSlider), c.expected);
    }
}

TEST_F(ui_style_test, pages_groove_and_no_arrows)
{
    // At position 50 of 100 the slider starts at 2 + 98 / 2 = 51 and covers rows 51 to 148. The
    // pages take what is left of the groove, rows 2 to 50 and 149 to 197, so the three meet
    // without gap or overlap: 49 + 98 + 49 = 196.
    const auto option = bar(QRect(0, 0, 10, 200), Qt::Vertical, 0, 100, 100, 50);
    const auto rect = [&](QStyle::SubControl sc) { return style.subControlRect(QStyle::CC_ScrollBar, &option, sc); };
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider), QRect(0, 51, 10, 98));
    EXPECT_EQ(rect(QStyle::SC_ScrollBarGroove), QRect(0, 2, 10, 196));
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSubPage), QRect(QPoint(0, 2), QPoint(9, 50)));
    EXPECT_EQ(rect(QStyle::SC_ScrollBarAddPage), QRect(QPoint(0, 149), QPoint(9, 197)));
    for (auto sc : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarFirst,
                    QStyle::SC_ScrollBarLast})
        EXPECT_TRUE(rect(sc).isEmpty());

    // With nothing to scroll there is no slider to divide the groove, so both page areas are empty
    // too.
    const auto fixed = bar(QRect(0, 0, 10, 200), Qt::Vertical, 3, 3, 10, 3);
    EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &fixed, QStyle::SC_ScrollBarAddPage).isEmpty());
    EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &fixed, QStyle::SC_ScrollBarSubPage).isEmpty());
}

// Allows 2 per channel, since a premultiplied image rounds colours: 138 at alpha 88 is stored as
// 48 and reads back as about 139.
bool near(QColor actual, QColor expected)
{
    const auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
    return close(actual.red(), expected.red()) && close(actual.green(), expected.green())
        && close(actual.blue(), expected.blue()) && close(actual.alpha(), expected.alpha());
}

// Paints a vertical bar 10 x 200 with the slider over rows 2..99 into an image.
QImage paint(const ui_style& style, QStyleOptionSlider option, const QWidget* widget)
{
    QImage image(10, 200, QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent makes alpha 0 mean that nothing was painted there, which the
    // checks for a missing groove rely on.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, widget);
    return image;
}

TEST_F(ui_style_test, slider_colours_painted)
{
    const auto idle = bar(QRect(0, 0, 10, 200), Qt::Vertical, 0, 100, 100, 0);
    auto hover = idle;
    hover.activeSubControls = QStyle::SC_ScrollBarSlider;
    // Copied from hover, so the slider is both hovered and sunken, and the case shows which of the
    // two colours wins.
    auto pressed = hover;
    pressed.state |= QStyle::State_Sunken;

    QScrollBar half;
    half.setProperty("quobit-scrollbar-opacity", 0.5);
    QScrollBar above_one;
    above_one.setProperty("quobit-scrollbar-opacity", 3.0);
    // A string that is no number converts to 0, which hides the slider, whereas a widget without
    // the property is painted at full strength.
    QScrollBar unreadable;
    unreadable.setProperty("quobit-scrollbar-opacity", QString("x"));
    QScrollBar no_property;

    // Opacity scales the alpha and leaves the colour alone: 176 * 0.5 = 88. A value of 3.0 counts
    // as 1 and leaves 176.
    const struct {
        const char* name;
        QStyleOptionSlider option;
        const QWidget* widget;
        QColor expected;
    } cases[] = {
        {"idle, no widget", idle, nullptr, QColor(138, 138, 138, 176)},
        {"idle, no property: opaque", idle, &no_property, QColor(138, 138, 138, 176)},
        {"hover", hover, nullptr, QColor(111, 111, 111, 204)},
        {"pressed wins over hover", pressed, nullptr, QColor(85, 85, 85, 221)},
        {"half opacity", idle, &half, QColor(138, 138, 138, 88)},
        {"opacity clamped to 1", idle, &above_one, QColor(138, 138, 138, 176)},
        {"unreadable opacity paints nothing", idle, &unreadable, QColor(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = paint(style, c.option, c.widget);
        // The 6 px bar spans columns 2..7, centred in the 10 px strip.
        EXPECT_TRUE(near(image.pixelColor(4, 50), c.expected))
            << image.pixelColor(4, 50).name(QColor::HexArgb).toStdString();
        EXPECT_TRUE(near(image.pixelColor(3, 50), c.expected));
        EXPECT_EQ(image.pixelColor(0, 50).alpha(), 0) << "no groove or background";
        EXPECT_EQ(image.pixelColor(9, 50).alpha(), 0);
        EXPECT_EQ(image.pixelColor(4, 150).alpha(), 0) << "nothing outside the slider";
    }

    QScrollBar hidden;
    hidden.setProperty("quobit-scrollbar-opacity", 0.0);
    const QImage nothing = paint(style, idle, &hidden);
    EXPECT_EQ(nothing.pixelColor(4, 50).alpha(), 0);

    // Minimum equals maximum, so the slider's rectangle is empty and the pixel that the idle bar
    // fills stays transparent.
    const QImage fixed = paint(style, bar(QRect(0, 0, 10, 200), Qt::Vertical, 1, 1, 10, 1), nullptr);
    EXPECT_EQ(fixed.pixelColor(4, 50).alpha(), 0);
}

} // namespace
