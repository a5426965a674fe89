/*
 * Keeps a toolbar in step with a tab bar: a change of the current tab empties the toolbar and
 * fills it again for the dock behind the new tab. The way there runs from the tab's index to its
 * text, from the tab bar's ancestors to the main window, and from that window to the dock with
 * this title. The dock is not stored, so each refill looks it up afresh.
 */
#include "quobit/ui/desktop/main_window_tab_bar.h"

#include "quobit/ui/widgets/compact_toolbar.h"
#include "quobit/ui/widgets/dock_widget.h"
#include "quobit/ui/widgets/image_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QTabBar>
#include <QToolBar>

namespace quobit::ui::desktop {

main_window_tab_bar::main_window_tab_bar(QTabBar* tab_bar, QWidget* parent) : QWidget(parent), tab_bar(tab_bar)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);

    toolbar = make_compact_toolbar(this);
    layout->addWidget(toolbar);

    // The signal tells only of later changes, so the tab already current is filled in by the call
    // after it.
    connect(tab_bar, &QTabBar::currentChanged, this, &main_window_tab_bar::update_actions);
    update_actions(tab_bar->currentIndex());
}

void main_window_tab_bar::update_actions(int index)
{
    // The dock's own actions stay the dock's; the "Close" actions made here are
    // ours and go with the refill. Later, because one of them may be the
    // action whose trigger closed the dock and so changed the tab.
    const QList<QAction*> previous = toolbar->actions();
    // Clearing takes the actions off the toolbar without deleting them, so the list has to be
    // taken first.
    toolbar->clear();
    for (QAction* action : previous)
        if (action->parent() == toolbar)
            action->deleteLater();

    dock_widget* dock = find_dock(index);
    if (!dock)
        return;
    dock->add_title_bar_actions(toolbar);
    QAction* close_action = toolbar->addAction(image_icon("close"), tr("Close"));
    // With the dock as context, the connection ends when the dock is destroyed, and the captured
    // pointer is not used after that.
    connect(close_action, &QAction::triggered, dock, [dock] { dock->close(); });
}

dock_widget* main_window_tab_bar::find_dock(int index) const
{
    if (index < 0 || index >= tab_bar->count())
        return nullptr;
    const QString text = tab_bar->tabText(index);
    QMainWindow* window = main_window();
    if (!window)
        return nullptr;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        if (dock->windowTitle() == text)
            return qobject_cast<dock_widget*>(dock);
    return nullptr;
}

QMainWindow* main_window_tab_bar::main_window() const
{
    for (QObject* ancestor = tab_bar->parent(); ancestor; ancestor = ancestor->parent())
        if (auto* window = qobject_cast<QMainWindow*>(ancestor))
            return window;
    return nullptr;
}

} // namespace quobit::ui::desktop
