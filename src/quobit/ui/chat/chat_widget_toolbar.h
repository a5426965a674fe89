#pragma once

#include "quobit/text/doc_access_mode.h"

#include <QWidget>

#include <boost/signals2/signal.hpp>

class QAction;
class QMenu;
class QToolButton;

namespace quobit::ui {

// The strip under the chat's editor: the document access button with its
// menu on the left, Send on the right. Shows what it is told and reports the
// user's choices.
class chat_widget_toolbar : public QWidget {
public:
    // Send was triggered (the button, or trigger_send while enabled).
    boost::signals2::signal<void()> send_requested;
    // The user picked an entry of the access menu.
    boost::signals2::signal<void(text::doc_access_mode)> doc_access_mode_selected;

    chat_widget_toolbar();
    ~chat_widget_toolbar() override;

    void set_send_enabled(bool enabled);
    // Triggers Send; nothing while it is disabled.
    void trigger_send();
    // Shows `mode` on the access button; for an unknown value only `enabled` changes.
    void set_doc_access_mode(text::doc_access_mode mode, bool enabled);

    QAction* get_send_action() const { return send_action_; }
    QToolButton* get_access_button() const { return access_button_; }
    QMenu* get_access_menu() const { return access_menu_; }

private:
    QAction* send_action_ = nullptr;
    QToolButton* access_button_ = nullptr;
    QMenu* access_menu_ = nullptr;
};

} // namespace quobit::ui
