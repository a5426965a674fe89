/*
 * Turns the list of text actions into QActions for menus and toolbars, and opens the dialogs that
 * change that list. A change of the list rebuilds all the QActions, while a change of the selected
 * document, its selection or its input state only recomputes has_selection_ and the look of the
 * toolbar entries. Triggering an action runs its prompt on the selected document, provided text is
 * selected. Menus and dialogs look a text action up again by id, because a rebuild or a list
 * change can invalidate pointers held meanwhile.
 */
#include "quobit/ui/text_actions/text_actions_actions.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/session/document_manager.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/text_actions/actions_edit_dialog.h"
#include "quobit/ui/text_actions/delete_action_dialog.h"
#include "quobit/ui/text_actions/edit_action_dialog.h"
#include "quobit/ui/text_actions/new_action_dialog.h"
#include "quobit/ui/text_actions/start_text_action.h"
#include "quobit/ui/text_actions/text_action_menu_widget.h"
#include "quobit/ui/text_actions/text_document_context_menu.h"
#include "quobit/ui/text_actions/update_action_dialog.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/steady_toolbar_buttons.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>

namespace quobit::ui {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("quobit::ui::text_actions_actions", text);
}

// Stored shortcuts are in portable form, so "Ctrl+G" is parsed the same way whatever the interface
// language.
QKeySequence key_sequence(const std::wstring& shortcut)
{
    return QKeySequence::fromString(utf::to_qstring(shortcut), QKeySequence::PortableText);
}

} // namespace

text_actions_actions::text_actions_actions(quobit::document_manager& manager, quobit::text_action_list& list)
    : document_manager_(&manager), action_list_(&list)
{
    list_connection_ = list.changed.connect([this] { rebuild_actions(); });
    document_connection_ = manager.selected_loaded_document_changed.connect(
        [this](quobit::document* doc) { on_loaded_document_changed(doc); });
    // The connections report later changes only, so the current list and document are taken in by
    // direct calls.
    rebuild_actions();
    on_loaded_document_changed(manager.get_selected_loaded_document());
}

text_actions_actions::~text_actions_actions()
{
    // The signals are cut first, so nothing raised while the dialogs close can rebuild actions in
    // an object that is being destroyed.
    selection_connection_.disconnect();
    input_connection_.disconnect();
    document_connection_.disconnect();
    list_connection_.disconnect();
    // A dialog still open refers to the list, which goes with this object.
    dialogs_.close_all();
    delete_actions();
}

// Drops the borrowed pointers before deleting the actions. actions_ owns them all; the other
// members cleared here refer to the same objects.
void text_actions_actions::delete_actions()
{
    toolbar_actions_.clear();
    entries_.clear();
    // An empty value equals neither true nor false, so the next update_action_states cannot return
    // early and the new entries get their icons and tooltips.
    shown_selection_.reset();
    new_action_ = nullptr;
    edit_actions_action_ = nullptr;
    // Deleting a QAction takes it out of every menu and toolbar that shows it.
    for (QAction* action : std::exchange(actions_, {}))
        delete action;
}

// Replaces every QAction, even for a small change in the list, so pointers taken before this call
// are invalid after it. actions_changed is raised last, when the new set can be fetched.
void text_actions_actions::rebuild_actions()
{
    delete_actions();
    for (const auto& text_action : action_list_->get_actions()) {
        // A copy for the slot below, which must not depend on the text action staying alive.
        const std::wstring prompt = text_action->get_prompt();
        const auto& icon_record = text_action->get_icon();
        // An action without an icon never goes to the toolbar.
        const bool in_toolbar = icon_record.has_value() && text_action->get_display_in_toolbar();
        QIcon icon;
        QIcon disabled_icon;
        if (icon_record) {
            icon = text_action_icon(*icon_record);
            // The greyed look is rendered once here and kept as an ordinary icon, because the
            // action stays enabled and Qt would not grey it.
            disabled_icon = QIcon(icon.pixmap(QSize(24, 24), QIcon::Disabled, QIcon::Off));
        }
        auto* action = new QAction(icon, utf::to_qstring(text_action->get_name()));
        actions_.push_back(action);
        if (!text_action->get_shortcut().empty()) {
            action->setShortcut(key_sequence(text_action->get_shortcut()));
            // The keys work only while the focus is in a widget that holds the action or in one of
            // its children.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        QObject::connect(action, &QAction::triggered, [this, prompt] { run(prompt); });
        // show_action_context_menu reads this id back to find the text action.
        action->setData(text_action->get_id());
        // entries_ holds only the actions whose look follows the selection; one that is not for
        // the toolbar keeps the icon it was created with.
        if (in_toolbar) {
            toolbar_actions_.push_back(action);
            entries_.push_back({action, icon, disabled_icon});
        }
    }

    // The separator and the two commands are added even when the list is empty. They stay out of
    // entries_, since they work without a selection.
    auto* separator = new QAction;
    separator->setSeparator(true);
    actions_.push_back(separator);
    toolbar_actions_.push_back(separator);

    new_action_ = new QAction(image_icon("action-add"), tr("New Action…"));
    QObject::connect(new_action_, &QAction::triggered, [this] { open_new_action_dialog(); });
    actions_.push_back(new_action_);
    toolbar_actions_.push_back(new_action_);

    edit_actions_action_ = new QAction(image_icon("actions"), tr("Edit Actions…"));
    QObject::connect(edit_actions_action_, &QAction::triggered, [this] { open_actions_edit_dialog(); });
    actions_.push_back(edit_actions_action_);
    toolbar_actions_.push_back(edit_actions_action_);

    update_action_states();
    actions_changed();
}

void text_actions_actions::on_loaded_document_changed(quobit::document* doc)
{
    // The previous document is disconnected first: a null document or one of another kind connects
    // nothing below, and would otherwise leave the old signals in place.
    selection_connection_.disconnect();
    input_connection_.disconnect();
    if (auto* text_doc = dynamic_cast<quobit::ai_text_document*>(doc)) {
        quobit::text::text_document& text = text_doc->get_text_document();
        selection_connection_ = text.selection.changed.connect([this] { update_action_states(); });
        input_connection_ = text.takes_input_changed.connect([this](bool) { update_action_states(); });
    }
    update_action_states();
}

void text_actions_actions::update_action_states()
{
    // Asks the manager for the document instead of taking it as an argument, so the list,
    // document, selection and input signals can all end here.
    auto* text_doc = dynamic_cast<quobit::ai_text_document*>(document_manager_->get_selected_loaded_document());
    // While the editor takes no input a text action would run on a
    // selection the user does not see, as no key would: it waits with the
    // Edit commands.
    has_selection_ =
        text_doc && text_doc->get_text_document().takes_input() && text_doc->get_text_document().has_selection();
    // A new icon is a change of the action, which lays out and repaints every
    // toolbar that shows it; the selection changes with every typed character,
    // the look only when a selection starts or ends.
    if (shown_selection_ == has_selection_)
        return;
    shown_selection_ = has_selection_;
    // Never disabled: a disabled toolbar button would not show why it does nothing.
    for (const action_entry& entry : entries_) {
        entry.action->setToolTip(has_selection_ ? entry.action->text() : tr("Select text to run this action"));
        entry.action->setIcon(has_selection_ ? entry.icon : entry.disabled_icon);
    }
}

void text_actions_actions::run(const std::wstring& prompt)
{
    // The toolbar entries stay enabled, so a click or a shortcut can arrive without a selection;
    // this test is what stops it.
    if (!has_selection_)
        return;
    // Looked up when triggered rather than captured, because the same QAction serves whichever
    // document is selected at that moment.
    auto* text_doc = dynamic_cast<quobit::ai_text_document*>(document_manager_->get_selected_loaded_document());
    if (text_doc)
        start_text_action(*text_doc, prompt, QApplication::activeWindow());
}

// Searches the current list by id. Null means the action is no longer there, and the callers then
// do nothing.
quobit::text_action* text_actions_actions::find_action(int id) const
{
    const auto& actions = action_list_->get_actions();
    const auto found =
        std::find_if(actions.begin(), actions.end(), [id](const auto& action) { return action->get_id() == id; });
    return found != actions.end() ? found->get() : nullptr;
}

void text_actions_actions::add_actions(QMenu* menu, bool rich, quobit::ai_document* document)
{
    // The rows with edit and delete commands need a text_document_context_menu; any other menu
    // gets the shared actions even when rich is set.
    auto* context_menu = rich ? qobject_cast<text_document_context_menu*>(menu) : nullptr;
    if (!context_menu) {
        // The menu does not take ownership of these: they remain in actions_ and leave the menu at
        // the next rebuild.
        for (QAction* action : actions_)
            menu->addAction(action);
        return;
    }

    for (const auto& text_action : action_list_->get_actions()) {
        // Owned by the menu, unlike the shared actions, so a rebuild while the menu is open does
        // not delete the row under the user's pointer.
        auto* widget_action = new QWidgetAction(menu);
        if (text_action->get_icon())
            widget_action->setIcon(text_action_icon(*text_action->get_icon()));
        widget_action->setText(utf::to_qstring(text_action->get_name()));
        if (!text_action->get_shortcut().empty())
            widget_action->setShortcut(key_sequence(text_action->get_shortcut()));
        // Taken once when the menu is filled; the row does not follow later selection changes.
        widget_action->setEnabled(has_selection_);
        auto* widget = new text_action_menu_widget(widget_action, context_menu, nullptr);
        widget_action->setDefaultWidget(widget);
        menu->addAction(widget_action);

        // By id: the list may change while the menu is open, and with it every
        // action's address.
        const int id = text_action->get_id();
        const std::wstring prompt = text_action->get_prompt();
        // Turns null when the menu is deleted, so each slot can test it before closing the menu.
        QPointer<QMenu> guarded(menu);
        widget->triggered.connect([guarded, document, prompt] {
            // The parent is read before close(), which deletes a menu that is set to delete itself
            // on closing.
            QWidget* parent = guarded ? guarded->parentWidget() : nullptr;
            if (guarded)
                guarded->close();
            if (document)
                start_text_action(*document, prompt, parent);
        });
        widget->edit_requested.connect([this, guarded, id] {
            if (guarded)
                guarded->close();
            open_edit_action_dialog(id);
        });
        widget->delete_requested.connect([this, guarded, id] {
            if (guarded)
                guarded->close();
            open_delete_action_dialog(id);
        });
    }

    menu->addSeparator();
    auto* new_entry = new QAction(image_icon("action-add"), tr("New Action…"), menu);
    // With the menu as context the connection ends when the menu is destroyed, so the plain
    // pointer is valid whenever the slot runs.
    QObject::connect(new_entry, &QAction::triggered, menu, [this, menu] {
        menu->close();
        open_new_action_dialog();
    });
    menu->addAction(new_entry);
    auto* edit_entry = new QAction(image_icon("actions"), tr("Edit Actions…"), menu);
    QObject::connect(edit_entry, &QAction::triggered, menu, [this, menu] {
        menu->close();
        open_actions_edit_dialog();
    });
    menu->addAction(edit_entry);
}

void text_actions_actions::add_to_toolbar(QToolBar* toolbar)
{
    // Their look follows the selection, which comes and goes within an edit;
    // that must not lay the window out again.
    steady_toolbar_buttons::add(*toolbar, toolbar_actions_);
}

void text_actions_actions::show_action_context_menu(QAction* action, QPoint global_pos)
{
    // The pointer is only compared until a match shows that it is a current entry. The separator
    // and the two commands are not in entries_ and so get no menu.
    const bool in_toolbar = action && std::any_of(entries_.begin(), entries_.end(), [action](const action_entry& e) {
                                return e.action == action;
                            });
    if (!in_toolbar)
        return;
    const int id = action->data().toInt();
    if (!find_action(id))
        return;

    QMenu menu;
    QAction* edit_entry = menu.addAction(image_icon("edit-16"), tr("Edit Action…"));
    QAction* delete_entry = menu.addAction(image_icon("delete-trash"), tr("Delete Action"));
    QAction* hide_entry = menu.addAction(image_icon("hide-16"), tr("Hide Action"));
    // The list may be rebuilt while the menu is open: the slots look the action
    // up again, and `action` is not touched after this point.
    QObject::connect(edit_entry, &QAction::triggered, [this, id] { open_edit_action_dialog(id); });
    QObject::connect(delete_entry, &QAction::triggered, [this, id] { open_delete_action_dialog(id); });
    QObject::connect(hide_entry, &QAction::triggered, [this, id] { hide_action(id); });
    // Blocks until the menu closes, so the local menu outlives its use.
    menu.exec(global_pos);
}

// Each dialog opened by this class passes through here, which lets the destructor close those
// still open.
void text_actions_actions::open(std::unique_ptr<dialog> opened)
{
    dialogs_.open(std::move(opened));
}

void text_actions_actions::open_new_action_dialog()
{
    open(std::make_unique<new_action_dialog>(*action_list_, QApplication::activeWindow()));
}

void text_actions_actions::open_actions_edit_dialog()
{
    open(std::make_unique<actions_edit_dialog>(*action_list_, QApplication::activeWindow()));
}

// The id may be out of date by the time a menu entry fires; then no dialog opens.
void text_actions_actions::open_edit_action_dialog(int id)
{
    if (quobit::text_action* action = find_action(id))
        open(std::make_unique<edit_action_dialog>(*action_list_, action, QApplication::activeWindow()));
}

void text_actions_actions::open_delete_action_dialog(int id)
{
    if (quobit::text_action* action = find_action(id))
        open(std::make_unique<delete_action_dialog>(*action_list_, action, QApplication::activeWindow()));
}

// Hiding is an update that copies the other fields and clears only the toolbar flag, so the action
// stays in the menus with its prompt and shortcut.
void text_actions_actions::hide_action(int id)
{
    quobit::text_action* action = find_action(id);
    if (!action)
        return;
    quobit::text_action_info info{action->get_name(), action->get_prompt(), action->get_icon(), action->get_shortcut(),
                                  false};
    open(std::make_unique<update_action_dialog>(*action_list_, action, std::move(info), QApplication::activeWindow()));
}

} // namespace quobit::ui
