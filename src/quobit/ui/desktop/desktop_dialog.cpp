#include "quobit/ui/desktop/desktop_dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace quobit::ui::desktop {

namespace {

QDialogButtonBox::StandardButtons standard_buttons(dialog::buttons buttons)
{
    switch (buttons) {
    case dialog::buttons::ok:
        return QDialogButtonBox::Ok;
    case dialog::buttons::ok_cancel:
        return QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    case dialog::buttons::ok_cancel_apply:
        return QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply;
    case dialog::buttons::cancel:
        return QDialogButtonBox::Cancel;
    default:
        return QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    }
}

} // namespace

desktop_dialog::desktop_dialog(int style, dialog::buttons buttons, QWidget* parent, bool framed)
    : QDialog(parent), framed_(framed)
{
    setModal(true);
    if (!framed_)
        setWindowFlag(Qt::FramelessWindowHint, true);
    layout_ = new QVBoxLayout(this);
    // The outcome goes out on the last signal of QDialog::done: an owner may
    // delete the dialog when it hears of it, and QDialog still emits `finished`
    // on itself after `accepted` and `rejected`.
    QObject::connect(this, &QDialog::finished, [this](int result) {
        if (result == QDialog::Accepted)
            dialog_impl::accepted();
        else if (result == QDialog::Rejected)
            dialog_impl::rejected();
    });
    if (buttons == dialog::buttons::none)
        return;

    button_box_ = new QDialogButtonBox(standard_buttons(buttons), this);
    layout_->addWidget(button_box_);
    button_box_->setCenterButtons(style == 1);
    if (style == 1)
        QObject::connect(button_box_, &QDialogButtonBox::accepted, this, [this] { accept(); });
    else
        QObject::connect(button_box_, &QDialogButtonBox::accepted, this, [this] { accept_requested(); });
    QObject::connect(button_box_, &QDialogButtonBox::rejected, this, [this] { reject(); });
    QObject::connect(button_box_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        if (button_box_->buttonRole(button) == QDialogButtonBox::ApplyRole)
            apply_requested();
    });
}

desktop_dialog::~desktop_dialog() = default;

QWidget* desktop_dialog::widget()
{
    return this;
}

void desktop_dialog::set_title(const QString& title)
{
    setWindowTitle(title);
}

void desktop_dialog::show()
{
    QDialog::show();
}

void desktop_dialog::set_content(QWidget* content)
{
    // A second content replaces the first.
    delete content_.data();
    content_ = content;
    layout_->insertWidget(0, content);
}

void desktop_dialog::accept()
{
    QDialog::accept();
}

void desktop_dialog::reject()
{
    QDialog::reject();
}

void desktop_dialog::set_enabled(bool enabled)
{
    setEnabled(enabled);
}

void desktop_dialog::set_apply_enabled(bool enabled)
{
    if (!button_box_)
        return;
    if (auto* apply = button_box_->button(QDialogButtonBox::Apply))
        apply->setEnabled(enabled);
}

void desktop_dialog::set_closable(bool closable)
{
    closable_ = closable;
    const bool was_visible = isVisible();
    setWindowFlag(Qt::WindowCloseButtonHint, closable);
    // Changing the window flags hides a shown window.
    if (was_visible)
        QDialog::show();
}

void desktop_dialog::set_escape_rejects(bool rejects)
{
    escape_rejects_ = rejects;
}

void desktop_dialog::set_center_buttons(bool center)
{
    if (button_box_)
        button_box_->setCenterButtons(center);
}

void desktop_dialog::closeEvent(QCloseEvent* event)
{
    if (!closable_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void desktop_dialog::keyPressEvent(QKeyEvent* event)
{
    if ((!closable_ || !escape_rejects_) && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace quobit::ui::desktop
