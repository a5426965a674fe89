#pragma once

#include "quobit/ui/widgets/operation_dialog.h"

#include <boost/signals2/connection.hpp>

class QLineEdit;

namespace quobit {
class cloud_document_list;
struct cloud_document_list_item;
} // namespace quobit

namespace quobit::ui {

// "Rename Document": asks for a new name of one listed document and renames it
// through the list. When the list drops the item while the dialog is open, the
// dialog closes as cancelled, so it never acts on a removed item.
class rename_document_dialog : public operation_dialog {
public:
    // The list must outlive the dialog.
    rename_document_dialog(cloud_document_list& list, const cloud_document_list_item* item, QWidget* parent);
    ~rename_document_dialog() override;

    void show();
    QLineEdit* get_name_field() const { return name_field_; }

protected:
    bool on_accept() override;
    void apply() override;

private:
    cloud_document_list& list_;
    const cloud_document_list_item* item_;
    QLineEdit* name_field_;
    boost::signals2::scoped_connection removed_connection_;
};

} // namespace quobit::ui
