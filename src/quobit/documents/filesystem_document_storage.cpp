/*
 * Keeps each document's content in a file named by its id and the list of documents in the
 * settings. Calls that take an id check its form before anything else, and results go through
 * post_result, so callbacks run from the event queue rather than inside the call. create builds on
 * save and takes its index entry back in the completion when the write fails. Code that adds,
 * replaces or removes an entry in items_ follows it with write_index, which keeps the stored list
 * in step.
 */
#include "quobit/documents/filesystem_document_storage.h"

#include "quobit/runtime/settings_list.h"
#include "quobit/runtime/string_converter.h"

#include "utf/qt_conversion.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace quobit {

namespace {

// Fixed texts for failures found by the checks here; exceptions and a refused removal pass on
// their own message instead.
const wchar_t* const invalid_id_error = L"invalid document id";
const wchar_t* const write_error = L"failed to write document file";
const wchar_t* const open_error = L"failed to open document file";
const wchar_t* const read_error = L"failed to read document file";
const wchar_t* const not_found_error = L"document is not found";

// Writes `content` to `file` through a temporary file in the same folder that
// replaces the target only when everything was written.
bool write_file(const QString& path, const document_storage::content_type& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto size = static_cast<qint64>(content.size());
    // Empty content skips the write and still yields an empty file on commit. Comparing with the
    // full size catches both an error return of -1 and a short write.
    if (size > 0 && file.write(reinterpret_cast<const char*>(content.data()), size) != size)
        return false; // the temporary file is discarded with `file`
    // commit() does not see a failure of the final flush of buffered bytes, so
    // flush first: a short or failed write must never replace the file.
    if (!file.flush())
        return false;
    return file.commit();
}

async::async_result<document_storage::content_type> read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {open_error, {}};
    const qint64 size = file.size();
    document_storage::content_type content(static_cast<std::size_t>(size));
    // The size is taken once, before the read: a file that shrinks in between gives a short count
    // and is reported as a read error, not returned as truncated content.
    if (size > 0 && file.read(reinterpret_cast<char*>(content.data()), size) != size)
        return {read_error, {}};
    return {{}, std::move(content)};
}

} // namespace

filesystem_document_storage::filesystem_document_storage(std::filesystem::path folder, settings_storage& settings,
                                                         async::event_queue& queue, std::string settings_key)
    : folder_(std::move(folder)), settings_(settings), queue_(queue), settings_key_(std::move(settings_key))
{
    std::vector<document_storage_item> items;
    // Read into a local first, so items_ stays empty unless the read reports success.
    if (read_settings_list(settings_, settings_key_, items))
        items_ = std::move(items);
}

filesystem_document_storage::~filesystem_document_storage() = default;

// Accepts the 8-4-4-4-12 layout: eight digits at 0 to 7, a dash at 8, four digits at 9 to 12, a
// dash at 13, and so on to 36 characters. The version digit is not checked.
bool filesystem_document_storage::is_valid_id(const std::wstring& id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const wchar_t c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != L'-')
                return false;
        } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) {
            // Upper-case letters are refused too; on a file system that ignores case, two ids
            // differing only in case would name the same file.
            return false;
        }
    }
    return true;
}

std::wstring filesystem_document_storage::make_id()
{
    // A fresh generator per id: it draws from the system's random source each time.
    boost::uuids::random_generator generator;
    // to_string gives the lower-case, 36-character form that is_valid_id accepts. An override has
    // to keep to that form, because create passes the id to save, which checks it.
    const std::string text = boost::uuids::to_string(generator());
    return std::wstring(text.begin(), text.end());
}

template <class T>
document_storage::handle_type filesystem_document_storage::post_result(const callback_type<T>& callback,
                                                                       async::async_result<T> result)
{
    // The action owns copies of the callback and the result and does not capture the storage, so
    // it needs nothing from it when it runs. An empty callback is allowed; the action is posted
    // all the same.
    return queue_.post_action([callback, result = std::move(result)] {
        if (callback)
            callback(result);
    });
}

// Call only with an id that passed is_valid_id: the conversion narrows each character to a char,
// and a separator or an absolute path would lead out of the folder.
std::filesystem::path filesystem_document_storage::file_path(const std::wstring& id) const
{
    // Valid ids are plain ASCII.
    return folder_ / std::filesystem::path(std::string(id.begin(), id.end()));
}

std::vector<document_storage_item>::iterator filesystem_document_storage::find_item(const std::wstring& id)
{
    // Returns end() for an unknown id, which the caller must test before using the iterator.
    return std::find_if(items_.begin(), items_.end(),
                        [&id](const document_storage_item& item) { return item.id == id; });
}

void filesystem_document_storage::write_index()
{
    write_settings_list(settings_, settings_key_, items_);
}

void filesystem_document_storage::remove_items(const std::wstring& id)
{
    // Does nothing when no entry has the id, so a delete of a document that is already gone still
    // succeeds.
    std::erase_if(items_, [&id](const document_storage_item& item) { return item.id == id; });
}

// Leaves the index alone: the name is ignored, since names change through update, and a valid id
// without an entry still gets its file, though get_list will not show it.
document_storage::handle_type filesystem_document_storage::save(const std::wstring& id, const std::wstring& /*name*/,
                                                                const content_type& content,
                                                                const callback_type<bool>& callback)
{
    if (!is_valid_id(id))
        return post_result<bool>(callback, {invalid_id_error, {}});
    async::async_result<bool> result;
    try {
        // Creates missing parent folders as well and accepts a folder that already exists. This
        // form throws on failure, which the handler below turns into the error text.
        std::filesystem::create_directories(folder_);
        if (write_file(utf::path_to_qstring(file_path(id)), content))
            result.value = true;
        else
            result.error = write_error;
    } catch (const std::exception& e) {
        result.error = message_to_wide(e.what());
    }
    return post_result(callback, std::move(result));
}

document_storage::handle_type filesystem_document_storage::delete_document(const std::wstring& id,
                                                                           const callback_type<bool>& callback)
{
    if (!is_valid_id(id))
        return post_result<bool>(callback, {invalid_id_error, {}});
    async::async_result<bool> result;
    try {
        std::error_code error;
        std::filesystem::remove(file_path(id), error); // a missing file is no error
        if (error) {
            result.error = message_to_wide(error.message());
        } else {
            // The entry goes only after the file is gone: when the system refuses the removal, the
            // document stays listed and can be deleted again.
            remove_items(id);
            write_index();
            result.value = true;
        }
    } catch (const std::exception& e) {
        result.error = message_to_wide(e.what());
    }
    return post_result(callback, std::move(result));
}

document_storage::handle_type filesystem_document_storage::load(const std::wstring& id,
                                                                const callback_type<content_type>& callback)
{
    if (!is_valid_id(id))
        return post_result<content_type>(callback, {invalid_id_error, {}});
    async::async_result<content_type> result;
    try {
        // The index is not consulted, so an entry whose file is missing ends in the open error,
        // not in the not-found one.
        result = read_file(utf::path_to_qstring(file_path(id)));
    } catch (const std::exception& e) {
        result = {message_to_wide(e.what()), {}};
    }
    return post_result(callback, std::move(result));
}

document_storage::handle_type filesystem_document_storage::get_list(
    const callback_type<std::vector<document_storage_item>>& callback)
{
    // The list is copied at the time of the call; changes made before the callback runs do not
    // show in it.
    return post_result<std::vector<document_storage_item>>(callback, {{}, items_});
}

document_storage::handle_type filesystem_document_storage::create(std::wstring name, const content_type& content,
                                                                  const callback_type<document_storage_item>& callback)
{
    std::wstring id;
    try {
        id = make_id();
    } catch (const std::exception& e) {
        return post_result<document_storage_item>(callback, {message_to_wide(e.what()), {}});
    }
    document_storage_item entry{id, std::move(name), 0, {}};
    // The index holds the entry before the file exists.
    items_.push_back(entry);
    // Stored already here, so a program that ends before the write leaves an entry without a file
    // rather than a file that no entry names.
    write_index();

    std::weak_ptr<const bool> alive = alive_;
    // The entry is captured by value, because items_ may be changed or reallocated before the
    // completion runs. The callback therefore gets the item as it was created, even if update has
    // replaced it since.
    return save(id, entry.name, content, [this, alive, entry, callback](const async::async_result<bool>& saved) {
        if (saved.value) {
            if (callback)
                callback({{}, entry});
            return;
        }
        // The write failed: take the entry out again, unless the storage is gone.
        if (!alive.expired()) {
            // Looked up again by id, as any position remembered from the push_back could be stale
            // by now. This comes before the callback, so a get_list called from there no longer
            // includes the failed document.
            remove_items(entry.id);
            write_index();
        }
        if (callback)
            callback({saved.error, {}});
    });
}

document_storage::handle_type filesystem_document_storage::update(const document_storage_item& item,
                                                                  const callback_type<bool>& callback)
{
    if (!is_valid_id(item.id))
        return post_result<bool>(callback, {invalid_id_error, {}});
    const auto found = find_item(item.id);
    // An unknown id is an error and adds no entry; only create does that. The document's file is
    // neither checked nor touched.
    if (found == items_.end())
        return post_result<bool>(callback, {not_found_error, {}});
    *found = item;
    write_index();
    return post_result<bool>(callback, {{}, true});
}

} // namespace quobit
