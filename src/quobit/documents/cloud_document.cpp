/*
 * Follows one item of the document list through the list's signals: a rename is passed on as
 * name_changed, and a removal leaves the document with only the last name.
 */
#include "quobit/documents/cloud_document.h"

#include "quobit/documents/cloud_document_list.h"

namespace quobit {

cloud_document::cloud_document(cloud_document_list& list, cloud_document_list_item* item)
    : list_(list), item_(item), last_name_(item ? item->name : std::wstring()),
      changed_connection_(list.item_changed.connect([this](cloud_document_list_item* i) { on_item_changed(i); })),
      removed_connection_(list.item_removed.connect([this](cloud_document_list_item* i) { on_item_removed(i); }))
{}

cloud_document::~cloud_document() = default;

std::wstring cloud_document::get_name() const
{
    return item_ ? item_->name : last_name_;
}

void cloud_document::on_item_changed(cloud_document_list_item* item)
{
    // The item also changes when its content is saved; only a new name is told.
    if (!item_ || item != item_ || item_->name == last_name_)
        return;
    // Stored before the signal, so a change signalled again from a listener finds the same name
    // and stops.
    last_name_ = item_->name;
    name_changed(last_name_);
}

void cloud_document::on_item_removed(cloud_document_list_item* item)
{
    if (!item_ || item != item_)
        return;
    // The list signals before it destroys the item, so the name can still be read.
    last_name_ = item_->name;
    item_ = nullptr;
}

} // namespace quobit
