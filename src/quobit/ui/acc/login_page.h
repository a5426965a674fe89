#pragma once

#include "quobit/ui/widgets/form_widget.h"

#include <boost/signals2/signal.hpp>

#include <QObject>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quobit::ui::acc {

class password_edit;

// The sign-in page: e-mail and password, Sign In, the links to registration
// and password recovery, the (inert) Google button and Exit, which ends the
// program. A submission makes the page busy until the window holding it
// ends that when the sign-in fails: everything on it is inactive but Exit,
// which ends the program at any time, however long the service takes.
class login_page : public form_widget {
    Q_OBJECT

public:
    explicit login_page(QWidget* parent);

    void set_busy(bool busy);
    bool is_busy() const { return busy_; }

    boost::signals2::signal<void()> register_link_activated;
    boost::signals2::signal<void()> recovery_link_activated;
    boost::signals2::signal<void(const std::wstring& email, const std::wstring& password)> submitted;

private:
    void update_sign_in_enabled();
    void submit();

    QLineEdit* email_;
    password_edit* password_;
    QPushButton* sign_in_button_;
    QLabel* exit_link_;
    bool busy_ = false;
};

} // namespace quobit::ui::acc
