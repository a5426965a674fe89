/*
 * Turns a line edit into a password field with a checkable action at its trailing end, whose
 * checked state drives both the echo mode and the icon.
 */
#include "quobit/ui/acc/password_edit.h"

#include "quobit/ui/widgets/image_icon.h"

#include <QAction>

namespace quobit::ui::acc {

password_edit::password_edit() : QLineEdit(nullptr)
{
    setEchoMode(QLineEdit::Password);
    visibility_action_ = addAction(image_icon("visibility"), QLineEdit::TrailingPosition);
    visibility_action_->setCheckable(true);
    visibility_action_->setChecked(false);
    QObject::connect(visibility_action_, &QAction::toggled, this, [this](bool checked) { set_visible_text(checked); });
}

void password_edit::set_visible_text(bool visible)
{
    // Only the display changes: text() returns the typed characters in either mode.
    setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    visibility_action_->setIcon(image_icon(visible ? "visibility-off" : "visibility"));
}

} // namespace quobit::ui::acc
