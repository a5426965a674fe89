#pragma once

#include <boost/signals2/signal.hpp>

#include <QIcon>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace quobit::ui {

class list_edit_layout_widget;

// An editable list of values: the list on one side, an editor of the selected
// value on the other, and a toolbar to add, remove and reorder entries. It keeps
// one QVariant per entry; what the values are, how an entry is shown and how
// the editor shows a value is left to the subclass.
//
// `changed` comes only from the toolbar's Add, Remove, Move Up and Move Down
// (and from subclasses); filling the list, replacing the current value and
// dragging an entry emit nothing.
class list_edit_widget : public QWidget {
    Q_OBJECT
public:
    list_edit_widget(QWidget* editor, QWidget* parent);
    ~list_edit_widget() override;

    boost::signals2::signal<void()> changed;

    // Appends an entry; the first entry of a list becomes current.
    void add_item(const QVariant& value);
    void clear();
    // The values in list order, drag-and-drop moves included.
    std::vector<QVariant> get_items() const;
    // Replaces the current entry's value and refreshes its text and icon.
    void set_current_item_value(const QVariant& value);
    QListWidget* list() const;
    void add_action(const QIcon& icon, const QString& text, std::function<void()> on_triggered);

protected:
    virtual QVariant get_editor_item() = 0;
    virtual void set_editor_item(const QVariant& value) = 0;
    virtual void clear_editor() = 0;
    virtual QVariant create_item() = 0;
    virtual QString item_text(const QVariant& value) = 0;
    virtual QIcon item_icon(const QVariant& value);

private:
    void selection_changed();
    void add_requested();
    void remove_requested();
    void move_by(int delta);

    list_edit_layout_widget* layout_widget_;
    std::map<QListWidgetItem*, QVariant> item_values_;
};

} // namespace quobit::ui
