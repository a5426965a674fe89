/*
 * Puts a journal entry in front of the base application's start steps and account window creation,
 * then lets the base do the real work, so a test can read the order of events afterwards.
 * Documents come from a real manager whose questions go to the scripted UI.
 */
#include "recording_ui_application.h"

#include "program_arguments.h"

#include "quobit/session/loadable_cloud_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"

namespace support {

recording_ui_application::recording_ui_application(const char* program)
    : ui_application(program_argc(), program_argv(program))
{
    // The base constructor has already run by now, so it can't have seen this setting.
    config.set_fake_cloud(true);
    document_ui.agree_to_everything();
}

recording_ui_application::~recording_ui_application() = default;

std::unique_ptr<quobit::document_manager> recording_ui_application::create_document_manager()
{
    // The list must exist before this call, since the pointer is dereferenced unchecked. The
    // lambda refers to the list itself, not to this local name, so it stays usable after the
    // return while the list lives.
    quobit::cloud_document_list& list = *get_cloud_document_list();
    return std::make_unique<quobit::multi_document_manager>(
        list, *this, document_ui, [this, &list](quobit::cloud_document_list_item* item) {
            return std::make_unique<quobit::loadable_cloud_ai_text_document>(get_cloud_client(), *this, list, item,
                                                                             get_openai_settings());
        });
}

void recording_ui_application::start()
{
    // Recorded first, so entries made inside the base call come after "start".
    journal.push_back("start");
    ui_application::start();
}

void recording_ui_application::complete_start()
{
    journal.push_back("complete_start");
    ui_application::complete_start();
}

std::unique_ptr<quobit::acc::loading_dialog> recording_ui_application::create_loading_dialog()
{
    journal.push_back("loading");
    return ui_application::create_loading_dialog();
}

std::unique_ptr<quobit::acc::login_dialog> recording_ui_application::create_login_dialog()
{
    journal.push_back("login");
    return ui_application::create_login_dialog();
}

std::unique_ptr<quobit::acc::email_verification_dialog> recording_ui_application::create_email_verification_dialog()
{
    journal.push_back("verification");
    return ui_application::create_email_verification_dialog();
}

std::unique_ptr<quobit::acc::logout_dialog> recording_ui_application::create_logout_dialog()
{
    journal.push_back("logout");
    return ui_application::create_logout_dialog();
}

} // namespace support
