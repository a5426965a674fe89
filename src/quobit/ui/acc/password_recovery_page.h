#pragma once

#include "quobit/ui/widgets/form_widget.h"

#include <boost/signals2/signal.hpp>

#include <QObject>

#include <string>

class QLineEdit;
class QPushButton;

namespace quobit::ui::acc {

// Asks for the e-mail address to which the service sends a recovery code.
// A submission disables the page until the window hears the outcome.
class password_recovery_page : public form_widget {
    Q_OBJECT

public:
    explicit password_recovery_page(QWidget* parent);

    boost::signals2::signal<void()> login_link_activated;
    boost::signals2::signal<void(const std::wstring& email)> submitted;

private:
    void submit();

    QLineEdit* email_;
    QPushButton* send_button_;
};

} // namespace quobit::ui::acc
