#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <string>

namespace quobit {

// An open document, whatever it holds and wherever it is stored: a display
// name, a modified state, an asynchronous save and four change signals.
// Capabilities beyond that come from facets, which derive from this class
// virtually, so that a document combining several facets has one set of
// signals; callers reach the facets with dynamic_cast.
//
// A save completion runs once, on the UI thread, never inside the call that
// started the save; an empty completion is not called. Its holder may release
// the returned handle at once: the save still completes.
class document {
public:
    using save_completion = std::function<void(const async::async_result<bool>&)>;
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    // The display name changed; carries the new name.
    boost::signals2::signal<void(const std::wstring&)> name_changed;
    // The modified state changed; carries the new state.
    boost::signals2::signal<void(bool)> modified_changed;
    // An automatic save is starting.
    boost::signals2::signal<void()> autosave_started;
    // That automatic save has completed; carries its error text, empty when it
    // succeeded, so that a failed automatic save can be reported.
    boost::signals2::signal<void(const std::wstring&)> autosave_finished;

    document(const document&) = delete;
    document& operator=(const document&) = delete;

    // The name shown in tabs, status messages and save prompts.
    virtual std::wstring get_name() const = 0;
    // Whether the document has changes that are not saved.
    virtual bool is_modified() const = 0;
    // Starts saving the document to the place it belongs to.
    virtual handle_type save(const save_completion& completion) = 0;
    virtual ~document();

protected:
    document() = default;
};

} // namespace quobit
