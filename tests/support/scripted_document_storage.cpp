/*
 * Document storages that do no work: each method packs its arguments and callback into a
 * storage_call and appends it to the calls of the shared script. The test later answers a call by
 * its index, which runs the stored callback inside answer() or fail(). The handle returned to the
 * caller shares a cancelled flag with the recorded call, so an answer after a cancel is not
 * delivered. A call can be answered once, and the script must outlive the storages, which note
 * their own destruction in it.
 */
#include "support/scripted_document_storage.h"

#include <stdexcept>
#include <utility>

namespace support {

namespace {

// Cancelling marks the call; the handle's release frees the operation.
class scripted_operation : public quobit::async::abstract_async_operation {
public:
    // The flag is shared because the handle and the recorded call live independently: a test may
    // answer after the operation is freed, and a cancel must still show then.
    explicit scripted_operation(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() override { *cancelled_ = true; }
    // The operation deletes itself, so it must be created with new and not touched after
    // release().
    void release() override { delete this; }

private:
    std::shared_ptr<bool> cancelled_;
};

} // namespace

// Returns true only when the callback was run. An index past the recorded calls throws
// std::out_of_range from at(), and a second answer throws std::logic_error.
template <class T, class C>
bool storage_script::run(std::size_t index, const C& callback_of, const quobit::async::async_result<T>& result)
{
    storage_call& call = calls_.at(index);
    if (call.answered)
        throw std::logic_error("storage call answered twice");
    // Set before the checks below, so an answer that is not delivered uses up the call too:
    // answering a cancelled call returns false the first time and throws the second. It also stops
    // the callback from answering its own call again.
    call.answered = true;
    const auto callback = callback_of(call); // a copy: the completion may record further calls
    // The callback is empty when the answer's type does not fit the operation, as with a bool
    // result for a "load" call.
    if (*call.cancelled || !callback)
        return false;
    callback(result);
    return true;
}

bool storage_script::answer(std::size_t index, const quobit::async::async_result<bool>& result)
{
    return run(
        index, [](const storage_call& c) { return c.bool_callback; }, result);
}

bool storage_script::answer(std::size_t index,
                            const quobit::async::async_result<quobit::document_storage::content_type>& result)
{
    return run(
        index, [](const storage_call& c) { return c.content_callback; }, result);
}

bool storage_script::answer(std::size_t index,
                            const quobit::async::async_result<std::vector<quobit::document_storage_item>>& result)
{
    return run(
        index, [](const storage_call& c) { return c.list_callback; }, result);
}

bool storage_script::answer(std::size_t index, const quobit::async::async_result<quobit::document_storage_item>& result)
{
    return run(
        index, [](const storage_call& c) { return c.item_callback; }, result);
}

// The type of the failed result follows from which callback the call holds: bool for save,
// delete_document and update, content for load, a list for get_list. The result carries the error
// and no value.
bool storage_script::fail(std::size_t index, const std::wstring& error)
{
    const storage_call& call = calls_.at(index);
    if (call.bool_callback)
        return answer(index, quobit::async::async_result<bool>{error, std::nullopt});
    if (call.content_callback)
        return answer(index, quobit::async::async_result<quobit::document_storage::content_type>{error, std::nullopt});
    if (call.list_callback)
        return answer(index,
                      quobit::async::async_result<std::vector<quobit::document_storage_item>>{error, std::nullopt});
    // What remains is "create", answered with an item. A call recorded with an empty callback ends
    // here too, and gives false.
    return answer(index, quobit::async::async_result<quobit::document_storage_item>{error, std::nullopt});
}

scripted_document_storage::scripted_document_storage(storage_script& script, std::string name)
    : script_(script), name_(std::move(name))
{}

// Lets a test see which storages are gone, and in what order.
scripted_document_storage::~scripted_document_storage()
{
    script_.destroyed_.push_back(name_);
}

// Shared end of all the operations: adds the storage's name and appends the call, so calls of
// several storages on one script stand in the order they were made.
scripted_document_storage::handle_type scripted_document_storage::record(storage_call call)
{
    call.storage = name_;
    // Created before the call is moved away on the next line, since it needs the call's flag. The
    // unique_ptr frees it if appending throws.
    auto operation = std::make_unique<scripted_operation>(call.cancelled);
    script_.calls_.push_back(std::move(call));
    // This is the unique_ptr's release(), which gives up ownership without deleting; the handle
    // owns the operation from here on.
    return handle_type(operation.release());
}

scripted_document_storage::handle_type scripted_document_storage::save(const std::wstring& id, const std::wstring& name,
                                                                       const content_type& content,
                                                                       const callback_type<bool>& callback)
{
    storage_call call;
    call.operation = "save";
    call.id = id;
    call.name = name;
    // The content is copied, so the test sees it as it was at the time of the call, even if the
    // document changes before the answer.
    call.content = content;
    call.bool_callback = callback;
    return record(std::move(call));
}

scripted_document_storage::handle_type scripted_document_storage::delete_document(const std::wstring& id,
                                                                                  const callback_type<bool>& callback)
{
    storage_call call;
    call.operation = "delete_document";
    call.id = id;
    call.bool_callback = callback;
    return record(std::move(call));
}

scripted_document_storage::handle_type scripted_document_storage::load(const std::wstring& id,
                                                                       const callback_type<content_type>& callback)
{
    storage_call call;
    call.operation = "load";
    call.id = id;
    call.content_callback = callback;
    return record(std::move(call));
}

scripted_document_storage::handle_type scripted_document_storage::get_list(
    const callback_type<std::vector<quobit::document_storage_item>>& callback)
{
    storage_call call;
    call.operation = "get_list";
    call.list_callback = callback;
    return record(std::move(call));
}

scripted_document_storage::handle_type scripted_document_storage::create(
    std::wstring name, const content_type& content, const callback_type<quobit::document_storage_item>& callback)
{
    storage_call call;
    call.operation = "create";
    call.name = std::move(name);
    call.content = content;
    call.item_callback = callback;
    return record(std::move(call));
}

scripted_document_storage::handle_type scripted_document_storage::update(const quobit::document_storage_item& item,
                                                                         const callback_type<bool>& callback)
{
    storage_call call;
    call.operation = "update";
    // The id is also stored on its own, so a test can look it up in the same field as for save,
    // load and delete_document.
    call.id = item.id;
    call.item = item;
    call.bool_callback = callback;
    return record(std::move(call));
}

} // namespace support
