/*
 * Mirrors the document list in a vector of plain pointers whose positions are the row numbers. The
 * constructor copies the items already there, then three signal handlers keep the vector in step
 * and announce each change to the attached views. The model owns no item: a pointer may be used
 * only until item_removed has taken its row out.
 */
#include "quobit/ui/cloud_document_list_model.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/ui/shortened_text.h"
#include "utf/qt_conversion.h"

#include <algorithm>

namespace quobit::ui {

cloud_document_list_model::cloud_document_list_model(cloud_document_list& list, QObject* parent)
    : QAbstractItemModel(parent), list_(list)
{
    for (const auto& item : list_.get_items())
        items_.push_back(item.get());
    connect_signals();
}

cloud_document_list_model::~cloud_document_list_model() = default;

void cloud_document_list_model::connect_signals()
{
    // A new item always goes last: with three rows it becomes row 3. The vector must change
    // between the begin and end calls, because views rely on the old row count until then.
    added_connection_ = list_.item_added.connect([this](cloud_document_list_item* item) {
        const int row = static_cast<int>(items_.size());
        beginInsertRows(QModelIndex(), row, row);
        items_.push_back(item);
        endInsertRows();
    });
    removed_connection_ = list_.item_removed.connect([this](cloud_document_list_item* item) {
        const int row = row_of(item);
        // An item without a row is ignored; passing -1 on would announce and erase a row that does
        // not exist.
        if (row < 0)
            return;
        beginRemoveRows(QModelIndex(), row, row);
        items_.erase(items_.begin() + row);
        endRemoveRows();
    });
    changed_connection_ = list_.item_changed.connect([this](cloud_document_list_item* item) {
        const int row = row_of(item);
        if (row < 0)
            return;
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    });
}

// Searches by address without reading the item, in time proportional to the number of rows; -1
// when it is not there.
int cloud_document_list_model::row_of(const cloud_document_list_item* item) const
{
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

cloud_document_list_item* cloud_document_list_model::get_item(int row) const
{
    if (row < 0 || row >= static_cast<int>(items_.size()))
        return nullptr;
    return items_[static_cast<std::size_t>(row)];
}

QModelIndex cloud_document_list_model::index(int row, int column, const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent gives an invalid index, just as rowCount gives 0
    // for it.
    if (parent.isValid() || column != 0 || row < 0 || row >= static_cast<int>(items_.size()))
        return {};
    return createIndex(row, 0);
}

QModelIndex cloud_document_list_model::parent(const QModelIndex&) const
{
    return {};
}

int cloud_document_list_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int cloud_document_list_model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant cloud_document_list_model::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // An invalid index has row -1, for which get_item returns null.
    const cloud_document_list_item* item = get_item(index.row());
    if (!index.isValid() || !item)
        return {};
    if (role == Qt::EditRole)
        return utf::to_qstring(item->name);
    // Rows are painted again on every pointer move: only the part of the name
    // that can be shown is converted.
    return shortened_name(item->name);
}

Qt::ItemFlags cloud_document_list_model::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

} // namespace quobit::ui
