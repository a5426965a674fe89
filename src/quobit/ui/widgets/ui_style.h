#pragma once

#include <QProxyStyle>

class QStyleOptionSlider;

namespace quobit::ui {

// The program's style over a base style (Fusion): every scroll bar is a thin
// strip (10 px) without arrows or groove in which only a small rounded slider is
// painted, with the opacity that the property "quobit-scrollbar-opacity" of the
// bar gives (absent: opaque; see install_auto_hide_scrollbars); layouts are
// spaced 10 px apart.
class ui_style : public QProxyStyle {
public:
    // Takes ownership of `base`, as QProxyStyle does.
    explicit ui_style(QStyle* base);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub_control,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // The slider of a scroll bar: along the bar 2 px are kept free at each end,
    // the length follows the page against the range but is at least the
    // minimum slider length and at most the track; across it covers the full
    // thickness. Empty when the bar cannot scroll or has no track.
    QRect scroll_bar_slider_rect(const QStyleOptionSlider& option, const QWidget* widget) const;
};

} // namespace quobit::ui
