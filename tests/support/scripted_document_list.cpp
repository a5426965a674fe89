/*
 * Builds the list over two storages that write to one script, where their names tell the calls
 * apart; the script must outlive both, as their destructors write to it.
 */
#include "support/scripted_document_list.h"

#include <memory>

namespace support {

scripted_document_list::scripted_document_list(quobit::async::event_queue& queue, quobit::settings_storage& settings,
                                               storage_script& script)
    : cloud_document_list(queue, settings, std::make_unique<scripted_document_storage>(script, "primary"),
                          std::make_unique<scripted_document_storage>(script, "secondary"))
{}

} // namespace support
