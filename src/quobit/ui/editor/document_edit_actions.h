#pragma once

#include "tmvc/qt/basic_qt_clipboard.h"

#include <boost/signals2/connection.hpp>

#include <QMetaObject>

#include <vector>

class QAction;

namespace quobit {
class document;
class document_manager;
namespace text {
class text_document;
}
} // namespace quobit

namespace quobit::ui {

// Undo, Redo, Cut, Copy, Paste, Delete and Select All on the text of the
// selected loaded AI text document, working on its model (edit controller,
// undo history, selection), never on an editor widget. Each command is
// enabled exactly when it can do something; with no loaded AI text document
// selected all are off, and so while its editor takes no input. At a tab
// whose document still loads all are on: a command chosen there waits in
// the tab's queue with the keys typed there and acts on its text once it is
// there, whichever tab is selected by then.
class document_edit_actions {
public:
    // The manager must outlive this object.
    explicit document_edit_actions(quobit::document_manager& document_manager);
    ~document_edit_actions();

    document_edit_actions(const document_edit_actions&) = delete;
    document_edit_actions& operator=(const document_edit_actions&) = delete;

    // The nine entries in menu order, the two separators included.
    const std::vector<QAction*>& get_actions() const { return actions_; }

    QAction* undo_action() const { return undo_; }
    QAction* redo_action() const { return redo_; }
    QAction* cut_action() const { return cut_; }
    QAction* copy_action() const { return copy_; }
    QAction* paste_action() const { return paste_; }
    QAction* delete_action() const { return delete_; }
    QAction* select_all_action() const { return select_all_; }

private:
    QAction* add_action(const char* text, const char* icon, void (document_edit_actions::*run)());
    void add_separator();
    // The document a command acts on: the selected one, or the one whose
    // kept commands are given on now.
    quobit::document* target_document() const;
    quobit::text::text_document* current() const;
    // The selected document's text is still loading.
    bool selected_is_loading() const;
    void on_loaded_document_changed(quobit::document* document);
    // Reading another program's clipboard may wait on it: it is read when it
    // changes, never on the selection changes of every key press.
    void on_clipboard_changed();
    void update_enabled();

    void run_undo();
    void run_redo();
    void run_cut();
    void run_copy();
    void run_paste();
    void run_delete();
    void run_select_all();

    quobit::document_manager* document_manager_;
    tmvc::qt::basic_qt_clipboard<char16_t> clipboard_;
    std::vector<QAction*> actions_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* select_all_ = nullptr;
    QMetaObject::Connection clipboard_connection_;
    bool clipboard_has_text_ = false;
    boost::signals2::scoped_connection document_connection_;
    boost::signals2::scoped_connection undo_connection_;
    boost::signals2::scoped_connection redo_connection_;
    boost::signals2::scoped_connection selection_connection_;
    boost::signals2::scoped_connection input_connection_;
    boost::signals2::scoped_connection load_failed_connection_;
};

} // namespace quobit::ui
