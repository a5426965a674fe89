#pragma once

#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_info.h"
#include "quobit/ui/widgets/list_edit_widget.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace quobit::ui {

class action_edit_widget;

// The editor of the whole text action list: one row per action, the action
// form beside it for the selected row, and the commands "Add Default Actions"
// and "Reset to Defaults" besides the list's own.
//
// It edits copies, without ids: the embedding dialog reads the rows with
// `get_actions` and saves them as a whole, in row order. `changed` follows
// every change made through the widget (an edit in the form with every
// keystroke, the list's commands, each default command once); dragging a row
// changes the order silently.
class actions_edit_widget : public list_edit_widget {
    Q_OBJECT

public:
    // Copies the actions; keeps no reference to the vector.
    actions_edit_widget(const std::vector<std::unique_ptr<quobit::text_action>>& actions, QWidget* parent);
    ~actions_edit_widget() override;

    std::vector<quobit::text_action_info> get_actions() const;
    // The form of the selected row.
    action_edit_widget* get_editor() const { return editor_; }

protected:
    QVariant get_editor_item() override;
    void set_editor_item(const QVariant& value) override;
    void clear_editor() override;
    QVariant create_item() override;
    QString item_text(const QVariant& value) override;
    QIcon item_icon(const QVariant& value) override;

private:
    actions_edit_widget(const std::vector<std::unique_ptr<quobit::text_action>>& actions, action_edit_widget* editor,
                        QWidget* parent);

    void editor_changed();
    void add_default_actions();
    void reset_to_defaults();

    action_edit_widget* editor_;
    // Set while "Reset to Defaults" refills the list.
    bool updating_ = false;
    boost::signals2::scoped_connection editor_connection_;
};

} // namespace quobit::ui
