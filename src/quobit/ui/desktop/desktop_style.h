#pragma once

#include "quobit/ui/widgets/ui_style.h"

#include <QColor>

namespace quobit::ui::desktop {

// The desktop style: ui_style, plus flat tab bars for the tabs that the main
// window shows for tabbed docks (plain centred titles, the selected one
// underlined, over a 1-px line in the border colour). A tab bar inside a
// QTabWidget keeps the base style's look. A main window's separators (between
// its docks and the central widget) are 1-px lines in `separator_color`.
//
// The separators are drawn here rather than by an application style sheet: a
// style sheet puts Qt's style-sheet engine in front of every widget's drawing,
// which each keystroke pays for in the toolbar buttons it repaints.
class desktop_style : public ui_style {
public:
    desktop_style(QStyle* base, const QColor& separator_color);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents_size,
                           const QWidget* widget = nullptr) const override;

private:
    QColor separator_color_;
};

} // namespace quobit::ui::desktop
