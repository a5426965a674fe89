#include "quobit/ui/desktop/docks_main_window.h"

#include "quobit/ui/desktop/main_window_tab_bar.h"
#include "quobit/ui/widgets/dock_widget.h"

#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace quobit::ui::desktop {

namespace {

bool in_floating_group(const QTabBar* tab_bar)
{
    const QObject* parent = tab_bar->parent();
    return parent && parent->inherits("QDockWidgetGroupWindow");
}

// The toolkit moves a tab bar, with whatever it carries, into the window of a
// floating dock group: when a tabbed group floats away, and when it reuses a
// tab bar that once served a dock area. The close bar from then goes.
void remove_close_bar(QTabBar* tab_bar)
{
    const auto close_bars = tab_bar->findChildren<main_window_tab_bar*>();
    if (close_bars.isEmpty())
        return;
    qDeleteAll(close_bars);
    delete tab_bar->layout();
}

} // namespace

docks_main_window::docks_main_window(QWidget* parent) : QMainWindow(parent)
{
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    setDockOptions(dockOptions() | QMainWindow::GroupedDragging);
}

void docks_main_window::register_dock(QDockWidget* dock)
{
    dock->installEventFilter(this);
    connect(dock, &QDockWidget::dockLocationChanged, this, [this] { schedule_dock_fix(); });
    connect(dock, &QDockWidget::topLevelChanged, this, [this] { schedule_dock_fix(); });
}

void docks_main_window::schedule_dock_fix()
{
    QTimer::singleShot(0, this, [this] {
        fix_tab_bars();
        update_dock_title_bars();
    });
}

void docks_main_window::fix_tab_bars()
{
    for (QTabBar* tab_bar : findChildren<QTabBar*>()) {
        if (qobject_cast<QTabWidget*>(tab_bar->parent()))
            continue;
        if (in_floating_group(tab_bar)) {
            remove_close_bar(tab_bar);
            continue;
        }
        if (tab_bar->findChild<main_window_tab_bar*>())
            continue;
        tab_bar->setExpanding(false);
        auto* layout = new QHBoxLayout(tab_bar);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new main_window_tab_bar(tab_bar, tab_bar), 0);
    }
}

void docks_main_window::update_dock_title_bars()
{
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        auto* own = qobject_cast<dock_widget*>(dock);
        if (!own)
            continue;
        // A floating dock keeps its place among its former tab mates (to go
        // back there when docked again) but has no tab beside them any more.
        bool mate_in_tabs = false;
        for (const QDockWidget* mate : tabifiedDockWidgets(dock))
            mate_in_tabs = mate_in_tabs || (mate->isVisible() && !mate->isFloating());
        own->set_title_bar_visible(!mate_in_tabs);
    }
}

bool docks_main_window::eventFilter(QObject* watched, QEvent* event)
{
    const bool shown_or_closed = event->type() == QEvent::Show || event->type() == QEvent::Close;
    if (shown_or_closed && qobject_cast<QDockWidget*>(watched))
        QTimer::singleShot(0, this, [this] { update_dock_title_bars(); });
    return QMainWindow::eventFilter(watched, event);
}

} // namespace quobit::ui::desktop
