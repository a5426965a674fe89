/*
 * Collects an e-mail address and hands it on as a wide string through a signal; the page itself
 * talks to no service. The send button follows the field, a click emits the address, and the page
 * then stays disabled until its holder enables it. Both links emit the same signal, and the holder
 * decides which page to show.
 */
#include "quobit/ui/acc/password_recovery_page.h"

#include "quobit/ui/acc/page_parts.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quobit::ui::acc {

password_recovery_page::password_recovery_page(QWidget* parent) : form_widget(parent, false)
{
    auto* sign_in_link = new QLabel(tr("Remember your password? <a href=\"#login\">Sign in</a>"));
    sign_in_link->setObjectName("sign_in_link");
    add_title(tr("Recover your password"), sign_in_link);
    QObject::connect(sign_in_link, &QLabel::linkActivated, this, [this] { login_link_activated(); });

    begin_section(tr("Recover with Email"));
    email_ = new QLineEdit;
    email_->setObjectName("email");
    add_row(tr("Email:"), email_);
    end_section();
    add_stretch(1);

    send_button_ = add_submit_button(*this, "send", tr("Send Recovery Code"), "send_button");

    QLabel* back_link = add_back_link(*this, tr("<a href=\"#login\">Back</a>"));
    QObject::connect(back_link, &QLabel::linkActivated, this, [this] { login_link_activated(); });

    // Only emptiness is tested: "a" enables the button just as a full address does.
    QObject::connect(email_, &QLineEdit::textChanged, this,
                     [this](const QString& text) { send_button_->setEnabled(!text.isEmpty()); });
    QObject::connect(send_button_, &QPushButton::clicked, this, [this] { submit(); });
    setTabOrder(email_, send_button_);
}

void password_recovery_page::submit()
{
    submitted(utf::to_wstring(email_->text()));
    // Disabling the page also disables its children, so the links stop working too.
    setEnabled(false);
}

} // namespace quobit::ui::acc
