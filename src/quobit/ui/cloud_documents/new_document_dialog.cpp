#include "quobit/ui/cloud_documents/new_document_dialog.h"

#include "quobit/session/document_manager.h"
#include "quobit/ui/cloud_documents/document_name_form.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace quobit::ui {

namespace {

QString tr_new(const char* text)
{
    return QCoreApplication::translate("quobit::ui::new_document_dialog", text);
}

} // namespace

new_document_dialog::new_document_dialog(document_manager& manager, QWidget* parent)
    : operation_dialog(parent), manager_(manager), name_field_(new QLineEdit)
{
    set_title(tr_new("New Document"));
    name_field_->setPlaceholderText(tr_new("Document name"));
    set_content(make_document_name_form(tr_new("Please insert new document name:"), name_field_));
}

new_document_dialog::~new_document_dialog() = default;

void new_document_dialog::show()
{
    dialog::show();
    name_field_->setFocus(Qt::OtherFocusReason);
}

bool new_document_dialog::on_accept()
{
    if (!check_document_name(name_field_, widget()))
        return false;
    return operation_dialog::on_accept();
}

void new_document_dialog::apply()
{
    hold(manager_.create_new_cloud_document(
        utf::to_wstring(name_field_->text()),
        [this](const async::async_result<cloud_document_list_item*>& result) { complete(result); }));
}

} // namespace quobit::ui
