#pragma once

#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_info.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/ui/widgets/open_dialogs.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <QIcon>
#include <QPoint>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolBar;

namespace quobit {
class ai_document;
class document;
class document_manager;
} // namespace quobit

namespace quobit::ui {

class dialog;

// The signed-in user's text actions as commands: one QAction per saved action
// (in list order), then a separator, "New Action…" and "Edit Actions…". They
// go into menus as they are, into toolbars as the subset of actions with an
// icon and the toolbar flag, and into the text editor's context menu in a rich
// form with edit and delete buttons per action.
//
// Every change of the action list deletes and remakes all QActions and then
// emits `actions_changed`: whoever placed them places them again, and nothing
// may keep one across that signal. A text action runs on the selection of the
// selected document; without a selection, or while the document's editor takes
// no input (as the Edit commands wait then), its toolbar entry looks disabled
// and says why, but stays enabled, and running it does nothing.
//
// The dialogs opened from here are parented to the active window and released
// once they have finished; those still open when this object goes are
// destroyed with it.
class text_actions_actions {
public:
    // Emitted at the end of every rebuild.
    boost::signals2::signal<void()> actions_changed;

    // The manager and the list must outlive this object.
    text_actions_actions(quobit::document_manager& manager, quobit::text_action_list& list);
    ~text_actions_actions();

    text_actions_actions(const text_actions_actions&) = delete;
    text_actions_actions& operator=(const text_actions_actions&) = delete;

    // Follows the selection of `doc`, and whether its editor takes input,
    // when it is an AI text document.
    void on_loaded_document_changed(quobit::document* doc);

    // With `rich` false adds the command QActions (`document` is ignored);
    // with `rich` true adds entries of the menu's own, which must be a
    // text_document_context_menu, that run on `document`, through the agent
    // it has when an entry is chosen. The document must outlive the menu.
    void add_actions(QMenu* menu, bool rich, quobit::ai_document* document);
    void add_to_toolbar(QToolBar* toolbar);
    // The context menu of a toolbar entry: edit, delete or hide the action.
    // Other entries get none.
    void show_action_context_menu(QAction* action, QPoint global_pos);

    const std::vector<QAction*>& get_actions() const { return actions_; }
    const std::vector<QAction*>& get_toolbar_actions() const { return toolbar_actions_; }
    QAction* get_new_action() const { return new_action_; }
    QAction* get_edit_actions_action() const { return edit_actions_action_; }
    // Whether a text action runs now: the selected document has a selection
    // and its editor takes input.
    bool has_selection() const { return has_selection_; }
    quobit::text_action_list& get_action_list() const { return *action_list_; }

private:
    struct action_entry {
        QAction* action;
        QIcon icon;
        QIcon disabled_icon;
    };

    void rebuild_actions();
    void delete_actions();
    void update_action_states();
    void run(const std::wstring& prompt);
    quobit::text_action* find_action(int id) const;

    void open_new_action_dialog();
    void open_actions_edit_dialog();
    void open_edit_action_dialog(int id);
    void open_delete_action_dialog(int id);
    void hide_action(int id);
    // Shows `opened` and releases it once it has finished.
    void open(std::unique_ptr<dialog> opened);

    quobit::document_manager* document_manager_;
    quobit::text_action_list* action_list_;
    std::vector<QAction*> actions_;
    std::vector<QAction*> toolbar_actions_;
    std::vector<action_entry> entries_;
    bool has_selection_ = false;
    // What the toolbar entries show now; none until they show anything.
    std::optional<bool> shown_selection_;
    QAction* new_action_ = nullptr;
    QAction* edit_actions_action_ = nullptr;
    open_dialogs dialogs_;
    boost::signals2::scoped_connection list_connection_;
    boost::signals2::scoped_connection document_connection_;
    boost::signals2::scoped_connection selection_connection_;
    boost::signals2::scoped_connection input_connection_;
};

} // namespace quobit::ui
