#pragma once

#include "quobit/ui/widgets/operation_dialog.h"

class QLineEdit;

namespace quobit {
class document_manager;
}

namespace quobit::ui {

// "New Document": asks for a name and creates a cloud document with it
// through the document manager. The name is checked trimmed and sent as typed.
class new_document_dialog : public operation_dialog {
public:
    // The manager must outlive the dialog.
    new_document_dialog(document_manager& manager, QWidget* parent);
    ~new_document_dialog() override;

    // Shows the dialog and puts the focus into the name field.
    void show();
    QLineEdit* get_name_field() const { return name_field_; }

protected:
    bool on_accept() override;
    void apply() override;

private:
    document_manager& manager_;
    QLineEdit* name_field_;
};

} // namespace quobit::ui
