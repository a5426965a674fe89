#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/settings_storage.h"
#include "support/scripted_document_storage.h"

namespace support {

// The document list as the tests build it: over two scripted storages,
// "primary" and "secondary", whose calls the test answers through `script`.
class scripted_document_list : public quobit::cloud_document_list {
public:
    scripted_document_list(quobit::async::event_queue& queue, quobit::settings_storage& settings,
                           storage_script& script);
};

} // namespace support
