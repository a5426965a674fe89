#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <vector>

class QAction;
class QToolBar;
class QWidget;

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
//
// Nor do they repaint the toolbar: each button is opaque and draws the piece
// of the toolbar's background under it itself, copied from a picture of the
// toolbar without its buttons. The picture is taken when a button first needs
// it and dropped whenever the toolbar paints itself (it was resized, restyled,
// uncovered, ...). At a fractional device pixel ratio a copied piece need not
// line up with the toolbar to the pixel; there the buttons are not opaque and
// the toolbar paints under them as under plain buttons.
class steady_toolbar_buttons : public QObject {
public:
    // Appends `actions` (separators included) to `toolbar`. The toolbar owns
    // one filter for all the steady buttons it is given, however often it is
    // filled again (the text actions are remade at every change of their list).
    static void add(QToolBar& toolbar, const std::vector<QAction*>& actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit steady_toolbar_buttons(QToolBar& toolbar);
    // The toolbar's filter, or null before its first steady button.
    static steady_toolbar_buttons* filter_of(const QToolBar& toolbar);
    static void draw_icon_ahead(const QToolBar& toolbar, const QAction& action);

    bool toolbar_event(QEvent* event);
    // Paints the toolbar's background under `button`.
    void paint_background(QWidget& button);
    bool whole_pixel_ratio() const;

    QToolBar& toolbar_;
    // Guarded: an action deleted by its owner is never mistaken for another.
    std::vector<QPointer<QAction>> actions_;
    // The toolbar without its buttons, at the toolbar's device pixel ratio;
    // null until a button needs it.
    QPixmap background_;
    bool taking_background_ = false;
};

} // namespace quobit::ui
