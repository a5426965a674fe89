#pragma once

#include <boost/signals2/signal.hpp>

#include <QWidget>

#include <functional>

class QIcon;
class QListWidget;

namespace quobit::ui {

// The arrangement of an editable list: the list, its toolbar (Add, Remove,
// Move Up, Move Down) and the editor of one value. Made by the theme; the
// signals follow the toolbar.
class list_edit_layout_widget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    boost::signals2::signal<void()> add_requested;
    boost::signals2::signal<void()> remove_requested;
    boost::signals2::signal<void()> move_up_requested;
    boost::signals2::signal<void()> move_down_requested;

    virtual QListWidget* list() = 0;
    virtual void set_remove_enabled(bool enabled) = 0;
    // A further toolbar command after the built-in ones, behind one separator
    // that the first such command brings.
    virtual void add_action(const QIcon& icon, const QString& text, std::function<void()> on_triggered) = 0;
};

} // namespace quobit::ui
