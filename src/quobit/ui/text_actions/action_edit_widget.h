#pragma once

#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_info.h"
#include "quobit/ui/widgets/form_widget.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

class QCheckBox;
class QKeySequenceEdit;
class QLineEdit;
class QPlainTextEdit;

namespace quobit::ui {

class icon_select_widget;

// The form of one text action: name, icon, shortcut, "Display in toolbar" and
// prompt. It stores nothing of its own; its owner reads it with
// `get_action_info` and hears of every change the user makes through `changed`.
//
// "Display in toolbar" can be changed only while the form holds an icon: an
// action without an icon never gets a toolbar entry. Uploading an icon checks
// the box, clearing it unchecks it, and either is reported as one change.
// Filling or clearing the form from code emits nothing.
class action_edit_widget : public form_widget {
    Q_OBJECT

public:
    explicit action_edit_widget(QWidget* parent);
    ~action_edit_widget() override;

    // The user changed a field.
    boost::signals2::signal<void()> changed;

    // Fills the form from a saved action; the box shows the action's own
    // toolbar flag even when it has no icon. Null clears the form.
    void set_action(const quobit::text_action* action);
    // Fills the form from a record; without an icon the box stays unchecked.
    void set_action_info(const quobit::text_action_info& info);
    quobit::text_action_info get_action_info() const;
    void clear();

    QSize sizeHint() const override;

private:
    // Writes the fields without reporting a change.
    void fill(const std::wstring& name, const std::wstring& prompt, const std::optional<quobit::text_action_icon>& icon,
              const std::wstring& shortcut, bool checked);
    void field_changed();
    void icon_changed();

    QLineEdit* name_edit_;
    QPlainTextEdit* prompt_edit_;
    icon_select_widget* icon_select_;
    QKeySequenceEdit* shortcut_edit_;
    QCheckBox* display_in_toolbar_check_;
    bool updating_ = false;
    boost::signals2::scoped_connection icon_connection_;
};

} // namespace quobit::ui
