#include "quobit/ui/app/ui_application.h"

#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/net/fake_cloud_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/runtime/application_version.h"
#include "quobit/runtime/logging.h"
#include "quobit/session/loadable_document.h"
#include "quobit/ui/acc/loading_dialog.h"
#include "quobit/ui/acc/logout_dialog.h"
#include "quobit/ui/acc/ui_email_verification_dialog.h"
#include "quobit/ui/acc/ui_login_dialog.h"
#include "quobit/ui/chat/selected_ai_chat.h"
#include "quobit/ui/cloud_documents/cloud_document_actions.h"
#include "quobit/ui/cloud_documents/cloud_document_list_model.h"
#include "quobit/ui/editor/document_edit_actions.h"
#include "quobit/ui/editor/font_model.h"
#include "quobit/ui/editor/loadable_document_widget.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/open_documents/qt_document_manager_ui.h"
#include "quobit/ui/platform/callback_event.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "quobit/ui/platform/qt_keychain_credential_store.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "quobit/ui/text_actions/default_text_actions.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <string>
#include <utility>

namespace quobit::ui {

namespace {

// Replaces the object held by `member` with `replacement`; the previous object
// goes only after the new one is in place.
template <class T>
void replace(std::unique_ptr<T>& member, std::unique_ptr<T> replacement)
{
    std::swap(member, replacement);
    replacement.reset();
}

// Empties `member` before its object is destroyed, so that nothing reached
// from the destruction finds it half gone.
template <class T>
void clear(std::unique_ptr<T>& member)
{
    std::unique_ptr<T> doomed = std::move(member);
    doomed.reset();
}

QString settings_status_text(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        return QCoreApplication::translate("QObject", "The settings file cannot be read or written.");
    case QSettings::FormatError:
        return QCoreApplication::translate("QObject", "The settings file is damaged.");
    }
    return {};
}

// Why a change could not be written back; the status holds no more detail.
QString settings_write_error_text(QSettings::Status status, const QString& file)
{
    if (status == QSettings::FormatError)
        return QCoreApplication::translate("QObject", "The settings file %1 is damaged.").arg(file);
    return QCoreApplication::translate("QObject", "The settings file %1 cannot be written.").arg(file);
}

} // namespace

ui_application::ui_application(int& argc, char** argv)
    : application(std::make_unique<qt_event_queue_impl>(), std::make_unique<net::qt_http_client_impl>()),
      QApplication(argc, argv)
{
    setOrganizationName("Tavrin Systems");
    setOrganizationDomain("tavrin.systems");
    // QSettings takes the organisation and application names now, before the
    // desktop program names itself.
    settings_storage_ = std::make_unique<qt_settings_storage>();
    settings_storage_->write_failed.connect([this](QSettings::Status status) { report_settings_write_error(status); });
    QTimer::singleShot(std::chrono::milliseconds(settings_check_interval_ms), this, [this] { check_settings(); });
    // Lines below warning wait in the sinks' buffers; a kill or a crash would
    // take them along.
    auto* log_flush = new QTimer(this);
    log_flush->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(log_flush, &QTimer::timeout, this, [] { flush_logs(); });
    log_flush->start(std::chrono::milliseconds(log_flush_interval_ms));
}

ui_application::~ui_application()
{
    // The core part outlives the Qt application object: the session's objects,
    // the cloud client and the transfers still running go while it exists.
    close_session_ui();
    application::close_session();
    clear(document_manager_ui_);
    clear(cloud_client_);
    shut_down();
    // A window still waiting for an answer that will never come, or for its
    // queued deletion, goes with the application.
    const std::set<dialog*> windows = std::move(account_windows_);
    for (dialog* window : windows)
        delete window;
}

void ui_application::track_account_window(dialog* window)
{
    account_windows_.insert(window);
    QObject::connect(window->widget(), &QObject::destroyed, this, [this, window] { account_windows_.erase(window); });
}

ui_application* ui_application::instance()
{
    return dynamic_cast<ui_application*>(QCoreApplication::instance());
}

void ui_application::check_settings()
{
    if (settings_storage_->get_settings().status() == QSettings::NoError) {
        start();
        return;
    }
    // The status of an open QSettings object never changes, so waiting longer
    // would wait for ever; writing would replace the file that did not parse.
    if (++settings_checks_ < settings_check_limit) {
        QTimer::singleShot(std::chrono::milliseconds(settings_check_interval_ms), this, [this] { check_settings(); });
        return;
    }
    report_settings_error();
}

void ui_application::report_settings_error()
{
    settings_error_reported_ = true;
    const QSettings& settings = settings_storage_->get_settings();
    const QString text = QCoreApplication::translate("QObject", "Can't use the settings file %1: %2")
                             .arg(settings.fileName(), settings_status_text(settings.status()));
    ui_theme::instance().show_error_with_callback(nullptr, QCoreApplication::translate("QObject", "Settings Error"),
                                                  text, [] { QCoreApplication::exit(1); });
}

void ui_application::report_settings_write_error(QSettings::Status status)
{
    // QSettings keeps the change in memory and tries again with the next one;
    // every later change fails the same way, so the user hears of it once.
    if (settings_error_reported_)
        return;
    settings_error_reported_ = true;
    const QString reason = settings_write_error_text(status, settings_storage_->get_settings().fileName());
    get_logger("settings")->warn("settings not saved: {}", reason.toStdString());
    ui_theme::instance().show_error(main_window_, QCoreApplication::translate("QObject", "Settings Error"),
                                    QCoreApplication::translate("QObject", "Can't save settings: ") + reason);
}

net::cloud_client& ui_application::get_cloud_client()
{
    return *cloud_client_;
}

settings_storage& ui_application::get_settings_storage()
{
    return *settings_storage_;
}

QSettings& ui_application::get_qsettings()
{
    return settings_storage_->get_settings();
}

template <class Window, class Interface>
std::unique_ptr<Interface> ui_application::show_account_window()
{
    auto* window = new Window(nullptr);
    track_account_window(window);
    window->show();
    return std::unique_ptr<Interface>(window);
}

std::unique_ptr<quobit::acc::loading_dialog> ui_application::create_loading_dialog()
{
    return show_account_window<ui::acc::loading_dialog, quobit::acc::loading_dialog>();
}

std::unique_ptr<quobit::acc::login_dialog> ui_application::create_login_dialog()
{
    return show_account_window<ui::acc::ui_login_dialog, quobit::acc::login_dialog>();
}

std::unique_ptr<quobit::acc::email_verification_dialog> ui_application::create_email_verification_dialog()
{
    return show_account_window<ui::acc::ui_email_verification_dialog, quobit::acc::email_verification_dialog>();
}

std::unique_ptr<quobit::acc::logout_dialog> ui_application::create_logout_dialog()
{
    return show_account_window<ui::acc::logout_dialog, quobit::acc::logout_dialog>();
}

void ui_application::show_error(const std::wstring& title, const std::wstring& message)
{
    ui_theme::instance().show_error(main_window_, utf::to_qstring(title), utf::to_qstring(message));
}

void ui_application::show_info(const std::wstring& title, const std::wstring& message)
{
    ui_theme::instance().show_information(main_window_, utf::to_qstring(title), utf::to_qstring(message));
}

void ui_application::close_session_ui()
{
    // In the reverse order of `complete_start`.
    document_list_error_connection_.disconnect();
    clear(text_actions_actions_);
    clear(document_edit_actions_);
    clear(cloud_document_actions_);
    clear(font_model_);
    clear(selected_ai_chat_);
    clear(cloud_document_list_model_);
    main_window_ = nullptr;
}

void ui_application::close_session()
{
    close_session_ui();
    application::close_session();
    // The document manager asked its questions through it until now.
    clear(document_manager_ui_);
}

quobit::acc::credential_store& ui_application::get_credential_store()
{
    if (!credential_store_)
        credential_store_ = std::make_unique<qt_keychain_credential_store>(get_application_name());
    return *credential_store_;
}

void ui_application::complete_start()
{
    application::complete_start();
    // The cached items stay; the user learns that the list may be old.
    document_list_error_connection_ = get_cloud_document_list()->load_failed.connect([this](const std::wstring& error) {
        ui_theme::instance().show_error(main_window_, QCoreApplication::translate("QObject", "Document List Error"),
                                        QCoreApplication::translate("QObject", "Can't load document list: ")
                                            + utf::to_qstring(error));
    });
    // The main window is made later, so the first questions have no parent.
    replace(document_manager_ui_, std::make_unique<qt_document_manager_ui>(main_window_, *this));
    init_document_manager();
    document_manager& manager = *get_document_manager();
    replace(cloud_document_list_model_,
            std::make_unique<cloud_document_list_model>(*get_cloud_document_list(), nullptr));
    replace(selected_ai_chat_, std::make_unique<selected_ai_chat>(manager));
    replace(font_model_, std::make_unique<font_model>(get_ui_app_settings().editor_font));
    replace(cloud_document_actions_, std::make_unique<cloud_document_actions>(manager));
    replace(document_edit_actions_, std::make_unique<document_edit_actions>(manager));
    replace(text_actions_actions_, std::make_unique<text_actions_actions>(manager, *get_text_action_list()));
}

QWidget* ui_application::create_document_widget(quobit::document& document)
{
    if (auto* loadable = dynamic_cast<loadable_document*>(&document))
        return new loadable_document_widget([this](quobit::document& loaded) { return create_document_widget(loaded); },
                                            *loadable, nullptr);
    ai_text_document* ai = dynamic_cast<cloud_ai_text_document*>(&document);
    if (!ai)
        ai = dynamic_cast<file_ai_text_document*>(&document);
    // A view needs the session's actions and font.
    if (!ai || !text_actions_actions_ || !font_model_)
        return nullptr;
    return new text_document_view(document, ai->get_text_document(), *ai, *text_actions_actions_, *font_model_, *this);
}

std::vector<text_action_info> ui_application::get_default_text_actions()
{
    return default_text_actions();
}

std::unique_ptr<net::cloud_client> ui_application::create_cloud_client()
{
    if (get_config().fake_cloud())
        return std::make_unique<net::fake_cloud_client>(*this);
    return std::make_unique<net::http_cloud_client>(*this, *this);
}

void ui_application::start()
{
    replace(cloud_client_, create_cloud_client());
    application::start();
}

std::filesystem::path ui_application::get_data_path() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return {};
    return utf::to_path(folder);
}

void ui_application::apply_ui_app_settings()
{
    font_model_->set_font(get_ui_app_settings().editor_font);
}

void ui_application::post(const std::function<void()>& action)
{
    callback_event::post(*this, action);
}

bool ui_application::event(QEvent* event)
{
    return callback_event::dispatch(event) || QApplication::event(event);
}

} // namespace quobit::ui
