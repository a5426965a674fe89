#pragma once

#include <boost/signals2/signal.hpp>

#include <QListView>

#include <memory>

namespace quobit {
struct cloud_document_list_item;
}

namespace quobit::ui {

class cloud_document_list_model;
class document_list_delegate;

// The list of the cloud documents panel. The hovered row shows Download and
// Delete buttons (painted by the delegate, hit-tested here with the same
// geometry); a click is a left press and release on the same button of the
// same row. The context menu acts on the row under the pointer.
class cloud_document_list_view : public QListView {
public:
    using item_signal = boost::signals2::signal<void(const cloud_document_list_item*)>;

    item_signal download_requested;
    item_signal delete_requested;
    item_signal rename_requested;

    cloud_document_list_view();
    ~cloud_document_list_view() override;

    void setModel(QAbstractItemModel* model) override;
    document_list_delegate* get_delegate() const { return delegate_.get(); }

protected:
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect content_rect(const QModelIndex& index) const;
    bool in_download(const QModelIndex& index, const QPoint& pos) const;
    bool in_delete(const QModelIndex& index, const QPoint& pos) const;
    const cloud_document_list_item* item_at(const QModelIndex& index) const;

    cloud_document_list_model* model_ = nullptr;
    std::unique_ptr<document_list_delegate> delegate_;
};

} // namespace quobit::ui
