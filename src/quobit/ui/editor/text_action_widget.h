#pragma once

#include "quobit/ui/editor/text_popup_widget.h"

#include <boost/signals2/signal.hpp>

class QToolBar;

namespace quobit::text {
class text_action;
}

namespace quobit::ui {

// The popup over text that a running text action is processing:
// "Processing text..." and Cancel. It only reports the click; whoever placed
// it may destroy it while `cancel_requested` is being delivered, as long as
// the destruction itself is deferred (deleteLater).
class text_action_widget : public text_popup_widget {
public:
    boost::signals2::signal<void()> cancel_requested;

    text_action_widget(QWidget* parent, quobit::text::text_action* action);
    ~text_action_widget() override;

    quobit::text::text_action* action() const { return action_; }
    QToolBar* toolbar() const { return toolbar_; }

private:
    quobit::text::text_action* action_;
    QToolBar* toolbar_;
};

} // namespace quobit::ui
