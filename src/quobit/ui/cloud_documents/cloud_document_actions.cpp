#include "quobit/ui/cloud_documents/cloud_document_actions.h"

#include "quobit/session/document_manager.h"
#include "quobit/ui/widgets/image_icon.h"

#include <QAction>
#include <QCoreApplication>

namespace quobit::ui {

namespace {

QAction* make_action(const char* text, const char* icon)
{
    return new QAction(image_icon(QString::fromLatin1(icon)),
                       QCoreApplication::translate("quobit::ui::cloud_document_actions", text));
}

} // namespace

cloud_document_actions::cloud_document_actions(document_manager& manager) : manager_(manager)
{
    auto* new_action = make_action("New Document", "document-add");
    QObject::connect(new_action, &QAction::triggered, [this] { manager_.new_cloud_document(); });
    auto* upload_action = make_action("Upload Document", "upload");
    QObject::connect(upload_action, &QAction::triggered, [this] { manager_.upload_cloud_document(); });
    auto* separator = new QAction;
    separator->setSeparator(true);
    download_action_ = make_action("Download document", "document-download");
    QObject::connect(download_action_, &QAction::triggered,
                     [this] { manager_.download_cloud_document(manager_.get_selected_cloud_document()); });
    rename_action_ = make_action("Rename document", "document-edit");
    QObject::connect(rename_action_, &QAction::triggered, [this] { manager_.rename_cloud_document(); });
    delete_action_ = make_action("Delete document", "document-delete");
    QObject::connect(delete_action_, &QAction::triggered,
                     [this] { manager_.remove_cloud_document(manager_.get_selected_cloud_document()); });
    actions_ = {new_action, upload_action, separator, download_action_, rename_action_, delete_action_};
    selection_connection_ =
        manager_.selected_cloud_document_changed.connect([this](cloud_document_list_item*) { update_enabled(); });
    update_enabled();
}

cloud_document_actions::~cloud_document_actions()
{
    selection_connection_.disconnect();
    for (QAction* action : actions_)
        delete action;
}

void cloud_document_actions::update_enabled()
{
    const bool selected = manager_.get_selected_cloud_document() != nullptr;
    download_action_->setEnabled(selected);
    rename_action_->setEnabled(selected);
    delete_action_->setEnabled(selected);
}

} // namespace quobit::ui
