#pragma once

#include "quobit/ui/widgets/dock_widget.h"

namespace quobit::ui {

class selected_ai_chat;
class selected_chat_widget;

// The "Chat" dock: the selected document's chat, with "Delete chat" in its title bar.
class selected_chat_dock_widget : public dock_widget {
public:
    selected_chat_dock_widget(selected_ai_chat& chat, QWidget* parent);
    ~selected_chat_dock_widget() override;

    selected_chat_widget* get_selected_chat_widget() const { return chat_widget_; }

protected:
    void add_title_bar_actions(QToolBar* toolbar) override;

private:
    selected_chat_widget* chat_widget_ = nullptr;
};

} // namespace quobit::ui
