#include "quobit/ui/cloud_documents/cloud_documents_dock_widget.h"

#include "quobit/session/document_manager.h"
#include "quobit/ui/cloud_documents/cloud_documents_widget.h"

#include <QCoreApplication>
#include <QToolBar>

namespace quobit::ui {

cloud_documents_dock_widget::cloud_documents_dock_widget(document_manager& manager, cloud_document_list_model& model,
                                                         QWidget* parent)
    : dock_widget(QCoreApplication::translate("quobit::ui::cloud_documents_dock_widget", "Documents"), parent)
{
    setObjectName(QStringLiteral("ui/cloud_documents_dock_widget"));
    panel_ = new cloud_documents_widget(manager, model, false, this);
    new_document_connection_ = panel_->new_document_requested.connect([&manager] { manager.new_cloud_document(); });
    setWidget(panel_);
}

cloud_documents_dock_widget::~cloud_documents_dock_widget()
{
    new_document_connection_.disconnect();
}

void cloud_documents_dock_widget::add_title_bar_actions(QToolBar* toolbar)
{
    toolbar->addAction(panel_->get_new_document_action());
    toolbar->addAction(panel_->get_upload_action());
}

} // namespace quobit::ui
