#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QToolBar;

namespace quobit::ui {

// The buttons of actions whose enabled state changes with every edit (Undo,
// Redo, Cut, ...) in a toolbar, kept from laying the window out again.
//
// A toolbar lays itself out again at every change of one of its actions, and
// a button at every new icon, which a changed action always gives it; either
// relayout goes on to the window's own layout. These buttons are fixed to
// their size, and a change of one of these actions reaches the toolbar's
// layout only when its button is not shown as the action asks (the action was
// hidden or shown). The toolbar fills its own background, so that the
// buttons' new looks repaint the toolbar only, not the window behind it.
class steady_toolbar_buttons : public QObject {
public:
    // Appends `actions` (separators included) to `toolbar`, which owns the
    // filter made for them.
    static void add(QToolBar& toolbar, const std::vector<QAction*>& actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit steady_toolbar_buttons(QToolBar& toolbar);
    static void draw_icon_ahead(const QToolBar& toolbar, const QAction& action);

    QToolBar& toolbar_;
    // Guarded: an action deleted by its owner is never mistaken for another.
    std::vector<QPointer<QAction>> actions_;
};

} // namespace quobit::ui
