#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/documents/document.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>

namespace quobit {

// The document that stands among the open documents from the moment one is
// opened, while its subclass loads the real document in the background. Once
// the real document is installed it is owned here: its modified state is this
// document's, its four signals are forwarded and saves pass on to it.
//
// A load ends either with `loaded` or with `load_failed`, once. The error text
// of a failure stays readable through `get_load_error`, so that a view made
// after the failure still shows it.
class loadable_document : public virtual document {
public:
    // The real document has been installed; carries it.
    boost::signals2::signal<void(document*)> loaded;
    // Loading failed; carries the error text shown to the user.
    boost::signals2::signal<void(const std::wstring&)> load_failed;

    loadable_document(const std::wstring& name, async::event_queue& queue);
    // Deletes the real document, whose signals take the forwarding slots with them.
    ~loadable_document() override;

    // The real document's name once it is loaded (it changes with Save As
    // under another name, or a rename); the name given at construction until
    // then and after a failed load.
    std::wstring get_name() const override;
    // The real document's state; false while nothing is loaded.
    bool is_modified() const override;
    // Passed on to the real document. While nothing is loaded there is nothing
    // to write: the completion receives a success on a later turn.
    handle_type save(const save_completion& completion) override;

    // The real document; null while loading and after a failure.
    document* get_loaded_document() const { return loaded_document_.get(); }
    // The error text of a failed load; empty while loading and once loaded.
    const std::wstring& get_load_error() const { return load_error_; }

protected:
    // Installs the real document, replacing (and then deleting) one installed
    // before. Emits `modified_changed` with true when it has changes, then
    // `name_changed` with its name, then `loaded`.
    void set_loaded_document(std::unique_ptr<document>&& loaded_document);
    // Keeps the error text and emits `load_failed` with it.
    void fail_load(const std::wstring& error);

private:
    async::event_queue& queue_;
    const std::wstring name_;
    std::wstring load_error_;
    std::unique_ptr<document> loaded_document_;
    boost::signals2::scoped_connection autosave_started_connection_;
    boost::signals2::scoped_connection autosave_finished_connection_;
    boost::signals2::scoped_connection modified_changed_connection_;
    boost::signals2::scoped_connection name_changed_connection_;
};

} // namespace quobit
