#include "quobit/ui/desktop/desktop_application.h"

#include "quobit/documents/save_copy_folder.h"
#include "quobit/session/loadable_cloud_ai_text_document.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/editor/font_model.h"
#include "quobit/ui/open_documents/qt_document_manager_ui.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>

#include <utility>

namespace quobit::ui::desktop {

namespace {

QIcon application_icon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/images/icon-colored-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

desktop_application::desktop_application(int& argc, char** argv) : ui_application(argc, argv)
{
    // The settings store already exists under the executable's name; from here
    // on the toolkit names the program, and with it the data folder.
    QCoreApplication::setApplicationName(QStringLiteral("pelkora-desktop"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Pelkora"));
    ui_theme::instance().apply_style_sheet(*this);
    QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);

    QStringList search_paths = QIcon::themeSearchPaths();
    search_paths.prepend(QStringLiteral(":/icons"));
    QIcon::setThemeSearchPaths(search_paths);
    QIcon::setFallbackThemeName(QStringLiteral("quobit-theme"));
    QGuiApplication::setWindowIcon(application_icon());
}

desktop_application::~desktop_application()
{
    // The window goes before anything it shows.
    main_window_.reset();
    save_copy_folder::set({});
}

void desktop_application::start()
{
    ui_settings_.load(get_qt_settings_storage());
    // Where a save that writes a file in place keeps the file's old text
    // until the new one is on the disk.
    if (const std::filesystem::path data = get_data_path(); !data.empty())
        save_copy_folder::set(data / "save copies");
    ui_application::start();
}

void desktop_application::complete_start()
{
    ui_application::complete_start();
    new_document();
    auto window = std::make_unique<main_window>(*this);
    std::swap(main_window_, window);
    window.reset();
    main_window_->show();
    // A save cut short in an earlier run left the old text of its file.
    if (multi_document_manager* manager = get_multi_document_manager())
        manager->tell_of_left_save_copies();
}

void desktop_application::close_session()
{
    std::unique_ptr<main_window> window = std::move(main_window_);
    window.reset();
    ui_application::close_session();
}

void desktop_application::confirm_logout(std::function<void(bool)> done)
{
    save_before_logout(std::move(done), false);
}

void desktop_application::save_before_logout(std::function<void(bool)> done, bool going_on)
{
    multi_document_manager* manager = get_multi_document_manager();
    if (!manager) {
        done(true);
        return;
    }
    // The sign-out destroys the manager; its answer therefore goes on from a
    // later turn, once the manager has left its own call. A chat turn or a
    // text action may change a document on the turns between: what changed
    // is saved or asked about before the sign-out goes on.
    auto saved_all = [this, done = std::move(done)](bool saved) {
        post([this, done, saved] {
            const multi_document_manager* current = get_multi_document_manager();
            if (saved && current && current->has_changes_to_save())
                save_before_logout(done, true);
            else
                done(saved);
        });
    };
    if (going_on)
        manager->save_remaining(std::move(saved_all));
    else
        manager->save_all(std::move(saved_all));
}

std::unique_ptr<document_manager> desktop_application::create_document_manager()
{
    return std::make_unique<multi_document_manager>(
        *get_cloud_document_list(), *this, *get_document_manager_ui(),
        [this](cloud_document_list_item* item) { return make_cloud_document(item); });
}

multi_document_manager* desktop_application::get_multi_document_manager() const
{
    return dynamic_cast<multi_document_manager*>(get_document_manager());
}

void desktop_application::open_file(const std::filesystem::path& path)
{
    if (multi_document_manager* manager = get_multi_document_manager())
        manager->open_file(path, [this, path] { return make_file_document(path); });
}

void desktop_application::new_document()
{
    if (multi_document_manager* manager = get_multi_document_manager())
        manager->new_document([this](const std::wstring& name) { return make_new_document(name); });
}

void desktop_application::open_file_from_dialog()
{
    ui_theme::instance().choose_open_file(main_window_.get(),
                                          QCoreApplication::translate("QObject", "Select file to open"), QString(),
                                          QString(), [this](const QString& chosen) {
                                              // A session ended meanwhile has no documents to add to.
                                              if (!chosen.isEmpty())
                                                  open_file(utf::to_path(chosen));
                                          });
}

void desktop_application::set_ui_app_settings(const ui_app_settings& settings)
{
    ui_settings_ = settings;
    ui_settings_.save(get_qt_settings_storage());
    if (get_font_model())
        apply_ui_app_settings();
}

std::unique_ptr<document> desktop_application::make_new_document(const std::wstring& name)
{
    return std::make_unique<loadable_file_ai_text_document>(std::filesystem::path(), name, get_cloud_client(), *this,
                                                            get_settings_storage(), get_openai_settings());
}

std::unique_ptr<document> desktop_application::make_file_document(const std::filesystem::path& path)
{
    return std::make_unique<loadable_file_ai_text_document>(path, std::wstring(), get_cloud_client(), *this,
                                                            get_settings_storage(), get_openai_settings());
}

std::unique_ptr<document> desktop_application::make_cloud_document(cloud_document_list_item* item)
{
    auto loadable = std::make_unique<loadable_cloud_ai_text_document>(
        get_cloud_client(), *this, *get_cloud_document_list(), item, get_openai_settings());
    loadable->keep_owed_calls_in(get_settings_storage());
    return loadable;
}

} // namespace quobit::ui::desktop
