#pragma once

#include <QWidget>

class QMainWindow;
class QTabBar;
class QToolBar;

namespace quobit::ui {
class dock_widget;
}

namespace quobit::ui::desktop {

// The close bar of a dock-area tab bar: laid over the tab bar, it shows at the
// tab bar's right end the title-bar actions of the dock whose tab is current,
// followed by "Close" for that dock, and follows the current tab.
//
// A tab names its dock only by the dock's window title, so the dock is found
// by title among the main window's docks; docks of one window have distinct
// titles.
class main_window_tab_bar : public QWidget {
    Q_OBJECT
public:
    main_window_tab_bar(QTabBar* tab_bar, QWidget* parent);

    // Refills the toolbar for the tab at `index`; a tab without a
    // `quobit::ui::dock_widget` (or -1) leaves it empty.
    void update_actions(int index);

    // The dock whose window title is the text of the tab at `index`, or null
    // (no such tab, no main window, no such dock, or a plain QDockWidget).
    dock_widget* find_dock(int index) const;

    // The nearest QMainWindow above the tab bar, or null.
    QMainWindow* main_window() const;

private:
    QTabBar* tab_bar;
    QToolBar* toolbar;
};

} // namespace quobit::ui::desktop
