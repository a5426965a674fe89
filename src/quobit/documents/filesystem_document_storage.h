#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/document_storage.h"
#include "quobit/documents/document_storage_item.h"
#include "quobit/runtime/settings_storage.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quobit {

// Documents as files in one folder, each named exactly by its id (a random UUID
// in its 36-character lower-case form, no extension), with the index of the
// documents in the settings store under `settings_key`.
//
// All file and settings work happens inside the call; only the completion is
// posted to the event queue. The index is read once, by the constructor; from
// then on the in-memory index is the authority and the stored copy is rewritten
// whole after every change. The folder is never listed: a file without an index
// entry is invisible.
//
// Only ids of the UUID form are accepted, so an id can never name a file outside
// the folder. A save replaces the file only once the new content is completely
// written; a failed save leaves the earlier content.
class filesystem_document_storage : public document_storage {
public:
    filesystem_document_storage(std::filesystem::path folder, settings_storage& settings, async::event_queue& queue,
                                std::string settings_key);
    // Writes nothing and touches no file. A create still pending reports its
    // outcome but no longer cleans up after a failed write.
    ~filesystem_document_storage() override;

    filesystem_document_storage(const filesystem_document_storage&) = delete;
    filesystem_document_storage& operator=(const filesystem_document_storage&) = delete;

    handle_type save(const std::wstring& id, const std::wstring& name, const content_type& content,
                     const callback_type<bool>& callback) override;
    // A missing file is no error.
    handle_type delete_document(const std::wstring& id, const callback_type<bool>& callback) override;
    handle_type load(const std::wstring& id, const callback_type<content_type>& callback) override;
    handle_type get_list(const callback_type<std::vector<document_storage_item>>& callback) override;
    // Adds the index entry before the file is written; a failed write removes
    // the entry again when the completion runs.
    handle_type create(std::wstring name, const content_type& content,
                       const callback_type<document_storage_item>& callback) override;
    // Replaces all four fields of the entry with the item's id.
    handle_type update(const document_storage_item& item, const callback_type<bool>& callback) override;

    // Whether `id` has the form of the ids this storage issues.
    static bool is_valid_id(const std::wstring& id);

protected:
    // A new random version 4 UUID in lower-case text form. Throws when the
    // system's random source fails.
    virtual std::wstring make_id();

private:
    template <class T>
    handle_type post_result(const callback_type<T>& callback, async::async_result<T> result);

    std::vector<document_storage_item>::iterator find_item(const std::wstring& id);
    void write_index();
    void remove_items(const std::wstring& id);
    std::filesystem::path file_path(const std::wstring& id) const;

    std::filesystem::path folder_;
    settings_storage& settings_;
    async::event_queue& queue_;
    std::string settings_key_;
    std::vector<document_storage_item> items_;
    // Completions that refer back to the storage hold a weak reference to this
    // token and do nothing of their own once it has expired.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace quobit
