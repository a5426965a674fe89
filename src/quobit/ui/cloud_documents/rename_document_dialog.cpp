#include "quobit/ui/cloud_documents/rename_document_dialog.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/ui/cloud_documents/document_name_form.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace quobit::ui {

namespace {

QString tr_rename(const char* text)
{
    return QCoreApplication::translate("quobit::ui::rename_document_dialog", text);
}

} // namespace

rename_document_dialog::rename_document_dialog(cloud_document_list& list, const cloud_document_list_item* item,
                                               QWidget* parent)
    : operation_dialog(parent), list_(list), item_(item), name_field_(new QLineEdit)
{
    set_title(tr_rename("Rename Document"));
    if (item_)
        name_field_->setText(utf::to_qstring(item_->name));
    name_field_->selectAll();
    set_content(make_document_name_form(tr_rename("Please enter new document name:"), name_field_));
    removed_connection_ = list_.item_removed.connect([this](cloud_document_list_item* removed) {
        if (removed != item_)
            return;
        // The item is about to be freed: forget it and close as cancelled.
        item_ = nullptr;
        removed_connection_.disconnect();
        reject();
    });
}

rename_document_dialog::~rename_document_dialog() = default;

void rename_document_dialog::show()
{
    dialog::show();
    name_field_->setFocus(Qt::OtherFocusReason);
}

bool rename_document_dialog::on_accept()
{
    if (!item_ || !check_document_name(name_field_, widget()))
        return false;
    return operation_dialog::on_accept();
}

void rename_document_dialog::apply()
{
    if (!item_)
        return;
    hold(list_.update(item_, utf::to_wstring(name_field_->text()), item_->chat_id,
                      [this](const async::async_result<bool>& result) { complete(result); }));
}

} // namespace quobit::ui
