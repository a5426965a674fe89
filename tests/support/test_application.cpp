/*
 * Runs the core application for tests: questions meant for a user are answered at once from fixed
 * or preset choices, while errors, boxes and counts land in public members that the test reads.
 * The constructor picks the fake or the HTTP cloud client by the server URL, complete_start sets
 * up the document manager, and confirm_logout reports back once that manager has saved everything.
 * Account windows and message boxes write to one journal, which keeps their relative order.
 */
#include "support/test_application.h"

#include "quobit/net/fake_cloud_client.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/net/qt_http_client_impl.h"
#include "quobit/session/loadable_cloud_ai_text_document.h"
#include "utf/qt_conversion.h"

#include <utility>

namespace support {

void test_document_manager_ui::show_create_document_error(const std::wstring& error)
{
    // All errors share one list, and the prefix tells the operations apart: a failed creation with
    // text "x" is stored as "create: x".
    errors.push_back(L"create: " + error);
}

void test_document_manager_ui::show_open_document_error(const std::wstring& error)
{
    errors.push_back(L"open: " + error);
}

void test_document_manager_ui::show_load_document_error(const std::wstring& error)
{
    errors.push_back(L"load: " + error);
}

void test_document_manager_ui::confirm_remove_document(const std::wstring&, const std::function<void(bool)>& answer)
{
    // Answers inside the call, so the manager's removal code runs before this returns.
    answer(true);
}

void test_document_manager_ui::show_cloud_document_new_dialog(quobit::document_manager&) {}

void test_document_manager_ui::show_cloud_document_rename_dialog(quobit::cloud_document_list&,
                                                                 const quobit::cloud_document_list_item*)
{}

// The callback is not called, so nothing that depends on a chosen file goes on.
void test_document_manager_ui::open_document_file(const std::function<void(std::wstring, std::vector<std::byte>)>&) {}

void test_document_manager_ui::save_document_file(const std::wstring&, const std::vector<std::byte>&) {}

void test_document_manager_ui::confirm_close_document(const std::wstring&,
                                                      const std::function<void(quobit::close_action)>& answer)
{
    answer(quobit::close_action::save);
}

void test_document_manager_ui::select_save_path(const std::wstring&,
                                                const std::function<void(const std::filesystem::path&)>& callback)
{
    callback({});
}

void test_document_manager_ui::show_save_document_error(const std::wstring& error)
{
    errors.push_back(L"save: " + error);
}

void test_document_manager_ui::confirm_save_all_on_exit(int, const std::function<void(quobit::close_action)>& answer)
{
    // Read when the question comes, so a test can change the answer between two exits.
    answer(save_all_answer);
}

void test_document_manager_ui::show_remove_document_error(const std::wstring& error)
{
    errors.push_back(L"remove: " + error);
}

void test_document_manager_ui::confirm_failed_save(const std::wstring& name, const std::wstring& error,
                                                   const std::function<void(quobit::close_action)>& answer)
{
    // Recorded before the answer, which may lead straight to further entries; the list stays in
    // the order of the questions.
    errors.push_back(L"failed save: " + name + L": " + error);
    answer(failed_save_answer);
}

// Creates the queue implementation before delegating, so that one pointer can go both to the base,
// which takes ownership, and to queue_impl_, which the test uses for pumping.
test_application::test_application(const std::string& server_url)
    : test_application(new manual_event_queue_impl, server_url)
{}

// The journal is declared before the windows and thus already constructed when they receive it.
test_application::test_application(manual_event_queue_impl* queue_impl, const std::string& server_url)
    : application(std::unique_ptr<quobit::async::event_queue_impl>(queue_impl),
                  std::make_unique<quobit::net::qt_http_client_impl>()),
      store(*this), windows(*this, journal), queue_impl_(queue_impl)
{
    config.set_fake_cloud(server_url.empty());
    config.set_server_url(utf::to_wstring(QString::fromStdString(server_url)));
    // The client is created after the base and the members, so get_cloud_client must not be called
    // before this point.
    if (server_url.empty())
        cloud_ = std::make_unique<quobit::net::fake_cloud_client>(*this);
    else
        cloud_ = std::make_unique<quobit::net::http_cloud_client>(*this, *this);
}

test_application::~test_application()
{
    // The session's objects refer to the cloud client and the settings, which
    // go before the base's destructor runs.
    close_session();
}

quobit::multi_document_manager* test_application::get_multi_document_manager() const
{
    // Gives null both when there is no manager yet and when it is of another type, so callers have
    // to check.
    return dynamic_cast<quobit::multi_document_manager*>(get_document_manager());
}

std::unique_ptr<quobit::acc::loading_dialog> test_application::create_loading_dialog()
{
    return windows.create_loading_dialog();
}

std::unique_ptr<quobit::acc::login_dialog> test_application::create_login_dialog()
{
    return windows.create_login_dialog();
}

std::unique_ptr<quobit::acc::email_verification_dialog> test_application::create_email_verification_dialog()
{
    return windows.create_email_verification_dialog();
}

std::unique_ptr<quobit::acc::logout_dialog> test_application::create_logout_dialog()
{
    return windows.create_logout_dialog();
}

void test_application::show_error(const std::wstring& title, const std::wstring& message)
{
    boxes.push_back({"error", title, message});
    // The journal holds the title only; the message is found in boxes.
    journal.push_back("box " + utf::to_qstring(title).toStdString());
}

void test_application::show_info(const std::wstring& title, const std::wstring& message)
{
    boxes.push_back({"info", title, message});
    // Same journal text as for an error, so only the kind in boxes distinguishes the two.
    journal.push_back("box " + utf::to_qstring(title).toStdString());
}

void test_application::complete_login(std::function<void()> done)
{
    application::complete_login(std::move(done));
    // Counted right after the base call, which must have made the session's action list available.
    cached_actions_at_login.push_back(get_text_action_list()->get_actions().size());
}

void test_application::close_session()
{
    application::close_session();
}

void test_application::confirm_logout(std::function<void(bool)> done)
{
    quobit::multi_document_manager* manager = get_multi_document_manager();
    // Without a manager there are no documents to save, so the sign-out is agreed to at once.
    if (!manager) {
        logout_answers.push_back(true);
        done(true);
        return;
    }
    // Captures done by value because the saves may end after this method has returned. The answer
    // is noted first, since done may carry on with the sign-out; false is passed on when saving
    // did not succeed.
    manager->save_all([this, done](bool saved) {
        logout_answers.push_back(saved);
        done(saved);
    });
}

void test_application::complete_start()
{
    application::complete_start();
    ++complete_start_count;
    // Counted before the document manager is set up, so nothing it does can change the number.
    cached_documents_at_start.push_back(get_cloud_document_list()->get_items().size());
    init_document_manager();
}

std::vector<quobit::text_action_info> test_application::get_default_text_actions()
{
    std::vector<quobit::text_action_info> actions(3);
    actions[0].name = L"Fix spelling";
    actions[0].prompt = L"Fix the spelling of the text.";
    actions[1].name = L"Shorten";
    actions[1].prompt = L"Make the text shorter.";
    actions[2].name = L"Translate";
    actions[2].prompt = L"Translate the text into English.";
    return actions;
}

std::filesystem::path test_application::get_data_path() const
{
    const QByteArray path = data_dir_.path().toUtf8();
    // Goes through UTF-8 and u8string so that the path converts correctly whatever the platform's
    // narrow encoding is.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::unique_ptr<quobit::document_manager> test_application::create_document_manager()
{
    quobit::cloud_document_list& list = *get_cloud_document_list();
    // The factory keeps references to this application and the list, so both must stay valid as
    // long as the manager can create documents.
    return std::make_unique<quobit::multi_document_manager>(
        list, *this, document_ui, [this, &list](quobit::cloud_document_list_item* item) {
            return std::make_unique<quobit::loadable_cloud_ai_text_document>(get_cloud_client(), *this, list, item,
                                                                             get_openai_settings());
        });
}

} // namespace support
