#pragma once

#include "quobit/ui/widgets/ui_style.h"

namespace quobit::ui::desktop {

// The desktop style: ui_style, plus flat tab bars for the tabs that the main
// window shows for tabbed docks (plain centred titles, the selected one
// underlined, over a 1-px line in the border colour). A tab bar inside a
// QTabWidget keeps the base style's look.
class desktop_style : public ui_style {
public:
    explicit desktop_style(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents_size,
                           const QWidget* widget = nullptr) const override;
};

} // namespace quobit::ui::desktop
