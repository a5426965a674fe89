#pragma once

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
    // Longer texts are cut, as messages are wherever they are shown.
    static constexpr qsizetype max_text_length = 2000;

    main_status_bar(document_manager& manager, QWidget* parent);

private:
    boost::signals2::scoped_connection status_connection_;
    boost::signals2::scoped_connection temporary_status_connection_;
};

} // namespace quobit::ui
