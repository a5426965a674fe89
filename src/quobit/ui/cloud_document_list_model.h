#pragma once

#include <boost/signals2/connection.hpp>

#include <QAbstractItemModel>

#include <vector>

namespace quobit {
class cloud_document_list;
struct cloud_document_list_item;
} // namespace quobit

namespace quobit::ui {

// The user's document list as a flat one-column item model showing the
// names. Rows hold the list's own items: added items are appended, removed
// rows close up, renamed rows report their display and edit data changed.
// The display text of a name longer than 1000 characters is cut; the edit
// text is always the whole name.
class cloud_document_list_model : public QAbstractItemModel {
public:
    cloud_document_list_model(cloud_document_list& list, QObject* parent);
    ~cloud_document_list_model() override;

    // The item of a valid row.
    cloud_document_list_item* get_item(int row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void connect_signals();
    int row_of(const cloud_document_list_item* item) const;

    cloud_document_list& list_;
    std::vector<cloud_document_list_item*> items_;
    boost::signals2::scoped_connection added_connection_;
    boost::signals2::scoped_connection removed_connection_;
    boost::signals2::scoped_connection changed_connection_;
};

} // namespace quobit::ui
