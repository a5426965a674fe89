#include "quobit/ui/widgets/steady_toolbar_buttons.h"

#include <QAction>
#include <QActionEvent>
#include <QIcon>
#include <QMetaObject>
#include <QPainter>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quobit::ui {

steady_toolbar_buttons::steady_toolbar_buttons(QToolBar& toolbar) : QObject(&toolbar), toolbar_(toolbar)
{
    toolbar_.installEventFilter(this);
}

void steady_toolbar_buttons::add(QToolBar& toolbar, const std::vector<QAction*>& actions)
{
    steady_toolbar_buttons* filter = filter_of(toolbar);
    if (filter) {
        // Filled again after a rebuild of its actions: the filter stays one,
        // and forgets the actions deleted since.
        std::erase_if(filter->actions_, [](const QPointer<QAction>& action) { return action.isNull(); });
    } else {
        filter = new steady_toolbar_buttons(toolbar);
    }
    // The toolbar fills its whole background: a button that changes repaints
    // the toolbar under it, not the window behind the toolbar too.
    toolbar.setAutoFillBackground(true);
    for (QAction* action : actions) {
        toolbar.addAction(action);
        if (action->isSeparator())
            continue;
        filter->actions_.emplace_back(action);
        if (QWidget* button = toolbar.widgetForAction(action)) {
            button->ensurePolished();
            button->setFixedSize(button->sizeHint());
            button->setAttribute(Qt::WA_OpaquePaintEvent, filter->whole_pixel_ratio());
            button->installEventFilter(filter);
        }
        draw_icon_ahead(toolbar, *action);
    }
}

steady_toolbar_buttons* steady_toolbar_buttons::filter_of(const QToolBar& toolbar)
{
    // Told apart by its class: it declares no meta-object, so Qt's own search
    // would take any child object for it.
    for (QObject* child : toolbar.children()) {
        if (auto* filter = dynamic_cast<steady_toolbar_buttons*>(child))
            return filter;
    }
    return nullptr;
}

void steady_toolbar_buttons::draw_icon_ahead(const QToolBar& toolbar, const QAction& action)
{
    // Drawn once now in both looks, enabled and disabled, the icon is taken
    // from the pixmap cache when the button first changes its look, rather
    // than read and drawn from its image file on that keystroke.
    const QIcon icon = action.icon();
    if (icon.isNull())
        return;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        icon.pixmap(toolbar.iconSize(), toolbar.devicePixelRatioF(), mode, QIcon::Off);
}

bool steady_toolbar_buttons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &toolbar_)
        return toolbar_event(event);
    // Besides the toolbar, the filter watches only the buttons it made steady.
    if (event->type() != QEvent::Paint)
        return false;
    auto& button = static_cast<QWidget&>(*watched);
    const bool opaque = button.testAttribute(Qt::WA_OpaquePaintEvent);
    if (opaque)
        paint_background(button);
    // The window went to a screen of another device pixel ratio: from the next
    // paint on, the button is opaque again or leaves its background to the
    // toolbar.
    if (opaque != whole_pixel_ratio()) {
        QMetaObject::invokeMethod(
            this,
            [this, guarded = QPointer<QWidget>(&button)] {
                if (!guarded)
                    return;
                guarded->setAttribute(Qt::WA_OpaquePaintEvent, whole_pixel_ratio());
                guarded->update();
            },
            Qt::QueuedConnection);
    }
    return false;
}

bool steady_toolbar_buttons::toolbar_event(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // Whatever made the toolbar paint itself may have changed its look.
        if (!taking_background_)
            background_ = QPixmap();
        return false;
    }
    if (event->type() != QEvent::ActionChanged)
        return false;
    QAction* action = static_cast<QActionEvent*>(event)->action();
    const bool ours = std::any_of(actions_.begin(), actions_.end(),
                                  [action](const QPointer<QAction>& a) { return a && a.data() == action; });
    if (!ours)
        return false;
    // The button follows the action by itself; the toolbar has to lay out
    // only a button that is to appear or to go.
    const QWidget* button = toolbar_.widgetForAction(action);
    return button && button->isVisibleTo(&toolbar_) == action->isVisible();
}

void steady_toolbar_buttons::paint_background(QWidget& button)
{
    const qreal ratio = toolbar_.devicePixelRatioF();
    if (background_.isNull() || background_.devicePixelRatio() != ratio
        || background_.deviceIndependentSize().toSize() != toolbar_.size()) {
        background_ = QPixmap(toolbar_.size() * ratio);
        background_.setDevicePixelRatio(ratio);
        // Opaque, as the toolbar that fills its background covers it: copied
        // without blending.
        background_.fill(toolbar_.palette().color(toolbar_.backgroundRole()));
        taking_background_ = true;
        toolbar_.render(&background_, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        taking_background_ = false;
    }
    QPainter painter(&button);
    painter.drawPixmap(QPointF(0, 0), background_,
                       QRectF(QPointF(button.pos()) * ratio, QSizeF(button.size()) * ratio));
}

bool steady_toolbar_buttons::whole_pixel_ratio() const
{
    const qreal ratio = toolbar_.devicePixelRatioF();
    return ratio == std::floor(ratio);
}

} // namespace quobit::ui
