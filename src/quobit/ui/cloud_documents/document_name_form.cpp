#include "quobit/ui/cloud_documents/document_name_form.h"

#include "quobit/ui/widgets/ui_theme.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace quobit::ui {

QWidget* make_document_name_form(const QString& label, QLineEdit* field)
{
    auto* content = new QWidget;
    auto* layout = new QFormLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(new QLabel(label));
    layout->addRow(field);
    return content;
}

bool check_document_name(QLineEdit* field, QWidget* parent)
{
    if (!field->text().trimmed().isEmpty())
        return true;
    ui_theme::instance().show_error(
        parent, QCoreApplication::translate("quobit::ui::document_name", "Error"),
        QCoreApplication::translate("quobit::ui::document_name", "Document name must not be empty."));
    field->setFocus(Qt::OtherFocusReason);
    return false;
}

} // namespace quobit::ui
