#pragma once

#include "quobit/ui/widgets/form_widget.h"

#include <boost/signals2/signal.hpp>

#include <QObject>

#include <string>

class QLineEdit;
class QPushButton;

namespace quobit::ui::acc {

class password_edit;

// The registration page: e-mail, name, password twice and an invite code, all
// required. Passwords that differ (letter case counts) are refused here with a
// box and nothing is submitted; a submission disables the page until the
// window hears that the registration failed.
class register_page : public form_widget {
    Q_OBJECT

public:
    explicit register_page(QWidget* parent);

    // Both "Sign in" and "Back" lead back to the sign-in page.
    boost::signals2::signal<void()> login_link_activated;
    boost::signals2::signal<void(const std::wstring& email, const std::wstring& name, const std::wstring& password,
                                 const std::wstring& invite_code)>
        submitted;

private:
    void update_create_enabled();
    void submit();

    QLineEdit* email_;
    QLineEdit* name_;
    password_edit* password_;
    password_edit* confirm_password_;
    QLineEdit* invite_code_;
    QPushButton* create_button_;
};

} // namespace quobit::ui::acc
