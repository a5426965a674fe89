#pragma once

#include "quobit/ui/widgets/shortened_text.h"

#include <boost/signals2/connection.hpp>

#include <QStatusBar>

namespace quobit {
class document_manager;
}

namespace quobit::ui {

// The main window's status bar: the document manager's saving notices, and
// "Ready." whenever the message area is empty.
class main_status_bar : public QStatusBar {
public:
    static constexpr int temporary_timeout_ms = 5000;
    // The managers' texts carry document names and server messages, which
    // nothing bounds: longer ones are cut, as messages are wherever they are shown.
    static constexpr qsizetype max_text_length = max_displayed_message_length;

    main_status_bar(document_manager& manager, QWidget* parent);

private:
    boost::signals2::scoped_connection status_connection_;
    boost::signals2::scoped_connection temporary_status_connection_;
};

} // namespace quobit::ui
