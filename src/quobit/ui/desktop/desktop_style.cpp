#include "quobit/ui/desktop/desktop_style.h"

#include <QMainWindow>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStyleOptionToolButton>
#include <QTabWidget>
#include <QWidget>

namespace quobit::ui::desktop {

namespace {

// Dock tab bars of the main window: given a widget whose parent is no QTabWidget.
bool is_flat_tab_bar(const QWidget* widget)
{
    return widget && !qobject_cast<const QTabWidget*>(widget->parentWidget());
}

} // namespace

desktop_style::desktop_style(QStyle* base, const QColor& separator_color)
    : ui_style(base), separator_color_(separator_color)
{}

void desktop_style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (element == PE_IndicatorDockWidgetResizeHandle && qobject_cast<const QMainWindow*>(widget)) {
        painter->fillRect(option->rect, separator_color_);
        return;
    }
    if (element != PE_FrameTabBarBase || !is_flat_tab_bar(widget)) {
        ui_style::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 1));
    painter->drawLine(option->rect.left(), option->rect.bottom(), option->rect.right(), option->rect.bottom());
    painter->restore();
}

void desktop_style::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    if (element != CE_TabBarTab || !tab || !is_flat_tab_bar(widget)) {
        ui_style::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    const QColor color = tab->palette.color(QPalette::ButtonText);
    painter->setPen(color);
    painter->drawText(tab->rect, Qt::AlignCenter, tab->text);
    if (tab->state & State_Selected) {
        const QFontMetrics metrics(painter->font());
        const int w = metrics.horizontalAdvance(tab->text);
        const int h = metrics.height();
        const int cx = (tab->rect.left() + tab->rect.right()) / 2;
        const int cy = (tab->rect.top() + tab->rect.bottom()) / 2;
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRect(QRect(QPoint(cx - w / 2 - 2, cy + h / 2 + 1), QPoint(cx - w / 2 + w + 1, cy + h / 2 + 2)));
    }
    painter->restore();
}

int desktop_style::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
        return 10;
    if (metric == PM_DockWidgetSeparatorExtent && qobject_cast<const QMainWindow*>(widget))
        return 1;
    return ui_style::pixelMetric(metric, option, widget);
}

QSize desktop_style::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents_size,
                                      const QWidget* widget) const
{
    if (type != CT_TabBarTab || !is_flat_tab_bar(widget))
        return ui_style::sizeFromContents(type, option, contents_size, widget);
    QStyleOptionToolButton button;
    const QSize button_size = sizeFromContents(CT_ToolButton, &button, QSize(16, 16), widget);
    const int height = button_size.height() + 2 * pixelMetric(PM_ToolBarItemMargin, option, widget)
        + 2 * pixelMetric(PM_ToolBarFrameWidth, option, widget);
    return QSize(contents_size.width(), height);
}

} // namespace quobit::ui::desktop
