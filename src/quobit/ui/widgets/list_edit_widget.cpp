/*
 * Builds the list editor from a layout widget made by the theme and keeps the entries' values in a
 * map keyed by list item, beside the visible text and icon. Selecting an entry runs
 * selection_changed, which passes its value to the subclass's editor or clears the editor when
 * nothing is selected. Toolbar signals lead to the add, remove and move handlers, which change the
 * list first and emit changed last. A value must be in the map before its item is selected, and
 * leave it when the item is deleted.
 */
#include "quobit/ui/widgets/list_edit_widget.h"

#include "quobit/ui/widgets/install_auto_hide_scrollbars.h"
#include "quobit/ui/widgets/list_edit_layout_widget.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace quobit::ui {

list_edit_widget::list_edit_widget(QWidget* editor, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ownership passes from the smart pointer to the Qt parent: adding the widget to the layout
    // makes it a child of this one. list() works only from here on.
    layout_widget_ = ui_theme::instance().create_list_edit_layout_widget(editor).release();
    layout->addWidget(layout_widget_);

    QListWidget* items = list();
    items->setSelectionMode(QAbstractItemView::SingleSelection);
    install_auto_hide_scrollbars(items);
    items->setDragEnabled(true);
    items->viewport()->setAcceptDrops(true);
    items->setDropIndicatorShown(true);
    items->setDragDropMode(QAbstractItemView::InternalMove);
    connect(items, &QListWidget::itemSelectionChanged, this, [this] { selection_changed(); });

    layout_widget_->set_remove_enabled(false);
    layout_widget_->add_requested.connect([this] { add_requested(); });
    layout_widget_->remove_requested.connect([this] { remove_requested(); });
    layout_widget_->move_up_requested.connect([this] { move_by(-1); });
    layout_widget_->move_down_requested.connect([this] { move_by(1); });
}

// The layout widget is a child and goes with the QWidget part; its signals
// must not reach this object's handlers once the list's values are gone.
list_edit_widget::~list_edit_widget()
{
    disconnect(list(), nullptr, this, nullptr);
}

QIcon list_edit_widget::item_icon(const QVariant&)
{
    return {};
}

QListWidget* list_edit_widget::list() const
{
    return layout_widget_->list();
}

void list_edit_widget::add_action(const QIcon& icon, const QString& text, std::function<void()> on_triggered)
{
    layout_widget_->add_action(icon, text, std::move(on_triggered));
}

void list_edit_widget::selection_changed()
{
    const QList<QListWidgetItem*> selected = list()->selectedItems();
    if (selected.isEmpty()) {
        clear_editor();
        layout_widget_->set_remove_enabled(false);
        return;
    }
    set_editor_item(item_values_[selected.front()]);
    layout_widget_->set_remove_enabled(true);
}

void list_edit_widget::add_item(const QVariant& value)
{
    auto* item = new QListWidgetItem(item_text(value));
    item->setData(Qt::DecorationRole, item_icon(value));
    // Stored before the item can be selected: setCurrentItem below runs selection_changed at once,
    // and that reads the map.
    item_values_[item] = value;
    list()->addItem(item);
    if (list()->count() == 1)
        list()->setCurrentItem(item);
}

void list_edit_widget::set_current_item_value(const QVariant& value)
{
    QListWidgetItem* item = list()->currentItem();
    if (!item)
        return;
    item_values_[item] = value;
    item->setData(Qt::DisplayRole, item_text(value));
    item->setData(Qt::DecorationRole, item_icon(value));
}

void list_edit_widget::clear()
{
    item_values_.clear();
    list()->clear();
    clear_editor();
    layout_widget_->set_remove_enabled(false);
}

std::vector<QVariant> list_edit_widget::get_items() const
{
    std::vector<QVariant> values;
    QListWidget* items = list();
    values.reserve(items->count());
    for (int row = 0; row < items->count(); ++row) {
        // find instead of operator[], as the method is const; an entry without a value gives a
        // null QVariant, so the result still has one element per row.
        const auto found = item_values_.find(items->item(row));
        values.push_back(found != item_values_.end() ? found->second : QVariant());
    }
    return values;
}

void list_edit_widget::add_requested()
{
    add_item(create_item());
    // Selects the new entry so the editor shows it: with three entries now, row 2.
    list()->setCurrentRow(list()->count() - 1);
    changed();
}

void list_edit_widget::remove_requested()
{
    const QList<QListWidgetItem*> selected = list()->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem* item = list()->takeItem(list()->row(selected.front()));
    // takeItem hands the item over to us. Its key goes before the item is deleted, so no stale
    // pointer stays in the map.
    item_values_.erase(item);
    delete item;
    changed();
}

void list_edit_widget::move_by(int delta)
{
    const QList<QListWidgetItem*> selected = list()->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = list()->row(selected.front());
    const int target = row + delta;
    // Stops at the ends: row 0 moved up gives -1, and row 2 of three moved down gives 3.
    if (target < 0 || target >= list()->count())
        return;
    // Target holds in both directions after the removal: in A, B, C, moving B down takes it out
    // and inserts it at 2, giving A, C, B. The same item returns, so its map entry stays valid.
    QListWidgetItem* item = list()->takeItem(row);
    list()->insertItem(target, item);
    list()->setCurrentItem(item);
    changed();
}

} // namespace quobit::ui
