/*
 * Draws scroll bars as a bare rounded slider and supplies the matching geometry, while other
 * complex controls go to the base style. scroll_bar_slider_rect is the shared source:
 * subControlRect derives the slider and both page areas from it, and drawComplexControl paints a
 * thinner bar inside the same rect, so what is seen and what reacts to the mouse stay in step. The
 * minimum slider length comes back through pixelMetric. Opacity affects painting alone, so a
 * faded-out bar keeps its geometry.
 */
#include "quobit/ui/widgets/ui_style.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace quobit::ui {

namespace {

constexpr int track_margin = 2;
constexpr int bar_thickness = 6;

double scroll_bar_opacity(const QWidget* widget)
{
    // A missing widget or an unset property counts as opaque. A set value that does not convert to
    // a number reads as 0.0 and hides the bar. The clamp keeps the factor in the 0 to 1 range that
    // the alpha calculation needs.
    if (!widget)
        return 1.0;
    const QVariant value = widget->property("quobit-scrollbar-opacity");
    if (!value.isValid())
        return 1.0;
    return std::clamp(value.toDouble(), 0.0, 1.0);
}

// The bar's rect shortened by the track margin at both ends.
QRect groove_rect(const QStyleOptionSlider& option)
{
    if (option.orientation == Qt::Horizontal)
        return option.rect.adjusted(track_margin, 0, -track_margin, 0);
    return option.rect.adjusted(0, track_margin, 0, -track_margin);
}

} // namespace

ui_style::ui_style(QStyle* base) : QProxyStyle(base) {}

QRect ui_style::scroll_bar_slider_rect(const QStyleOptionSlider& option, const QWidget* widget) const
{
    const bool horizontal = option.orientation == Qt::Horizontal;
    const int length = horizontal ? option.rect.width() : option.rect.height();
    const int track = length - 2 * track_margin;
    // This also keeps the division below sound: past this point the range is at least 1 + page,
    // never zero.
    if (track <= 0 || option.minimum >= option.maximum)
        return {};
    const int page = option.pageStep > 0 ? option.pageStep : 1;
    // The range is the whole content, scrollable distance plus one page, so the slider's share of
    // the track equals the visible share. With a 204 px bar, values 0 to 300 and page 100, the
    // track is 200 and the slider 200 * 100 / 400 = 50 px. The 64-bit arithmetic keeps large
    // documents from overflowing int.
    const std::int64_t range = std::int64_t(option.maximum) - option.minimum + page;
    int slider = static_cast<int>(std::int64_t(track) * page / range);
    // At least the minimum length, then at most the track: a track shorter than
    // the minimum gets a slider as long as the track.
    slider = std::min(std::max(slider, pixelMetric(PM_ScrollBarSliderMin, &option, widget)), track);
    // Only the track left over by the slider is travel: 200 - 50 = 150 px in the example, so the
    // maximum value puts the slider's end exactly at the track's end. upsideDown reverses the
    // direction.
    const int position = QStyle::sliderPositionFromValue(option.minimum, option.maximum, option.sliderPosition,
                                                         track - slider, option.upsideDown);
    if (horizontal)
        return QRect(option.rect.left() + track_margin + position, option.rect.top(), slider, option.rect.height());
    return QRect(option.rect.left(), option.rect.top() + track_margin + position, option.rect.width(), slider);
}

QRect ui_style::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub_control,
                               const QWidget* widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::subControlRect(control, option, sub_control, widget);
    const auto* slider_option = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!slider_option)
        return {};
    const bool horizontal = slider_option->orientation == Qt::Horizontal;
    const QRect groove = groove_rect(*slider_option);
    switch (sub_control) {
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return scroll_bar_slider_rect(*slider_option, widget);
    // The page areas fill the groove on either side of the slider without overlapping it. QRect's
    // right() and bottom() are inclusive, hence the + 1 here and the - 1 below; with the slider at
    // an end, the area on that side has zero length.
    case SC_ScrollBarAddPage: {
        const QRect slider = scroll_bar_slider_rect(*slider_option, widget);
        if (slider.isEmpty())
            return {};
        if (horizontal)
            return QRect(QPoint(slider.right() + 1, option->rect.top()), QPoint(groove.right(), option->rect.bottom()));
        return QRect(QPoint(option->rect.left(), slider.bottom() + 1), QPoint(option->rect.right(), groove.bottom()));
    }
    case SC_ScrollBarSubPage: {
        const QRect slider = scroll_bar_slider_rect(*slider_option, widget);
        if (slider.isEmpty())
            return {};
        if (horizontal)
            return QRect(QPoint(groove.left(), option->rect.top()), QPoint(slider.left() - 1, option->rect.bottom()));
        return QRect(QPoint(option->rect.left(), groove.top()), QPoint(option->rect.right(), slider.top() - 1));
    }
    // The arrow buttons get an empty rect, so they take no room and cannot be hit.
    default:
        return {};
    }
}

void ui_style::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* slider_option = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !slider_option) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const double opacity = scroll_bar_opacity(widget);
    if (opacity <= 0.0)
        return;
    const QRect slider = scroll_bar_slider_rect(*slider_option, widget);
    if (slider.isEmpty())
        return;

    // Centres the bar across the strip: bottom - top is the thickness less 1, so subtracting 5
    // leaves thickness - 6. For a 10 px strip that gives (9 - 5) / 2 = 2, with 2 px free on both
    // sides.
    QRect bar;
    if (slider_option->orientation == Qt::Horizontal)
        bar = QRect(slider.left(), slider.top() + (slider.bottom() - slider.top() - 5) / 2, slider.width(),
                    bar_thickness);
    else
        bar = QRect(slider.left() + (slider.right() - slider.left() - 5) / 2, slider.top(), bar_thickness,
                    slider.height());

    QColor color(138, 138, 138, 176);
    // Pressed is tested before hovered, since a slider being dragged is usually both.
    if (option->state & State_Sunken)
        color = QColor(85, 85, 85, 221);
    else if (option->activeSubControls & SC_ScrollBarSlider)
        color = QColor(111, 111, 111, 204);
    // Scales the state's own alpha instead of replacing it: 176 at opacity 0.5 becomes about 88.
    color.setAlphaF(color.alphaF() * opacity);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(bar, 3, 3, Qt::AbsoluteSize);
    painter->restore();
}

int ui_style::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return 10;
    case PM_ScrollBarSliderMin:
        return 24;
    case PM_LayoutHorizontalSpacing:
    case PM_LayoutVerticalSpacing:
        return 10;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace quobit::ui
