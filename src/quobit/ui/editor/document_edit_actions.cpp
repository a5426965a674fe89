#include "quobit/ui/editor/document_edit_actions.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/session/document_manager.h"
#include "quobit/session/loadable_document.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/editor/loadable_document_widget.h"
#include "quobit/ui/widgets/image_icon.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <string>

namespace quobit::ui {

document_edit_actions::document_edit_actions(quobit::document_manager& document_manager)
    : document_manager_(&document_manager)
{
    undo_ = add_action("Undo", "undo", &document_edit_actions::run_undo);
    redo_ = add_action("Redo", "redo", &document_edit_actions::run_redo);
    add_separator();
    cut_ = add_action("Cut", "cut", &document_edit_actions::run_cut);
    copy_ = add_action("Copy", "copy", &document_edit_actions::run_copy);
    paste_ = add_action("Paste", "paste", &document_edit_actions::run_paste);
    delete_ = add_action("Delete", "delete", &document_edit_actions::run_delete);
    add_separator();
    select_all_ = add_action("Select All", "select-all", &document_edit_actions::run_select_all);

    document_connection_ = document_manager_->selected_loaded_document_changed.connect(
        [this](quobit::document* document) { on_loaded_document_changed(document); });
    clipboard_connection_ =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [this] { on_clipboard_changed(); });
    clipboard_has_text_ = !QGuiApplication::clipboard()->text(QClipboard::Clipboard).isEmpty();
    on_loaded_document_changed(document_manager_->get_selected_loaded_document());
}

document_edit_actions::~document_edit_actions()
{
    QObject::disconnect(clipboard_connection_);
    document_connection_.disconnect();
    undo_connection_.disconnect();
    redo_connection_.disconnect();
    selection_connection_.disconnect();
    input_connection_.disconnect();
    load_failed_connection_.disconnect();
    for (QAction* action : actions_)
        delete action;
}

QAction* document_edit_actions::add_action(const char* text, const char* icon, void (document_edit_actions::*run)())
{
    auto* action = new QAction(image_icon(QString::fromLatin1(icon)), QCoreApplication::translate("", text));
    QObject::connect(action, &QAction::triggered, [this, run, action] {
        // Chosen while the document's page keeps the keys typed for its
        // editor (its text loads), the command waits behind them.
        const auto command = [this, run] { (this->*run)(); };
        quobit::document* document = target_document();
        if (!document || !loadable_document_widget::keep_command(*document, *action, command))
            command();
    });
    actions_.push_back(action);
    return action;
}

void document_edit_actions::add_separator()
{
    auto* separator = new QAction;
    separator->setSeparator(true);
    actions_.push_back(separator);
}

quobit::document* document_edit_actions::target_document() const
{
    // A command kept at a loading tab acts on that tab's text, whichever tab
    // is selected when it is given on.
    if (quobit::document* kept_for = loadable_document_widget::kept_inputs_document())
        return kept_for;
    return document_manager_->get_selected_document();
}

quobit::text::text_document* document_edit_actions::current() const
{
    quobit::document* target = target_document();
    if (const auto* loadable = dynamic_cast<const quobit::loadable_document*>(target))
        target = loadable->get_loaded_document();
    auto* document = dynamic_cast<quobit::ai_text_document*>(target);
    // While its editor takes no input (it fills in a large text) a command
    // would act on a selection that the user does not see, as no key would:
    // all wait with the editor.
    if (!document || !document->get_text_document().takes_input())
        return nullptr;
    return &document->get_text_document();
}

void document_edit_actions::on_loaded_document_changed(quobit::document* document)
{
    undo_connection_.disconnect();
    redo_connection_.disconnect();
    selection_connection_.disconnect();
    input_connection_.disconnect();
    load_failed_connection_.disconnect();
    if (auto* loadable = dynamic_cast<quobit::loadable_document*>(document_manager_->get_selected_document()))
        load_failed_connection_ = loadable->load_failed.connect([this](const std::wstring&) { update_enabled(); });
    if (auto* ai_document = dynamic_cast<quobit::ai_text_document*>(document)) {
        quobit::text::text_document& text = ai_document->get_text_document();
        undo_connection_ = text.history.can_undo_changed.connect([this] { update_enabled(); });
        redo_connection_ = text.history.can_redo_changed.connect([this] { update_enabled(); });
        selection_connection_ = text.selection.changed.connect([this] { update_enabled(); });
        input_connection_ = text.takes_input_changed.connect([this](bool) { update_enabled(); });
    }
    update_enabled();
}

void document_edit_actions::on_clipboard_changed()
{
    clipboard_has_text_ = !QGuiApplication::clipboard()->text(QClipboard::Clipboard).isEmpty();
    update_enabled();
}

bool document_edit_actions::selected_is_loading() const
{
    const auto* loadable = dynamic_cast<const quobit::loadable_document*>(document_manager_->get_selected_document());
    return loadable && !loadable->get_loaded_document() && loadable->get_load_error().empty();
}

void document_edit_actions::update_enabled()
{
    // At a tab whose text loads every command is offered: it is kept with
    // the keys typed there and acts on the text once it is there (a command
    // with nothing to act on then does nothing, as a key would).
    if (selected_is_loading()) {
        for (QAction* action : {undo_, redo_, cut_, copy_, paste_, delete_, select_all_})
            action->setEnabled(true);
        return;
    }
    quobit::text::text_document* text = current();
    const bool has_selection = text && text->has_selection();
    undo_->setEnabled(text && text->history.can_undo());
    redo_->setEnabled(text && text->history.can_redo());
    cut_->setEnabled(has_selection);
    copy_->setEnabled(has_selection);
    delete_->setEnabled(has_selection);
    paste_->setEnabled(text && clipboard_has_text_);
    select_all_->setEnabled(text != nullptr);
}

void document_edit_actions::run_undo()
{
    if (auto* text = current())
        text->controller.undo();
}

void document_edit_actions::run_redo()
{
    if (auto* text = current())
        text->controller.redo();
}

// Through the controller, as the keys do: a selection of many megabytes is
// then written into the clipboard by threads, and a paste reads the
// clipboard's text where it is.
void document_edit_actions::run_cut()
{
    if (auto* text = current())
        text->controller.cut(clipboard_);
}

void document_edit_actions::run_copy()
{
    if (auto* text = current())
        text->controller.copy(clipboard_);
}

void document_edit_actions::run_paste()
{
    if (auto* text = current())
        text->controller.paste(clipboard_);
}

void document_edit_actions::run_delete()
{
    if (auto* text = current())
        text->controller.delete_forward();
}

void document_edit_actions::run_select_all()
{
    if (auto* text = current())
        text->controller.select_all();
}

} // namespace quobit::ui
