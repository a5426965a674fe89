#include "quobit/ui/widgets/steady_toolbar_buttons.h"

#include <QAction>
#include <QActionEvent>
#include <QIcon>
#include <QToolBar>
#include <QWidget>

#include <algorithm>

namespace quobit::ui {

steady_toolbar_buttons::steady_toolbar_buttons(QToolBar& toolbar) : QObject(&toolbar), toolbar_(toolbar)
{
    toolbar_.installEventFilter(this);
}

void steady_toolbar_buttons::add(QToolBar& toolbar, const std::vector<QAction*>& actions)
{
    auto* filter = new steady_toolbar_buttons(toolbar);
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
        }
        draw_icon_ahead(toolbar, *action);
    }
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
    if (watched != &toolbar_ || event->type() != QEvent::ActionChanged)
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

} // namespace quobit::ui
