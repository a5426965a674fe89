#include "quobit/ui/cloud_documents/cloud_documents_widget.h"

#include "quobit/session/document_manager.h"
#include "quobit/ui/cloud_documents/cloud_document_list_model.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "quobit/ui/cloud_documents/rename_document_dialog.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/panel_header_widget.h"

#include <QAction>
#include <QVBoxLayout>

namespace quobit::ui {

cloud_documents_widget::cloud_documents_widget(document_manager& manager, cloud_document_list_model& model,
                                               bool show_header, QWidget* parent)
    : QWidget(parent), manager_(manager), model_(model), view_(new cloud_document_list_view),
      new_document_action_(new QAction(image_icon(QStringLiteral("document-add-16")), tr("New Document"), this)),
      upload_action_(new QAction(image_icon(QStringLiteral("upload-16")), tr("Upload Document"), this))
{
    setObjectName(QStringLiteral("ui/main_page/left_panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(new_document_action_, &QAction::triggered, this, [this] { new_document_requested(); });
    connect(upload_action_, &QAction::triggered, this, [this] { manager_.upload_cloud_document(); });
    if (show_header) {
        auto* header = new panel_header_widget(tr("Documents"), this);
        header->add_action(new_document_action_);
        header->add_action(upload_action_);
        layout->addWidget(header);
    }

    view_->setModel(&model_);
    view_connections_.emplace_back(view_->download_requested.connect(
        [this](const cloud_document_list_item* item) { manager_.download_cloud_document(item); }));
    view_connections_.emplace_back(view_->delete_requested.connect(
        [this](const cloud_document_list_item* item) { manager_.remove_cloud_document(item); }));
    view_connections_.emplace_back(view_->rename_requested.connect(
        [this](const cloud_document_list_item* item) { on_rename_document_clicked(item); }));
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            manager_.open_cloud_document(model_.get_item(index.row()));
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                manager_.set_selected_cloud_document(current.isValid() ? model_.get_item(current.row()) : nullptr);
            });
    selection_connection_ = manager_.selected_cloud_document_changed.connect(
        [this](cloud_document_list_item*) { show_selected_cloud_document(); });

    view_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(view_, 1);
    show_selected_cloud_document();
}

cloud_documents_widget::~cloud_documents_widget()
{
    selection_connection_.disconnect();
    view_connections_.clear();
    // A dialog still open goes with the panel; its operation is cancelled.
    for (rename_document_dialog* dialog : open_dialogs_)
        delete dialog;
}

void cloud_documents_widget::on_rename_document_clicked(const cloud_document_list_item* item)
{
    if (!item)
        return;
    auto* dialog = new rename_document_dialog(manager_.get_cloud_document_list(), item, this);
    open_dialogs_.insert(dialog);
    dialog->finished.connect([this, dialog](int) {
        open_dialogs_.erase(dialog);
        dialog->delete_later();
    });
    dialog->show();
}

void cloud_documents_widget::show_selected_cloud_document()
{
    const cloud_document_list_item* selected = manager_.get_selected_cloud_document();
    if (!selected) {
        view_->clearSelection();
        return;
    }
    for (int row = 0; row < model_.rowCount(); ++row) {
        if (model_.get_item(row) != selected)
            continue;
        const QModelIndex index = model_.index(row, 0);
        if (!index.isValid() || view_->currentIndex() == index)
            return;
        view_->setCurrentIndex(index);
        return;
    }
}

} // namespace quobit::ui
