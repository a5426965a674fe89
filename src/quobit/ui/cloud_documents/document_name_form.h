#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace quobit::ui {

// The content of the new and rename document dialogs: the label above the
// name field, each a full-width row.
QWidget* make_document_name_form(const QString& label, QLineEdit* field);

// The name check of both dialogs: an empty or blank name shows "Document name
// must not be empty." over `parent`, focuses the field and gives false.
bool check_document_name(QLineEdit* field, QWidget* parent);

} // namespace quobit::ui
