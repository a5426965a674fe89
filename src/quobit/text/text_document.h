#pragma once

#include "quobit/text/text_popup.h"
#include "tmvc/basic_simple_text_model.h"
#include "tmvc/simple_single_selection_model.h"
#include "tmvc/single_edit_controller.h"
#include "tmvc/undo_history.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <list>
#include <memory>
#include <string>

namespace quobit::text {

// The editable text of one document: model, selection, undo history and edit
// controller, and the popups laid over ranges of the text, kept in step with
// every edit whoever makes it.
//
// The members are built in declaration order, so the model's listeners run in
// this order: the selection (late signals only), the controller, then the
// document's popups. Destruction runs in reverse.
class text_document {
public:
    // The text is held as UTF-16 code units of two bytes on every platform (a
    // large file's text costs twice its size, not four times); the document's
    // own wide-string calls copy from and to it.
    using model_type = tmvc::basic_simple_text_model<char16_t>;
    using selection_model_type = tmvc::simple_single_selection_model<model_type>;
    using history_type = tmvc::basic_undo_history<model_type::char_type>;
    using controller_type = tmvc::single_edit_controller<model_type>;
    using popup_list = std::list<std::unique_ptr<text_popup>>;

    // A popup was added.
    boost::signals2::signal<void(text_popup*)> popup_added;
    // A popup left the document; it is still alive during the emission.
    boost::signals2::signal<void(text_popup*)> popup_removed;
    // An edit moved a popup (emitted for every popup at or after the edit,
    // but for an empty one that an insertion at its place leaves there).
    boost::signals2::signal<void(text_popup*)> popup_changed;
    // A text action failed, with its error text.
    boost::signals2::signal<void(const std::wstring&)> action_failed;
    // The modified state changed; the argument is the new state.
    boost::signals2::signal<void(bool)> modified_changed;
    // Whether the document's editor takes the user's input changed; the
    // argument is the new state.
    boost::signals2::signal<void(bool)> takes_input_changed;

    model_type model;
    selection_model_type selection;
    history_type history;
    controller_type controller;

    text_document();
    ~text_document();
    text_document(const text_document&) = delete;
    text_document& operator=(const text_document&) = delete;

    // The whole text, lines joined by '\n', no line break after the last line.
    std::wstring get_text() const;
    // The text of a range (clamped to the text), line breaks as '\n'.
    std::wstring get_text(const tmvc::range& range) const;

    // Replaces the whole text without an undo step (a document's content has
    // been loaded): removes every popup, drops the undo and redo steps (they
    // belong to the old text), puts the selection at the start. A saved
    // document stays unmodified; a modified one stays modified.
    void set_text(const std::wstring& text);
    // The same with the text already split into the model's lines (none
    // holding a line break, at least one), which become the model's lines
    // without being copied.
    void set_text(model_type::line_storage&& lines);

    bool is_modified() const;
    // With false the current text becomes the saved state; true does nothing.
    void set_modified(bool modified);

    // False while the document's editor takes none of the user's input (it
    // fills in a large text after a large edit, or after the load): the
    // edit commands offered beside it wait with it. True without an editor.
    bool takes_input() const { return takes_input_; }
    // Called by the editor; emits `takes_input_changed` on a change.
    void set_takes_input(bool takes);

    bool has_selection() const;
    // The selected range; the empty range at the caret when nothing is selected.
    tmvc::range get_selection() const;

    // Takes the popup (its range clamped to the text) and emits popup_added.
    void add_popup(std::unique_ptr<text_popup> popup);
    // Takes the popup out, emits popup_removed while it is alive and hands it
    // over; nullptr when the document does not hold it.
    std::unique_ptr<text_popup> remove_popup(const text_popup* popup);

    // Owned popups in the order they were added.
    const popup_list& popups() const { return popups_; }

private:
    void popups_after_insert(const tmvc::range& inserted);
    void popups_after_erase(const tmvc::range& erased);
    void popups_after_replace(const tmvc::range& replaced);
    void remove_and_destroy(const text_popup* popup);

    popup_list popups_;
    bool takes_input_ = true;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    boost::signals2::scoped_connection saved_state_connection_;
};

} // namespace quobit::text
