/*
 * Builds a form for a verification code and turns its button and two links into request signals
 * for the account flow. Each request first disables the window, then emits; the flow answers
 * through the overridden operations, which enable the window again or schedule its destruction.
 * The window judges no code itself.
 */
#include "quobit/ui/acc/ui_email_verification_dialog.h"

#include "quobit/ui/form_widget.h"
#include "quobit/ui/image_icon.h"
#include "quobit/ui/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quobit::ui::acc {

namespace {

// Looks the text up under the context "QObject". Translations filed under another context are not
// found, and the text then comes back as given.
QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// The label has no parent yet; the caller places it in the form, which settles its ownership.
QLabel* small_centered_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(ui_theme::instance().small_font());
    return label;
}

} // namespace

ui_email_verification_dialog::ui_email_verification_dialog(QWidget* parent) : dialog(buttons::none, parent, true)
{
    set_title(tr("Email verification"));
    // The program's only window while the address is unverified: Escape would
    // hide it and so end the program. Leaving is for the Logout link and the
    // close button.
    set_escape_rejects(false);

    auto* form = new form_widget(nullptr, false);
    form->add_title(tr("Email verification required"));
    auto* explanation = small_centered_label(tr("We need to verify your email address. A verification code was sent "
                                                "to your email. Please enter the verification code below."));
    // Without wrapping, the long sentence would stay on one line and force the window to that
    // width.
    explanation->setWordWrap(true);
    form->add_widget(explanation);
    form->add_spacing(20);
    code_ = new QLineEdit;
    code_->setObjectName("code");
    form->add_row(tr("Verification Code:"), code_);
    form->add_spacing(20);
    submit_button_ = new QPushButton(image_icon("check"), tr("Submit"));
    submit_button_->setObjectName("submit_button");
    submit_button_->setDefault(true);
    // The field starts empty, and textChanged fires only on a change, so the button's first state
    // has to be set by hand.
    submit_button_->setEnabled(false);
    form->add_centered_widget(submit_button_);
    auto* resend_link = small_centered_label(tr("Didn't get the code? <a href=\"#\">Resend</a>"));
    resend_link->setObjectName("resend_link");
    form->add_widget(resend_link);
    form->add_stretch(1);
    auto* logout_link = small_centered_label(tr("<a href=\"#\">Logout</a>"));
    logout_link->setObjectName("logout_link");
    form->add_widget(logout_link);

    // Here and below the sender is also the context object, so a connection ends when its widget
    // is destroyed.
    QObject::connect(code_, &QLineEdit::textChanged, code_,
                     [this](const QString& text) { submit_button_->setEnabled(!text.isEmpty()); });
    QObject::connect(submit_button_, &QPushButton::clicked, submit_button_, [this] {
        // Disabling comes first so that an answer given during the emission has the last word;
        // disabled afterwards, the window would lock again after on_verification_failed().
        set_enabled(false);
        verify_requested(utf::to_wstring(code_->text()));
    });
    QObject::connect(resend_link, &QLabel::linkActivated, resend_link, [this] {
        set_enabled(false);
        resend_requested();
    });
    // The account flow answers Logout by releasing this window; nothing of it
    // is touched after the emission.
    QObject::connect(logout_link, &QLabel::linkActivated, logout_link, [this] {
        set_enabled(false);
        cancel_requested();
    });
    set_content(form);
}

void ui_email_verification_dialog::on_verification_failed()
{
    set_enabled(true);
}

// No outcome is passed in, so the window becomes usable in the same way however the resend ended.
void ui_email_verification_dialog::on_resend_completed()
{
    set_enabled(true);
}

void ui_email_verification_dialog::close()
{
    delete_later();
}

} // namespace quobit::ui::acc
