#pragma once

#include "quobit/documents/document_storage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace support {

// One call that a scripted storage received; the test answers it later.
struct storage_call {
    std::string storage; // the name the storage was given
    std::string operation; // "save", "delete_document", "load", "get_list", "create" or "update"
    std::wstring id; // save, delete_document, load; the item's id for update
    std::wstring name; // save, create
    quobit::document_storage::content_type content; // save, create
    quobit::document_storage_item item; // update

    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    bool answered = false;
    quobit::document_storage::callback_type<bool> bool_callback;
    quobit::document_storage::callback_type<quobit::document_storage::content_type> content_callback;
    quobit::document_storage::callback_type<std::vector<quobit::document_storage_item>> list_callback;
    quobit::document_storage::callback_type<quobit::document_storage_item> item_callback;
};

// What the scripted storages of a test received, and the answers the test
// gives. Owned by the test, so it outlives the storages (and a list that owns
// them): calls can still be answered after a storage is gone.
class storage_script {
public:
    const std::vector<storage_call>& calls() const { return calls_; }
    const storage_call& call(std::size_t index) const { return calls_.at(index); }
    // Names of the destroyed storages, in destruction order.
    const std::vector<std::string>& destroyed() const { return destroyed_; }

    // Runs the completion of call `index` now with the result, unless its
    // handle cancelled it first; a call is answered at most once. Returns
    // whether the completion ran.
    bool answer(std::size_t index, const quobit::async::async_result<bool>& result);
    bool answer(std::size_t index, const quobit::async::async_result<quobit::document_storage::content_type>& result);
    bool answer(std::size_t index,
                const quobit::async::async_result<std::vector<quobit::document_storage_item>>& result);
    bool answer(std::size_t index, const quobit::async::async_result<quobit::document_storage_item>& result);
    // Answers with the error text and no value, whatever the call's kind.
    bool fail(std::size_t index, const std::wstring& error);

private:
    friend class scripted_document_storage;

    template <class T, class C>
    bool run(std::size_t index, const C& callback_of, const quobit::async::async_result<T>& result);

    std::vector<storage_call> calls_;
    std::vector<std::string> destroyed_;
};

// A document storage whose calls are recorded in a script and completed only
// when the test answers them, never inside the call.
class scripted_document_storage : public quobit::document_storage {
public:
    scripted_document_storage(storage_script& script, std::string name);
    ~scripted_document_storage() override;

    handle_type save(const std::wstring& id, const std::wstring& name, const content_type& content,
                     const callback_type<bool>& callback) override;
    handle_type delete_document(const std::wstring& id, const callback_type<bool>& callback) override;
    handle_type load(const std::wstring& id, const callback_type<content_type>& callback) override;
    handle_type get_list(const callback_type<std::vector<quobit::document_storage_item>>& callback) override;
    handle_type create(std::wstring name, const content_type& content,
                       const callback_type<quobit::document_storage_item>& callback) override;
    handle_type update(const quobit::document_storage_item& item, const callback_type<bool>& callback) override;

private:
    handle_type record(storage_call call);

    storage_script& script_;
    std::string name_;
};

} // namespace support
