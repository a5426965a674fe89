#pragma once

#include "quobit/ui/widgets/list_edit_layout_widget.h"

class QAction;
class QToolBar;

namespace quobit::ui {
class list_widget;
}

namespace quobit::ui::desktop {

// A splitter with the framed list and its toolbar on the left and the editor on
// the right. The toolbar's buttons are centred between two spacers; further
// commands go after Move Down, behind one separator.
class desktop_list_edit_layout_widget : public list_edit_layout_widget {
    Q_OBJECT
public:
    explicit desktop_list_edit_layout_widget(QWidget* editor);

    QListWidget* list() override;
    void set_remove_enabled(bool enabled) override;
    void add_action(const QIcon& icon, const QString& text, std::function<void()> on_triggered) override;

private:
    list_widget* items_list_;
    QToolBar* toolbar_;
    QAction* remove_action_;
    QAction* move_up_action_;
    QAction* move_down_action_;
    QAction* spacer_action_;
    bool separator_added_ = false;
};

} // namespace quobit::ui::desktop
