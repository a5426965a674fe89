/*
 * Builds the form for editing one text action and converts between its fields and a
 * text_action_info. The fields themselves hold the state: set_action(), set_action_info() and
 * clear() all load them through fill(), and get_action_info() reads them back. Edits in the Qt
 * fields reach `changed` through field_changed(), which stays quiet while `updating_` is set. The
 * icon has a path of its own, since choosing one also decides the state of the toolbar box.
 */
#include "quobit/ui/text_actions/action_edit_widget.h"

#include "quobit/ui/text_actions/icon_select_widget.h"
#include "quobit/ui/widgets/install_auto_hide_scrollbars.h"
#include "quobit/ui/widgets/one_chord_key_sequence_edit.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/qt_conversion.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace quobit::ui {

action_edit_widget::action_edit_widget(QWidget* parent) : form_widget(parent, true)
{
    name_edit_ = new QLineEdit;
    add_row(tr("Name:"), name_edit_);
    connect(name_edit_, &QLineEdit::textChanged, this, [this] { field_changed(); });

    icon_select_ = new icon_select_widget(nullptr);
    add_row(tr("Icon:"), icon_select_);
    // Kept so that the destructor can end it: this is no Qt connection, so QObject::disconnect()
    // would not reach it.
    icon_connection_ = icon_select_->changed.connect([this] { icon_changed(); });

    // One key combination: a text action runs on one chord, not a sequence.
    shortcut_edit_ = new one_chord_key_sequence_edit;
    add_row(tr("Shortcut:"), shortcut_edit_);
    connect(shortcut_edit_, &QKeySequenceEdit::keySequenceChanged, this, [this] { field_changed(); });

    display_in_toolbar_check_ = new QCheckBox(tr("Display in toolbar"));
    // Stays disabled until there is an icon; fill() and icon_changed() switch it.
    display_in_toolbar_check_->setEnabled(false);
    add_widget(display_in_toolbar_check_);
    connect(display_in_toolbar_check_, &QCheckBox::toggled, this, [this] { field_changed(); });

    prompt_edit_ = new QPlainTextEdit;
    QSizePolicy policy = prompt_edit_->sizePolicy();
    policy.setVerticalStretch(1);
    prompt_edit_->setSizePolicy(policy);
    add_row(tr("Prompt:"), prompt_edit_);
    install_auto_hide_scrollbars(prompt_edit_);
    connect(prompt_edit_, &QPlainTextEdit::textChanged, this, [this] { field_changed(); });
}

// The fields are children and go with the QWidget part, after `changed`: none
// of their signals may reach this object while they are torn down.
action_edit_widget::~action_edit_widget()
{
    icon_connection_.disconnect();
    for (QObject* field : {static_cast<QObject*>(name_edit_), static_cast<QObject*>(shortcut_edit_),
                           static_cast<QObject*>(display_in_toolbar_check_), static_cast<QObject*>(prompt_edit_)})
        disconnect(field, nullptr, this, nullptr);
}

void action_edit_widget::fill(const std::wstring& name, const std::wstring& prompt,
                              const std::optional<quobit::text_action_icon>& icon, const std::wstring& shortcut,
                              bool checked)
{
    // The setters below emit the same signals as typing does. Without the guard, a listener would
    // be told of an edit while half of the fields still showed the previous action.
    tmvc::reentrancy_guard updating(updating_);
    name_edit_->setText(utf::to_qstring(name));
    prompt_edit_->setPlainText(utf::to_qstring(prompt));
    icon_select_->set_icon(icon);
    shortcut_edit_->setKeySequence(QKeySequence::fromString(utf::to_qstring(shortcut), QKeySequence::PortableText));
    // Comes after set_icon(), so the caller's value has the last word over the one that
    // icon_changed() derives from the icon.
    display_in_toolbar_check_->setEnabled(icon.has_value());
    display_in_toolbar_check_->setChecked(checked);
}

// The values are copied into the fields and the pointer is not kept; null empties the form.
void action_edit_widget::set_action(const quobit::text_action* action)
{
    if (!action) {
        clear();
        return;
    }
    fill(action->get_name(), action->get_prompt(), action->get_icon(), action->get_shortcut(),
         action->get_display_in_toolbar());
}

void action_edit_widget::set_action_info(const quobit::text_action_info& info)
{
    // Without an icon the box is disabled and the user could not untick it, so display_in_toolbar
    // = true with no icon loads as unticked.
    fill(info.name, info.prompt, info.icon, info.shortcut, info.icon.has_value() && info.display_in_toolbar);
}

void action_edit_widget::clear()
{
    fill({}, {}, std::nullopt, {}, false);
}

quobit::text_action_info action_edit_widget::get_action_info() const
{
    quobit::text_action_info info;
    info.name = utf::to_wstring(name_edit_->text());
    info.prompt = utf::to_wstring(prompt_edit_->toPlainText());
    info.icon = icon_select_->get_icon();
    // The same portable format that fill() parses, so a shortcut survives loading and reading back
    // whatever the platform's or language's key names.
    info.shortcut = utf::to_wstring(shortcut_edit_->keySequence().toString(QKeySequence::PortableText));
    info.display_in_toolbar = display_in_toolbar_check_->isChecked();
    return info;
}

QSize action_edit_widget::sizeHint() const
{
    // Wide enough for about 50 letters in the current font: with an "x" 7 pixels wide, 350 pixels.
    return {50 * fontMetrics().horizontalAdvance(QLatin1Char('x')), form_widget::sizeHint().height()};
}

void action_edit_widget::field_changed()
{
    if (!updating_)
        changed();
}

void action_edit_widget::icon_changed()
{
    // A newly chosen icon ticks the box even if the user had unticked it before; losing the icon
    // unticks and disables it.
    const bool has_icon = icon_select_->get_icon().has_value();
    {
        // Holds back the report that toggling the box would cause; the guard ends with this block,
        // so one icon choice gives a single `changed`, sent when icon and box agree.
        tmvc::reentrancy_guard updating(updating_);
        display_in_toolbar_check_->setEnabled(has_icon);
        display_in_toolbar_check_->setChecked(has_icon);
    }
    changed();
}

} // namespace quobit::ui
