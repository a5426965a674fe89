#pragma once

#include "quobit/acc/login_dialog.h"
#include "quobit/ui/widgets/dialog.h"

#include <boost/signals2/connection.hpp>

class QStackedWidget;

namespace quobit::ui::acc {

class login_page;
class register_page;
class password_recovery_page;
class password_reset_page;

// The sign-in window: the sign-in, registration, recovery and reset pages in
// one stack. It turns each page's submission into the matching request signal
// and lets the account flow answer through the operations, which only enable
// the submitting page again (a sent recovery code also brings up the reset
// page). Moving between pages keeps every field and each page's enabled state.
//
// Closing the window by its title bar rejects it without telling anybody.
class ui_login_dialog : public dialog, public quobit::acc::login_dialog {
public:
    explicit ui_login_dialog(QWidget* parent);

    void on_login_failed() override;
    void on_register_failed() override;
    void on_password_recovery_completed(bool sent) override;
    void on_password_reset_failed() override;
    // Destroys the window on a later turn of the event loop.
    void close() override;

private:
    QStackedWidget* stack_;
    login_page* login_form_;
    register_page* registration_form_;
    password_recovery_page* recovery_form_;
    password_reset_page* reset_form_;
    boost::signals2::scoped_connection login_connection_;
    boost::signals2::scoped_connection register_link_connection_;
    boost::signals2::scoped_connection register_connection_;
    boost::signals2::scoped_connection recovery_connection_;
    boost::signals2::scoped_connection reset_connection_;
};

} // namespace quobit::ui::acc
