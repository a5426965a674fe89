/*
 * Stands in for the application around the account flow and keeps a trail that tests can read. The
 * four window factories share `shown`, which makes and shows a real window, records it and passes
 * ownership to the caller. A record watches the window's widget, so the lookups and the destructor
 * can tell which windows still exist. Boxes go to the installed theme, while login completion and
 * session closing are noted in `events`.
 */
#include "account_ui_app.h"

#include "quobit/ui/acc/loading_dialog.h"
#include "quobit/ui/acc/logout_dialog.h"
#include "quobit/ui/acc/ui_email_verification_dialog.h"
#include "quobit/ui/acc/ui_login_dialog.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include "support/ui/recording_ui_theme.h"

namespace account_ui_test {

// The queue comes first among the members because the cloud and the credential store are
// constructed with it.
account_ui_services::account_ui_services() : queue(std::make_unique<quobit::ui::qt_event_queue_impl>()) {}

account_ui_app::account_ui_app() = default;

account_ui_app::~account_ui_app()
{
    // Windows closed by the flow go on their pending turn; the rest with the test.
    support::deliver_events();
    // `dialog` is a plain pointer that is never reset, so it may be used only while the QPointer
    // beside it is not null.
    for (auto& window : windows)
        if (window.widget)
            delete window.dialog;
}

// A kind appears once per living window, so two open login windows give "login" twice.
std::vector<std::string> account_ui_app::live_kinds() const
{
    std::vector<std::string> kinds;
    for (const auto& window : windows)
        if (window.widget)
            kinds.push_back(window.kind);
    return kinds;
}

QWidget* account_ui_app::live_window(const std::string& kind) const
{
    // Searches from the back: with a destroyed login, a loading and a second login recorded,
    // "login" finds the third record.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->kind == kind && it->widget)
            return it->widget;
    return nullptr;
}

template <class Window>
std::unique_ptr<Window> account_ui_app::shown(const char* kind)
{
    auto window = std::make_unique<Window>(nullptr);
    window->show();
    // The raw pointer stays valid after the return, because moving the unique_ptr does not move
    // the window.
    windows.push_back({kind, window->widget(), window.get()});
    return window;
}

std::unique_ptr<quobit::acc::loading_dialog> account_ui_app::create_loading_dialog()
{
    return shown<quobit::ui::acc::loading_dialog>("loading");
}

std::unique_ptr<quobit::acc::login_dialog> account_ui_app::create_login_dialog()
{
    return shown<quobit::ui::acc::ui_login_dialog>("login");
}

std::unique_ptr<quobit::acc::email_verification_dialog> account_ui_app::create_email_verification_dialog()
{
    return shown<quobit::ui::acc::ui_email_verification_dialog>("verification");
}

std::unique_ptr<quobit::acc::logout_dialog> account_ui_app::create_logout_dialog()
{
    return shown<quobit::ui::acc::logout_dialog>("logout");
}

void account_ui_app::complete_login(std::function<void()> done)
{
    // Noted before `done` runs, so whatever that callback records comes after it. The callback has
    // finished when this method returns.
    events.push_back("complete_login");
    done();
}

void account_ui_app::show_error(const std::wstring& title, const std::wstring& message)
{
    quobit::ui::ui_theme::instance().show_error(nullptr, utf::to_qstring(title), utf::to_qstring(message));
}

void account_ui_app::show_info(const std::wstring& title, const std::wstring& message)
{
    quobit::ui::ui_theme::instance().show_information(nullptr, utf::to_qstring(title), utf::to_qstring(message));
}

void account_ui_app::close_session()
{
    events.push_back("close_session");
}

} // namespace account_ui_test
