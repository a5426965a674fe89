#pragma once

#include "quobit/ui/widgets/form_widget.h"

#include <boost/signals2/signal.hpp>

#include <QObject>

#include <string>

class QLineEdit;
class QPushButton;

namespace quobit::ui::acc {

class password_edit;

// Asks for the recovery code and the new password, typed twice. Passwords
// that differ (letter case counts) are refused here with a box, and nothing
// is submitted; a submission disables the page until the window hears that
// the reset failed.
class password_reset_page : public form_widget {
    Q_OBJECT

public:
    explicit password_reset_page(QWidget* parent);

    boost::signals2::signal<void()> login_link_activated;
    boost::signals2::signal<void(const std::wstring& code, const std::wstring& password)> submitted;

private:
    void update_reset_enabled();
    void submit();

    QLineEdit* code_;
    password_edit* password_;
    password_edit* confirm_password_;
    QPushButton* reset_button_;
};

} // namespace quobit::ui::acc
