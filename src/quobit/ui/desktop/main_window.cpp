#include "quobit/ui/desktop/main_window.h"

#include "quobit/documents/file_document.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/acc/account_dialog.h"
#include "quobit/ui/app/about_dialog.h"
#include "quobit/ui/chat/selected_chat_dock_widget.h"
#include "quobit/ui/cloud_documents/cloud_documents_dock_widget.h"
#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/desktop_settings_dialog.h"
#include "quobit/ui/editor/document_edit_actions.h"
#include "quobit/ui/editor/loadable_document_widget.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/main_status_bar.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/progress_dialog.h"
#include "quobit/ui/widgets/shortened_text.h"
#include "quobit/ui/widgets/steady_toolbar_buttons.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <vector>

namespace quobit::ui::desktop {

namespace {

const char* const geometry_key = "ui/main_window/geometry";
const char* const state_key = "ui/main_window/state";
const char* const recent_files_key = "files/recent";

} // namespace

main_window::main_window(desktop_application& application) : docks_main_window(nullptr), application_(application)
{
    application_.set_main_window(this);
    setObjectName(QStringLiteral("ui/main_window"));
    // The document selected before the window was made (the first untitled
    // one) names it as every later one does, also once it is saved under a name.
    follow_selected_name();
    update_title();

    multi_document_manager& manager = *application_.get_multi_document_manager();
    document_list_ = new document_list_widget(
        manager, [this](document* doc) { return application_.create_document_widget(*doc); }, this);
    setCentralWidget(document_list_);
    selected_connection_ = manager.after_document_selected.connect([this] {
        follow_selected_name();
        update_title();
        update_save_as_enabled();
    });
    // The modified state changes with every edit and undo; of the title only
    // its mark follows it.
    modified_connection_ = manager.selected_document_modified_changed.connect(
        [this, &manager](bool) { setWindowModified(manager.is_selected_document_modified()); });

    chat_dock_ = new selected_chat_dock_widget(*application_.get_selected_ai_chat(), this);
    addDockWidget(Qt::RightDockWidgetArea, chat_dock_);
    register_dock(chat_dock_);
    documents_dock_ = new cloud_documents_dock_widget(manager, *application_.get_cloud_document_list_model(), this);
    addDockWidget(Qt::LeftDockWidgetArea, documents_dock_);
    register_dock(documents_dock_);

    resize(1000, 600);
    center_on_screen();

    create_edit_toolbar();
    create_text_actions_toolbar();
    create_main_menu();
    setStatusBar(new main_status_bar(manager, this));

    text_actions_connection_ = application_.get_text_actions_actions()->actions_changed.connect([this] {
        update_text_actions_menu();
        update_text_actions_toolbar();
    });
    progress_started_connection_ =
        manager.progress_started.connect([this](const std::wstring& text) { show_saving_dialog(text); });
    progress_finished_connection_ = manager.progress_finished.connect([this] { hide_saving_dialog(); });
    recent_files_connection_ = manager.recent_files_changed.connect([this] {
        update_recent_files_menu();
        save_recent_files();
    });
    restore_recent_files();

    QSettings& settings = application_.get_qsettings();
    restoreGeometry(settings.value(geometry_key).toByteArray());
    restoreState(settings.value(state_key).toByteArray(), 0);
    state_saving_enabled_ = true;
    // Docks tabbed by the restored layout get their close bars once the
    // toolkit has placed them.
    QTimer::singleShot(0, this, [this] { fix_tab_bars(); });
}

main_window::~main_window()
{
    name_connection_.disconnect();
    text_actions_connection_.disconnect();
    recent_files_connection_.disconnect();
    progress_finished_connection_.disconnect();
    progress_started_connection_.disconnect();
    loaded_connection_.disconnect();
    modified_connection_.disconnect();
    selected_connection_.disconnect();
    hide_saving_dialog();
    dialogs_.close_all();
    if (application_.get_main_window() == this)
        application_.set_main_window(nullptr);
}

void main_window::center_on_screen()
{
    // The part of the primary screen that panels leave free, wherever the
    // screen lies in the virtual desktop.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    move(available.x() + (available.width() - width()) / 2, available.y() + (available.height() - height()) / 2);
}

void main_window::follow_selected_name()
{
    name_connection_.disconnect();
    const document_manager* manager = application_.get_document_manager();
    if (document* selected = manager ? manager->get_selected_document() : nullptr)
        name_connection_ = selected->name_changed.connect([this](const std::wstring&) { update_title(); });
}

void main_window::update_title()
{
    const document_manager* manager = application_.get_document_manager();
    const document* selected = manager ? manager->get_selected_document() : nullptr;
    // "[*]" is where the platform puts its modified mark. It stands before
    // the product name: a title that does not end in the application's
    // display name gets it appended a second time on some platforms. A "[*]"
    // in the document's own name is doubled, which shows it as written.
    const QString name = selected
        ? shortened_name(selected->get_name()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"))
        : tr("Untitled");
    setWindowTitle(tr("%1[*] - %2").arg(name, QStringLiteral("Pelkora")));
    setWindowModified(selected && manager->is_selected_document_modified());
}

void main_window::create_edit_toolbar()
{
    edit_toolbar_ = addToolBar(tr("Edit"));
    edit_toolbar_->setObjectName(QStringLiteral("ui/main_window/edit_toolbar"));
    edit_toolbar_->setIconSize(QSize(24, 24));
    edit_toolbar_->installEventFilter(this);
    // Their enabled state changes with every edit; that must not lay the
    // window out again.
    steady_toolbar_buttons::add(*edit_toolbar_, application_.get_document_edit_actions()->get_actions());
}

void main_window::create_text_actions_toolbar()
{
    text_actions_toolbar_ = addToolBar(tr("Text Actions"));
    text_actions_toolbar_->setObjectName(QStringLiteral("ui/main_window/text_actions_toolbar"));
    text_actions_toolbar_->setIconSize(QSize(24, 24));
    text_actions_toolbar_->installEventFilter(this);
    application_.get_text_actions_actions()->add_to_toolbar(text_actions_toolbar_);
    text_actions_toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text_actions_toolbar_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (text_actions_actions* actions = application_.get_text_actions_actions())
            actions->show_action_context_menu(text_actions_toolbar_->actionAt(pos),
                                              text_actions_toolbar_->mapToGlobal(pos));
    });
}

void main_window::create_main_menu()
{
    QMenuBar* bar = menuBar();
    QStyle* window_style = style();

    QMenu* file_menu = bar->addMenu(tr("File"));
    QAction* new_action = file_menu->addAction(window_style->standardIcon(QStyle::SP_FileIcon), tr("New"));
    new_action->setShortcut(QKeySequence::New);
    connect(new_action, &QAction::triggered, this, [this] { application_.new_document(); });
    QAction* open_action = file_menu->addAction(window_style->standardIcon(QStyle::SP_DialogOpenButton), tr("Open..."));
    open_action->setShortcut(QKeySequence::Open);
    connect(open_action, &QAction::triggered, this, [this] { application_.open_file_from_dialog(); });
    recent_files_menu_ = file_menu->addMenu(tr("Open Recent"));
    update_recent_files_menu();
    file_menu->addSeparator();
    QAction* save_action = file_menu->addAction(window_style->standardIcon(QStyle::SP_DialogSaveButton), tr("Save"));
    save_action->setShortcut(QKeySequence::Save);
    connect(save_action, &QAction::triggered, this, [this, save_action] { keep_or_save(*save_action, false); });
    save_as_action_ = file_menu->addAction(window_style->standardIcon(QStyle::SP_DialogSaveButton), tr("Save As..."));
    save_as_action_->setShortcut(QKeySequence::SaveAs);
    connect(save_as_action_, &QAction::triggered, this, [this] { keep_or_save(*save_as_action_, true); });
    file_menu->addSeparator();
    QAction* exit_action = file_menu->addAction(window_style->standardIcon(QStyle::SP_DialogCloseButton), tr("Exit"));
    exit_action->setShortcut(QKeySequence::Quit);
    connect(exit_action, &QAction::triggered, this, [this] { close(); });

    edit_menu_ = bar->addMenu(tr("Edit"));
    for (QAction* action : application_.get_document_edit_actions()->get_actions())
        edit_menu_->addAction(action);
    edit_menu_->addSeparator();
    text_actions_menu_ = edit_menu_->addMenu(tr("Text Actions"));
    update_text_actions_menu();
    edit_menu_->addSeparator();

    QMenu* view_menu = bar->addMenu(tr("View"));
    QMenu* panels_menu = view_menu->addMenu(tr("Panels"));
    panels_menu->addAction(documents_dock_->toggleViewAction());
    panels_menu->addAction(chat_dock_->toggleViewAction());
    QMenu* toolbars_menu = view_menu->addMenu(tr("Toolbars"));
    toolbars_menu->addAction(edit_toolbar_->toggleViewAction());
    toolbars_menu->addAction(text_actions_toolbar_->toggleViewAction());

    QMenu* tools_menu = bar->addMenu(tr("Tools"));
    connect(tools_menu->addAction(tr("Settings...")), &QAction::triggered, this, [this] { open_settings(); });

    QMenu* account_menu = bar->addMenu(tr("Account"));
    connect(account_menu->addAction(image_icon(QStringLiteral("account-settings")), tr("Account Settings...")),
            &QAction::triggered, this, [this] { open_account_settings(); });
    account_menu->addSeparator();
    connect(account_menu->addAction(image_icon(QStringLiteral("logout")), tr("Logout...")), &QAction::triggered, this,
            [this] { request_logout(); });

    QMenu* help_menu = bar->addMenu(tr("Help"));
    connect(help_menu->addAction(tr("About...")), &QAction::triggered, this, [this] { open_about(); });
}

void main_window::keep_or_save(QAction& action, bool save_as)
{
    // Chosen while the tab's text loads (or the keys typed at it are kept),
    // a save waits for the text and for what was typed before it.
    const multi_document_manager* manager = application_.get_multi_document_manager();
    const document* target = loadable_document_widget::kept_inputs_document();
    if (!target)
        target = manager ? manager->get_selected_document() : nullptr;
    const auto save = [this, save_as] { save_selected(save_as); };
    if (!target || !loadable_document_widget::keep_command(*target, action, save))
        save();
}

void main_window::save_selected(bool save_as)
{
    multi_document_manager* manager = application_.get_multi_document_manager();
    // A save kept at a loading tab saves that tab, whichever is selected
    // when it is given on.
    document* selected = loadable_document_widget::kept_inputs_document();
    if (!selected)
        selected = manager ? manager->get_selected_document() : nullptr;
    if (!selected)
        return;
    if (save_as)
        manager->save_as(selected, {});
    else
        manager->save(selected, {});
}

void main_window::update_save_as_enabled()
{
    loaded_connection_.disconnect();
    load_failed_connection_.disconnect();
    const document_manager* manager = application_.get_document_manager();
    document* selected = manager ? manager->get_selected_document() : nullptr;
    if (!selected) {
        save_as_action_->setEnabled(false);
        return;
    }
    if (auto* loadable = dynamic_cast<loadable_document*>(selected)) {
        selected = loadable->get_loaded_document();
        if (!selected) {
            loaded_connection_ = loadable->loaded.connect([this](auto&&...) { update_save_as_enabled(); });
            load_failed_connection_ = loadable->load_failed.connect([this](auto&&...) { update_save_as_enabled(); });
            // A file that still loads is offered too: Save As waits at its
            // tab with the keys typed there.
            const bool loading_file = dynamic_cast<loadable_file_ai_text_document*>(loadable) != nullptr
                && loadable->get_load_error().empty();
            save_as_action_->setEnabled(loading_file);
            return;
        }
    }
    save_as_action_->setEnabled(dynamic_cast<file_document*>(selected) != nullptr);
}

void main_window::update_recent_files_menu()
{
    recent_files_menu_->clear();
    const multi_document_manager* manager = application_.get_multi_document_manager();
    if (!manager || manager->get_recent_files().empty()) {
        recent_files_menu_->addAction(tr("No recent files"))->setEnabled(false);
        return;
    }
    for (const std::filesystem::path& path : manager->get_recent_files()) {
        QAction* entry = recent_files_menu_->addAction(utf::path_to_qstring(path.filename()));
        entry->setToolTip(utf::path_to_qstring(path));
        connect(entry, &QAction::triggered, this, [this, path] { application_.open_file(path); });
    }
    recent_files_menu_->addSeparator();
    connect(recent_files_menu_->addAction(tr("Clear Recent Files")), &QAction::triggered, this, [this] {
        if (multi_document_manager* current = application_.get_multi_document_manager())
            current->set_recent_files({});
    });
}

void main_window::save_recent_files()
{
    QStringList paths;
    for (const std::filesystem::path& path : application_.get_multi_document_manager()->get_recent_files())
        paths.append(utf::path_to_qstring(path));
    application_.get_qsettings().setValue(recent_files_key, paths);
}

void main_window::restore_recent_files()
{
    std::vector<std::filesystem::path> paths;
    for (const QString& path : application_.get_qsettings().value(recent_files_key).toStringList())
        paths.push_back(utf::to_path(path));
    application_.get_multi_document_manager()->set_recent_files(std::move(paths));
}

void main_window::save_window_state()
{
    if (!state_saving_enabled_)
        return;
    write_window_state();
    // The toolkit sends these events in the middle of its rearrangements (a
    // dock tabbed onto another moves before the tab group exists), so the
    // layout read now may not be the one it settles on. The settled layout is
    // written once more on the next turn.
    if (state_save_pending_)
        return;
    state_save_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        state_save_pending_ = false;
        write_window_state();
    });
}

void main_window::write_window_state()
{
    QSettings& settings = application_.get_qsettings();
    settings.setValue(geometry_key, saveGeometry());
    settings.setValue(state_key, saveState(0));
}

bool main_window::eventFilter(QObject* watched, QEvent* event)
{
    const bool dock = qobject_cast<QDockWidget*>(watched) != nullptr;
    if (event->type() == QEvent::Move && dock)
        save_window_state();
    // A panel or toolbar shown or hidden by the user moves nothing else, yet
    // the next start must find it so; those shown or hidden with the window
    // itself (opening, closing) change nothing.
    const bool shown_or_hidden = event->type() == QEvent::Show || event->type() == QEvent::Hide;
    if (shown_or_hidden && (dock || qobject_cast<QToolBar*>(watched)) && isVisible())
        save_window_state();
    return docks_main_window::eventFilter(watched, event);
}

void main_window::moveEvent(QMoveEvent* event)
{
    save_window_state();
    docks_main_window::moveEvent(event);
}

void main_window::resizeEvent(QResizeEvent* event)
{
    save_window_state();
    docks_main_window::resizeEvent(event);
}

void main_window::show_saving_dialog(const std::wstring& text)
{
    // A dialog still up from an earlier start could never be closed again.
    hide_saving_dialog();
    saving_dialog_ = std::make_unique<progress_dialog>(this);
    saving_dialog_->set_title(tr("Saving document"));
    // The text carries the document's name, which nothing bounds.
    saving_dialog_->set_text(shortened_message(text));
    saving_dialog_->set_closable(false);
    saving_dialog_->show();
}

void main_window::hide_saving_dialog()
{
    if (!saving_dialog_)
        return;
    std::unique_ptr<progress_dialog> shown = std::move(saving_dialog_);
    shown->accept();
}

void main_window::update_text_actions_menu()
{
    text_actions_menu_->clear();
    application_.get_text_actions_actions()->add_actions(text_actions_menu_, false, nullptr);
}

void main_window::update_text_actions_toolbar()
{
    application_.get_text_actions_actions()->add_to_toolbar(text_actions_toolbar_);
}

void main_window::closeEvent(QCloseEvent* event)
{
    multi_document_manager* manager = application_.get_multi_document_manager();
    if (close_confirmed_) {
        close_confirmed_ = false;
        // A turn has passed since the save ended: a chat turn or a text action
        // may have changed a document meanwhile, which is saved or asked about
        // before the window goes.
        if (!manager || !manager->has_changes_to_save()) {
            docks_main_window::closeEvent(event);
            return;
        }
        event->ignore();
        save_before_closing(*manager, true);
        return;
    }
    event->ignore();
    if (closing_ || !manager)
        return;
    save_before_closing(*manager, false);
}

void main_window::save_before_closing(multi_document_manager& manager, bool going_on)
{
    closing_ = true;
    // A sign-out may take the window away while the documents are saved.
    auto done = [this, window = QPointer<main_window>(this)](bool may_close) {
        if (!window)
            return;
        closing_ = false;
        if (!may_close)
            return;
        close_confirmed_ = true;
        QTimer::singleShot(0, this, [this] { close(); });
    };
    if (going_on)
        manager.save_remaining(std::move(done));
    else
        manager.save_all(std::move(done));
}

void main_window::open_settings()
{
    dialogs_.open(std::make_unique<desktop_settings_dialog>(this, application_));
}

void main_window::open_account_settings()
{
    auto opened = std::make_unique<ui::acc::account_dialog>(application_, this);
    // Signing out deletes this window and the dialog with it.
    opened->sign_out_requested.connect([this] { request_logout(); });
    dialogs_.open(std::move(opened));
}

void main_window::open_about()
{
    dialogs_.open(std::make_unique<about_dialog>(this));
}

void main_window::request_logout()
{
    desktop_application& application = application_;
    application.post([&application] { application.logout(); });
}

} // namespace quobit::ui::desktop
