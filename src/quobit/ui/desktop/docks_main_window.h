#pragma once

#include <QMainWindow>

class QDockWidget;

namespace quobit::ui::desktop {

// The main window's base, which settles how its docks behave: tabs of tabbed
// docks sit above the docks in every area, a tab group is dragged as a whole,
// and while docks share a tab bar they hide their own title bars and the tab
// bar carries the current dock's title-bar actions and "Close" at its right
// end (a `main_window_tab_bar`).
//
// The toolkit rearranges docks and tab bars on its own schedule; the fixes
// below therefore always run one turn of the event loop after a dock moved,
// floated, showed or closed, never inside the toolkit's rearrangement.
class docks_main_window : public QMainWindow {
    Q_OBJECT
public:
    explicit docks_main_window(QWidget* parent);

    // Takes a dock of this window under care; call it right after
    // addDockWidget.
    void register_dock(QDockWidget* dock);

    // Gives every dock-area tab bar of the window one close bar. Tab bars of
    // ordinary tab widgets get none; a tab bar that went with its docks into a
    // floating group's window loses the one it had, since there the docks show
    // their own title bars. A tab bar that already has one is left alone, so
    // this can run any number of times.
    void fix_tab_bars();

    // Shows the own title bar of each of the window's `quobit::ui::dock_widget`s
    // that has no visible, docked tab mate, and hides it on the others.
    void update_dock_title_bars();

    // Schedules `update_dock_title_bars` when a registered dock shows or closes;
    // never filters the event. A subclass that filters its own events passes
    // on to this one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule_dock_fix();
};

} // namespace quobit::ui::desktop
