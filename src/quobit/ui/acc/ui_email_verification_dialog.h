#pragma once

#include "quobit/acc/email_verification_dialog.h"
#include "quobit/ui/widgets/dialog.h"

class QLineEdit;
class QPushButton;

namespace quobit::ui::acc {

// Asks for the code of the verification e-mail. Submit, Resend and Logout
// each disable the whole window before they emit, so nothing can be asked
// twice while a request runs; the account flow enables it again through the
// operations. The typed code is never cleared.
class ui_email_verification_dialog : public dialog, public quobit::acc::email_verification_dialog {
public:
    explicit ui_email_verification_dialog(QWidget* parent);

    void on_verification_failed() override;
    void on_resend_completed() override;
    // Destroys the window on a later turn of the event loop.
    void close() override;

private:
    QLineEdit* code_;
    QPushButton* submit_button_;
};

} // namespace quobit::ui::acc
