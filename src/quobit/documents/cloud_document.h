#pragma once

#include "quobit/documents/document.h"

#include <boost/signals2/connection.hpp>

#include <string>

namespace quobit {

class cloud_document_list;
struct cloud_document_list_item;

// Facet of a document that is an item of the user's document list. A rename
// of the item is the document's: name_changed carries the new name. When the
// item leaves the list the document lets go of it: it keeps showing the last
// name, and operations on it fail with the list's "Document was removed".
class cloud_document : public virtual document {
public:
    ~cloud_document() override;
    // The item's current name, read at every call, so a rename shows at once.
    std::wstring get_name() const override;

    cloud_document_list& get_list() const { return list_; }
    // The document's item; null once it has left the list.
    cloud_document_list_item* get_item() const { return item_; }

protected:
    cloud_document(cloud_document_list& list, cloud_document_list_item* item);

private:
    void on_item_changed(cloud_document_list_item* item);
    void on_item_removed(cloud_document_list_item* item);

    cloud_document_list& list_;
    cloud_document_list_item* item_;
    // The name last shown: the item's, as of its last change.
    std::wstring last_name_;
    boost::signals2::scoped_connection changed_connection_;
    boost::signals2::scoped_connection removed_connection_;
};

} // namespace quobit
