#pragma once

#include "quobit/ui/editor/text_popup_widget.h"

#include <boost/signals2/signal.hpp>

class QToolBar;

namespace quobit::text {
class text_modification;
}

namespace quobit::ui {

// The popup over text that the AI changed: Accept and Reject. It only reports
// the clicks; whoever placed it may destroy it while a signal is being
// delivered, as long as the destruction itself is deferred (deleteLater).
class text_modification_widget : public text_popup_widget {
public:
    boost::signals2::signal<void()> accept_requested;
    boost::signals2::signal<void()> reject_requested;

    text_modification_widget(QWidget* parent, quobit::text::text_modification* modification);
    ~text_modification_widget() override;

    quobit::text::text_modification* modification() const { return modification_; }
    QToolBar* toolbar() const { return toolbar_; }

private:
    quobit::text::text_modification* modification_;
    QToolBar* toolbar_;
};

} // namespace quobit::ui
