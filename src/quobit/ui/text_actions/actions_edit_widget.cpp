/*
 * Adapts the generic list editor to text actions. Each row carries a whole record inside a
 * QVariant, and the overrides convert between that record, the form, and the row's text and icon.
 * An edit in the form writes the complete record back into the current row and then raises
 * changed. The default commands add their rows directly and raise changed themselves, after the
 * last row.
 */
#include "quobit/ui/text_actions/actions_edit_widget.h"

#include "quobit/ui/text_actions/action_edit_widget.h"
#include "quobit/ui/text_actions/default_text_actions.h"
#include "quobit/ui/widgets/image_icon.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/qt_conversion.h"

#include <QListWidget>
#include <QPixmap>

namespace quobit::ui {

namespace {

quobit::text_action_info info_of(const QVariant& value)
{
    // Any other value converts to a default record.
    return value.value<quobit::text_action_info>();
}

QVariant value_of(const quobit::text_action_info& info)
{
    return QVariant::fromValue(info);
}

} // namespace

// Delegates so that the same new form reaches both the base class and editor_.
actions_edit_widget::actions_edit_widget(const std::vector<std::unique_ptr<quobit::text_action>>& actions,
                                         QWidget* parent)
    : actions_edit_widget(actions, new action_edit_widget(nullptr), parent)
{}

actions_edit_widget::actions_edit_widget(const std::vector<std::unique_ptr<quobit::text_action>>& actions,
                                         action_edit_widget* editor, QWidget* parent)
    : list_edit_widget(editor, parent), editor_(editor)
{
    qRegisterMetaType<quobit::text_action_info>();
    list()->setIconSize(QSize(24, 24));
    for (const auto& action : actions)
        add_item(value_of({action->get_name(), action->get_prompt(), action->get_icon(), action->get_shortcut(),
                           action->get_display_in_toolbar()}));
    // No row exists to fill the form, so it is emptied and disabled here.
    if (actions.empty())
        clear_editor();
    // Connected after the initial rows are added, so nothing the form emits meanwhile is taken for
    // a user's edit.
    editor_connection_ = editor_->changed.connect([this] { editor_changed(); });
    add_action(image_icon("library-add-blue"), tr("Add Default Actions"), [this] { add_default_actions(); });
    add_action(image_icon("reset-settings-blue"), tr("Reset to Defaults"), [this] { reset_to_defaults(); });
}

actions_edit_widget::~actions_edit_widget() = default;

std::vector<quobit::text_action_info> actions_edit_widget::get_actions() const
{
    std::vector<quobit::text_action_info> infos;
    for (const QVariant& value : get_items())
        infos.push_back(info_of(value));
    return infos;
}

QVariant actions_edit_widget::get_editor_item()
{
    return value_of(editor_->get_action_info());
}

void actions_edit_widget::set_editor_item(const QVariant& value)
{
    editor_->set_action_info(info_of(value));
    editor_->setEnabled(true);
}

void actions_edit_widget::clear_editor()
{
    editor_->clear();
    editor_->setEnabled(false);
}

QVariant actions_edit_widget::create_item()
{
    // The toolbar flag relies on the icon: if its data were missing, the form would leave the box
    // unchecked despite the true given here.
    return value_of({utf::to_wstring(tr("New Action")), utf::to_wstring(tr("New Action Prompt")),
                     load_image_icon_data("action-filled-blue-16"), std::wstring(), true});
}

QString actions_edit_widget::item_text(const QVariant& value)
{
    return utf::to_qstring(info_of(value).name);
}

QIcon actions_edit_widget::item_icon(const QVariant& value)
{
    const quobit::text_action_info info = info_of(value);
    if (info.icon)
        return text_action_icon(*info.icon);
    // Keeps the names of rows without an icon in line with the others.
    QPixmap blank(24, 24);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

void actions_edit_widget::editor_changed()
{
    // The form is disabled while no row is selected, so an edit has a row.
    set_current_item_value(get_editor_item());
    // During a reset the row is still written, but the report is left to the single one at the end
    // of reset_to_defaults.
    if (!updating_)
        changed();
}

void actions_edit_widget::add_default_actions()
{
    // Equal rows are not looked for: run twice on an empty list, the command adds six rows, two of
    // each default.
    for (const quobit::text_action_info& info : default_text_actions())
        add_item(value_of(info));
    changed();
}

void actions_edit_widget::reset_to_defaults()
{
    {
        // The guard lives only in this inner block, so the final report is made with the refill
        // already over.
        tmvc::reentrancy_guard updating(updating_);
        clear();
        for (const quobit::text_action_info& info : default_text_actions())
            add_item(value_of(info));
    }
    changed();
}

} // namespace quobit::ui
