// The account flow of the test application against a scripted server on
// 127.0.0.1: how the start is routed, where the key is kept, every failure's
// box, replaced requests, an unavailable credential store, sign-out.

#include "quobit/acc/account_manager.h"

#include "support/test_application.h"
#include "support/test_http_server.h"
#include "utf/qt_conversion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quobit::acc {
namespace {

using support::recorded_box;
using support::scripted_response;
using support::test_application;

// The body of an answer that signs Ann in. It has no emailVerified field, and the rows that use it
// still expect a signed-in session, so a missing field must not be taken for an unverified
// address.
const char* const me_ann =
    R"({"user": {"id": 1, "email": "ann@example.com", "name": "Ann", "provider": "local", "role": "user"}})";
// Like me_ann but for emailVerified being false. It is sent with status 200, so a start that
// looked at the status alone would sign the user in instead of opening the verification window.
const char* const me_unverified = R"({"user": {"id": 1, "email": "ann@example.com", "name": "Ann",
    "provider": "local", "role": "user", "emailVerified": false}})";
// The general failure of the service. Its message "down" must not reach the user: the boxes are
// expected to show unavailable_text instead.
const scripted_response unavailable{503, R"({"code": "SERVICE_UNAVAILABLE", "message": "down"})"};
const std::wstring unavailable_text = L"Service unavailable";
// The start of the box shown when a key cannot be written; the store's own error text follows it,
// so the tests append unavailable_error to it.
const std::wstring store_error_prefix = L"Can't remember the sign-in; you will have to sign in again next time: ";

// Each test scripts the server first, then makes and starts the application, then settles and
// looks at what was recorded. Tests that loop over rows replace both the application and the
// server after each row, so that no request, window or stored value of one row can satisfy the
// checks of the next.
class account_flow_test : public ::testing::Test {
protected:
    // The application gets the server's address here, so the server must already exist and must
    // not be replaced while this application lives. An earlier application should be reset first,
    // as the assignment would destroy it only after the new one was built.
    void make_app() { app = std::make_unique<test_application>(server->url()); }

    // Runs until no HTTP request is live and nothing is queued.
    void settle()
    {
        // Both conditions are needed: a queued task can start a request, as the key read does at
        // the start, and an answer can queue further work. On a timeout ASSERT_TRUE leaves only
        // this function; the test itself goes on with the failure recorded.
        ASSERT_TRUE(
            app->pump_until([&] { return app->live_request_count() == 0 && app->queue().pending_count() == 0; }));
    }

    // Matches the path alone, not the method, so GET and PATCH requests to /api/me come back
    // together. The server's order is kept, which lets expect_credentials take the last one as the
    // newest.
    std::vector<support::recorded_request> requests_to(const std::string& path) const
    {
        std::vector<support::recorded_request> result;
        for (auto& r : server->requests())
            if (r.path == path)
                result.push_back(r);
        return result;
    }

    // The newest request to `path` carried these credentials.
    void expect_credentials(const std::string& path, const std::string& login, const std::string& key)
    {
        const auto sent = requests_to(path);
        // Guards back() below, which is undefined on an empty vector. It returns from this helper
        // only, and the calling test continues.
        ASSERT_FALSE(sent.empty()) << path;
        EXPECT_EQ(sent.back().header("X-User-Login"), login) << path;
        EXPECT_EQ(sent.back().header("X-User-Key"), key) << path;
    }

    // Starts with nobody signed in and returns the open sign-in window; the
    // service's later answers to who the user is are `me_after`.
    support::fake_login_dialog* start_signed_out(std::optional<scripted_response> me_after = std::nullopt)
    {
        // Answers for one path are used in the order they are scripted: this 401 meets the
        // question asked at the start, and `me_after` the one asked after a sign-in. Swapping the
        // two would sign the user in at once and leave no sign-in window to return.
        server->on("GET", "/api/me", {401, R"({"code": "UNAUTHORIZED"})"});
        if (me_after)
            server->on("GET", "/api/me", *me_after);
        make_app();
        app->start();
        settle();
        // May be null when the start went elsewhere, so callers check it before use.
        return app->windows.open_login();
    }

    // Tells an absent setting (no value) from an empty one. Tests that accept both add
    // value_or(""); a plain comparison with "" fails when the setting is absent.
    std::optional<std::string> setting(const char* key) const { return app->settings.value(key); }

    // Made with the fixture so that a test can script answers before the application exists.
    std::unique_ptr<support::test_http_server> server = std::make_unique<support::test_http_server>();
    // Declared after the server so that it is destroyed first: the application may still have a
    // request to that server under way.
    std::unique_ptr<test_application> app;
};

// ---------------------------------------------------------------------------
// Start

TEST_F(account_flow_test, start_is_routed_by_the_services_answer_and_the_stored_credentials)
{
    struct row {
        const char* label;
        const char* user; // stored login, or null
        const wchar_t* stored_key; // in the credential store, or null
        const char* api_key; // the old plain-text setting, or null
        bool store_available;
        scripted_response me;
        // The credentials expected on the newest request to /api/me; empty strings where no login
        // or key is to be sent.
        std::string sent_login, sent_key;
        // The kinds of the windows still open once all is settled. The loading window is not
        // listed in any row because it must have closed by then.
        std::vector<std::string> open_windows;
        std::vector<recorded_box> boxes;
        bool signed_in;
        std::optional<std::wstring> key_in_store_afterwards; // for the stored login
    };
    // The rows vary what is stored and what the service answers. For example, with the old setting
    // "legacy" and no stored key, the request carries "legacy" and the store holds it afterwards;
    // with "k1" stored as well, "k1" is sent and stays. With the store unavailable and no old key,
    // the read fails, an empty key is sent, the 401 opens the sign-in window, and the entry "k1"
    // is still there untouched.
    const std::vector<row> rows = {
        {"nothing stored: sign-in window",
         nullptr,
         nullptr,
         nullptr,
         true,
         {401, "{}"},
         "",
         "",
         {"login"},
         {},
         false,
         std::nullopt},
        {"remembered and signed in",
         "ann@example.com",
         L"k1",
         nullptr,
         true,
         {200, me_ann},
         "ann@example.com",
         "k1",
         {},
         {},
         true,
         L"k1"},
        {"e-mail not verified",
         "ann@example.com",
         L"k1",
         nullptr,
         true,
         {403, R"({"code": "EMAIL_NOT_VERIFIED"})"},
         "ann@example.com",
         "k1",
         {"verification"},
         {},
         false,
         L"k1"},
        {"signed in but unverified",
         "ann@example.com",
         L"k1",
         nullptr,
         true,
         {200, me_unverified},
         "ann@example.com",
         "k1",
         {"verification"},
         {},
         false,
         L"k1"},
        {"no connection",
         "ann@example.com",
         L"k1",
         nullptr,
         true,
         unavailable,
         "ann@example.com",
         "k1",
         {},
         {{"error", L"Connection Error", L"Can't connect to server: " + unavailable_text}},
         false,
         L"k1"},
        {"old key moves into an empty store",
         "ann@example.com",
         nullptr,
         "legacy",
         true,
         {200, me_ann},
         "ann@example.com",
         "legacy",
         {},
         {},
         true,
         L"legacy"},
        {"a stored key wins over the old one",
         "ann@example.com",
         L"k1",
         "legacy",
         true,
         {200, me_ann},
         "ann@example.com",
         "k1",
         {},
         {},
         true,
         L"k1"},
        {"unavailable store: a failed read is no key",
         "ann@example.com",
         L"k1",
         nullptr,
         false,
         {401, "{}"},
         "ann@example.com",
         "",
         {"login"},
         {},
         false,
         L"k1"},
        {"unavailable store: the old key serves this session only",
         "ann@example.com",
         nullptr,
         "legacy",
         false,
         {200, me_ann},
         "ann@example.com",
         "legacy",
         {},
         {{"error", L"Credential Store Error",
           store_error_prefix + support::in_memory_credential_store::unavailable_error}},
         true,
         std::nullopt},
    };
    for (const row& r : rows) {
        // The checks below are shared by all rows; the label in the trace tells which row failed.
        SCOPED_TRACE(r.label);
        server->on("GET", "/api/me", r.me);
        make_app();
        // A null login leaves the setting absent, as on a first start, rather than writing an
        // empty one.
        if (r.user)
            app->settings.write("user", std::string(r.user));
        // Written straight into the store's map, not through its interface, so a row can hold a
        // key that the unavailable store then fails to read.
        if (r.stored_key)
            app->store.entries[L"ann@example.com"] = r.stored_key;
        if (r.api_key)
            app->settings.write("api_key", std::string(r.api_key));
        // Must come before start(), which queues the read of the key.
        app->store.set_available(r.store_available);

        app->start();
        settle();

        expect_credentials("/api/me", r.sent_login, r.sent_key);
        EXPECT_EQ(app->windows.open_kinds(), r.open_windows);
        EXPECT_EQ(app->boxes, r.boxes);
        // The list of text actions stands for the session here: it is expected to exist exactly in
        // the rows that end signed in.
        EXPECT_EQ(app->get_text_action_list() != nullptr, r.signed_in);
        EXPECT_EQ(app->user_email, r.signed_in ? L"ann@example.com" : L"");
        // kinds() and records() keep closed windows too, in the order they were opened, so the
        // first entry is the loading window even when another one followed.
        EXPECT_EQ(app->windows.kinds().front(), "loading");
        EXPECT_TRUE(app->windows.records().front()->closed);
        // The old plain-text key is never left behind.
        EXPECT_EQ(setting("api_key").value_or(""), "");
        // Uses find because some rows expect no entry, where at() would throw.
        const auto stored = app->store.entries.find(L"ann@example.com");
        // With both sides optional, a missing entry, an unexpected one and a wrong key all fail in
        // the same comparison.
        EXPECT_EQ(stored == app->store.entries.end() ? std::nullopt : std::optional<std::wstring>(stored->second),
                  r.key_in_store_afterwards);
        // The application goes before the server it talks to is replaced.
        app.reset();
        server = std::make_unique<support::test_http_server>(); // a fresh script for the next row
    }
}

// ---------------------------------------------------------------------------
// Failures of the sign-in and verification windows

TEST_F(account_flow_test, every_failure_shows_its_box_and_then_tells_the_window)
{
    struct row {
        const char* label;
        const char* path;
        scripted_response response;
        bool verification; // the request comes from the verification window
        // Exactly one of `ask` and `ask_verification` is set in a row, and `verification` must
        // agree with it: the loop calls the one the flag selects, and calling an empty
        // std::function throws.
        std::function<void(support::fake_login_dialog&)> ask;
        std::function<void(support::fake_email_verification_dialog&)> ask_verification;
        recorded_box box;
        // The call as the fake window records it, with its argument where that matters, as in
        // "on_password_recovery_completed(false)".
        std::string window_call;
        // Whether the box is shown before the window is told. Both resend rows have false: there
        // the window hears first, whether the resend failed or succeeded.
        bool box_first;
    };
    using login = support::fake_login_dialog;
    using verification = support::fake_email_verification_dialog;
    // A general failure shows the service's error text, mostly after a sentence of its own;
    // registration shows the text alone. An error code the program knows gets a fixed sentence
    // instead: the two 422 answers to a reset share a title and a window call and differ only in
    // the box's text.
    const std::vector<row> rows = {
        {"wrong password",
         "/api/auth/login",
         {401, R"({"code": "INVALID_CREDENTIALS"})"},
         false,
         [](login& w) { w.login_requested(L"ann@example.com", L"pw"); },
         nullptr,
         {"error", L"Login Error", L"Invalid user email or password."},
         "on_login_failed",
         true},
        {"sign-in fails",
         "/api/auth/login",
         unavailable,
         false,
         [](login& w) { w.login_requested(L"ann@example.com", L"pw"); },
         nullptr,
         {"error", L"Login Failed", L"Login failed: " + unavailable_text},
         "on_login_failed",
         true},
        {"registration fails",
         "/api/auth/register",
         unavailable,
         false,
         [](login& w) { w.register_requested(L"ann@example.com", L"Ann", L"pw", L"invite"); },
         nullptr,
         {"error", L"Registration Failed", unavailable_text},
         "on_register_failed",
         true},
        {"recovery fails",
         "/api/auth/password-recovery/request",
         unavailable,
         false,
         [](login& w) { w.password_recovery_requested(L"ann@example.com"); },
         nullptr,
         {"error", L"Password Recovery Failed", L"Could not send password recovery email: " + unavailable_text},
         "on_password_recovery_completed(false)",
         true},
        {"reset fails",
         "/api/auth/password-recovery/reset",
         unavailable,
         false,
         [](login& w) { w.password_reset_requested(L"123456", L"new"); },
         nullptr,
         {"error", L"Password Reset Failed", L"Could not reset password: " + unavailable_text},
         "on_password_reset_failed",
         true},
        {"reset with an invalid code",
         "/api/auth/password-recovery/reset",
         {422, R"({"code": "INVALID_PASSWORD_RECOVERY_CODE"})"},
         false,
         [](login& w) { w.password_reset_requested(L"123456", L"new"); },
         nullptr,
         {"error", L"Password Reset Failed", L"Invalid recovery code."},
         "on_password_reset_failed",
         true},
        {"reset with an expired code",
         "/api/auth/password-recovery/reset",
         {422, R"({"code": "PASSWORD_RECOVERY_CODE_EXPIRED"})"},
         false,
         [](login& w) { w.password_reset_requested(L"123456", L"new"); },
         nullptr,
         {"error", L"Password Reset Failed", L"Recovery code has expired. Request a new code."},
         "on_password_reset_failed",
         true},
        {"verification fails",
         "/api/auth/verify-email",
         unavailable,
         true,
         nullptr,
         [](verification& w) { w.verify_requested(L"123456"); },
         {"error", L"Email Verification Failed", L"Email verification failed: " + unavailable_text},
         "on_verification_failed",
         true},
        {"resend fails",
         "/api/auth/verification-email/resend",
         unavailable,
         true,
         nullptr,
         [](verification& w) { w.resend_requested(); },
         {"error", L"Verification Email Failed", L"Could not send verification email: " + unavailable_text},
         "on_resend_completed",
         false},
        {"resend succeeds",
         "/api/auth/verification-email/resend",
         {200, "{}"},
         true,
         nullptr,
         [](verification& w) { w.resend_requested(); },
         {"info", L"Verification Email Sent",
          L"A new verification email was sent. Please check your email and enter the verification code."},
         "on_resend_completed",
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // The answer to the start decides which window opens: 403 with this code leads to
        // verification, a bare 401 to the sign-in window.
        server->on("GET", "/api/me",
                   r.verification ? scripted_response{403, R"({"code": "EMAIL_NOT_VERIFIED"})"}
                                  : scripted_response{401, "{}"});
        server->on("POST", r.path, r.response);
        make_app();
        // A remembered login and key are planted so that the checks at the end of the row can show
        // that a failure leaves them alone.
        app->settings.write("user", std::string("ann@example.com"));
        app->store.entries[L"ann@example.com"] = L"k1";
        app->start();
        settle();

        // Points into the record of the window just opened, so the calls made after the request
        // show up through it. It is taken before the request is sent, while back() is still that
        // window.
        std::vector<std::string>* calls = nullptr;
        if (r.verification) {
            auto* window = app->windows.open_verification();
            ASSERT_NE(window, nullptr);
            calls = &app->windows.records().back()->calls;
            r.ask_verification(*window);
        } else {
            auto* window = app->windows.open_login();
            ASSERT_NE(window, nullptr);
            calls = &app->windows.records().back()->calls;
            r.ask(*window);
        }
        settle();
        EXPECT_EQ(app->boxes, std::vector<recorded_box>{r.box});
        // Comparing the whole list also shows that the window was told once and was not closed,
        // since a "close" would be listed too.
        EXPECT_EQ(*calls, std::vector<std::string>{r.window_call});
        // Rebuilds the journal's entries from the row: a wrong password gives "box Login Error"
        // and "login on_login_failed".
        const std::string box = "box " + utf::to_qstring(r.box.title).toStdString();
        const std::string call = std::string(r.verification ? "verification " : "login ") + r.window_call;
        // The range below starts two entries before the end, which is undefined for a shorter
        // journal.
        ASSERT_GE(app->journal.size(), 2u);
        // Boxes and window calls are recorded in separate lists that say nothing of their order
        // relative to each other; the journal holds both in one sequence.
        const std::vector<std::string> last_two(app->journal.end() - 2, app->journal.end());
        EXPECT_EQ(last_two,
                  r.box_first ? (std::vector<std::string>{box, call}) : (std::vector<std::string>{call, box}));
        // Nothing stored changes after a failure.
        EXPECT_EQ(setting("user"), "ann@example.com");
        EXPECT_EQ(app->store.entries.at(L"ann@example.com"), L"k1");
        // The window stays open after the failure, so the user can try again.
        EXPECT_EQ(app->windows.open_kinds().size(), 1u);
        app.reset();
        server = std::make_unique<support::test_http_server>();
    }
}

TEST_F(account_flow_test, a_recovery_that_succeeds_moves_the_window_on_without_a_box)
{
    server->on("POST", "/api/auth/password-recovery/request", {200, "{}"});
    auto* window = start_signed_out();
    ASSERT_NE(window, nullptr);
    window->password_recovery_requested(L"ann@example.com");
    settle();
    EXPECT_TRUE(app->boxes.empty());
    // The argument tells success from the failure row of the test above, which expects false. No
    // "close" follows: the same window carries on.
    EXPECT_EQ(app->windows.records().back()->calls, std::vector<std::string>{"on_password_recovery_completed(true)"});
}

// ---------------------------------------------------------------------------
// Successful sign-in, registration and reset

TEST_F(account_flow_test, a_success_stores_the_login_and_key_and_the_next_request_carries_them)
{
    struct row {
        const char* label;
        const char* path;
        const char* reply;
        std::function<void(support::fake_login_dialog&)> ask;
        std::wstring login, key;
    };
    const std::vector<row> rows = {
        {"sign-in", "/api/auth/login", R"({"userKey": "k-login"})",
         [](support::fake_login_dialog& w) { w.login_requested(L"ann@example.com", L"pw"); }, L"ann@example.com",
         L"k-login"},
        {"registration", "/api/auth/register", R"({"userKey": "k-register"})",
         [](support::fake_login_dialog& w) { w.register_requested(L"ann@example.com", L"Ann", L"pw", L"inv"); },
         L"ann@example.com", L"k-register"},
        // The service's login, not what was typed on the recovery step.
        {"password reset", "/api/auth/password-recovery/reset",
         R"({"userLogin": "ann.s@example.com", "userKey": "k-reset"})",
         [](support::fake_login_dialog& w) { w.password_reset_requested(L"123456", L"new"); }, L"ann.s@example.com",
         L"k-reset"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        server->on("POST", r.path, {200, r.reply});
        // The start gets 401 and opens the sign-in window; the question asked again after the
        // success gets me_ann and completes the session.
        auto* window = start_signed_out(scripted_response{200, me_ann});
        ASSERT_NE(window, nullptr);
        r.ask(*window);
        settle();
        EXPECT_TRUE(app->boxes.empty());
        EXPECT_EQ(app->settings.get<std::wstring>("user", L""), r.login);
        EXPECT_EQ(app->store.entries.at(r.login), r.key);
        // Window 0 is the loading window and window 1 the sign-in window. The index is fixed
        // because back() would be a later window if one opened after the sign-in.
        EXPECT_EQ(app->windows.records().at(1)->calls, std::vector<std::string>{"close"});
        // The newest request to /api/me must be the one sent after the success, with the new
        // credentials, not the one from the start.
        expect_credentials("/api/me", utf::to_qstring(r.login).toStdString(), utf::to_qstring(r.key).toStdString());
        EXPECT_NE(app->get_text_action_list(), nullptr);
        EXPECT_TRUE(app->windows.open_kinds().empty());
        app.reset();
        server = std::make_unique<support::test_http_server>();
    }
}

// The caches belong to the remembered login. When the same login signs in again they may be shown
// at once; under another login they would show one user's documents to someone else.
TEST_F(account_flow_test, another_users_sign_in_starts_without_the_cached_documents_and_actions)
{
    struct row {
        const wchar_t* email;
        std::size_t cached; // documents and actions shown from the caches
    };
    // Ann is the remembered user in both runs: her own sign-in finds the one cached entry, Bob's
    // finds none.
    for (const row& r : {row{L"ann@example.com", 1}, row{L"bob@example.com", 0}}) {
        SCOPED_TRACE(utf::to_qstring(r.email).toStdString());
        server->on("GET", "/api/actions", unavailable); // the caches stay as they are
        server->on("GET", "/api/documents", unavailable);
        server->on("POST", "/api/auth/login", {200, R"({"userKey": "k2"})"});
        auto* window = start_signed_out(scripted_response{200, me_ann});
        ASSERT_NE(window, nullptr);
        // Ann was remembered, but her key no longer signs in.
        app->settings.write("user", std::string("ann@example.com"));
        // A cached list is a size and its entries by index. Each list gets one entry, written
        // after the start and before the sign-in, so what happens to it is the work of the sign-in
        // alone.
        for (const char* list : {"document_list", "text_actions"}) {
            app->settings.write(std::string(list) + "/size", std::string("1"));
            app->settings.write(std::string(list) + "/0/id", std::string("7"));
            app->settings.write(std::string(list) + "/0/name", std::string("Ann's"));
            app->settings.write(std::string(list) + "/0/prompt", std::string("p"));
        }
        window->login_requested(r.email, L"pw");
        settle();
        // The braces make a list of one element, not a list of that size: for Bob it is {0}. So
        // the check also demands that the count was taken exactly once.
        EXPECT_EQ(app->cached_actions_at_login, std::vector<std::size_t>{r.cached});
        EXPECT_EQ(app->cached_documents_at_start, std::vector<std::size_t>{r.cached});
        app.reset();
        server = std::make_unique<support::test_http_server>();
    }
}

// Ann signed in on an earlier start; her key no longer signs in, and nobody
// signed out. Whoever signs in next leaves exactly one entry in the store:
// their own.
TEST_F(account_flow_test, the_next_login_leaves_only_its_own_key_in_the_store)
{
    struct row {
        const char* label;
        const wchar_t* email;
    };
    for (const row& r : {row{"another login", L"bob@example.com"}, row{"the same login", L"ann@example.com"}}) {
        SCOPED_TRACE(r.label);
        // The earlier start: Ann signs in.
        server->on("POST", "/api/auth/login", {200, R"({"userKey": "k-ann"})"});
        auto* window = start_signed_out(scripted_response{200, me_ann});
        ASSERT_NE(window, nullptr);
        window->login_requested(L"ann@example.com", L"pw");
        settle();
        // An ASSERT, because the second half means nothing unless Ann's key was really stored. The
        // whole map is compared so that no other entry goes unnoticed.
        ASSERT_EQ(app->store.entries, (std::map<std::wstring, std::wstring>{{L"ann@example.com", L"k-ann"}}));
        // The settings and the store go away with the application, so both are copied out here and
        // put into the next one: that is what makes it a restart and not a first start.
        std::map<std::string, std::string> settings;
        for (const std::string& key : app->settings.keys())
            settings[key] = *app->settings.value(key);
        const std::map<std::wstring, std::wstring> entries = app->store.entries;
        app.reset();

        // The next start: the service answers that nobody is signed in.
        server = std::make_unique<support::test_http_server>();
        // The first answer refuses the remembered key, the second accepts the key from the new
        // sign-in. start_signed_out is not used here, as it would start the application before the
        // saved state was put back.
        server->on("GET", "/api/me", {401, R"({"code": "UNAUTHORIZED"})"});
        server->on("GET", "/api/me", {200, me_ann});
        server->on("POST", "/api/auth/login", {200, R"({"userKey": "k-next"})"});
        make_app();
        for (const auto& [key, value] : settings)
            app->settings.set_value(key, value);
        app->store.entries = entries;
        app->start();
        settle();
        // Shows that the restart did use Ann's remembered login and key; otherwise the store check
        // below would prove nothing about replacing them.
        expect_credentials("/api/me", "ann@example.com", "k-ann");
        ASSERT_NE(app->windows.open_login(), nullptr);
        app->windows.open_login()->login_requested(r.email, L"pw");
        settle();

        EXPECT_TRUE(app->boxes.empty());
        // For Bob this means that Ann's entry was removed, for Ann that "k-next" replaced "k-ann".
        EXPECT_EQ(app->store.entries, (std::map<std::wstring, std::wstring>{{r.email, L"k-next"}}));
        EXPECT_EQ(app->settings.get<std::wstring>("user", L""), r.email);
        expect_credentials("/api/me", utf::to_qstring(r.email).toStdString(), "k-next");
        app.reset();
        server = std::make_unique<support::test_http_server>();
    }
}

// The key then lives in memory alone: the user is told, the session works, and no setting may take
// the key as a fallback.
TEST_F(account_flow_test, a_key_that_cannot_be_stored_serves_this_session_and_is_written_nowhere_else)
{
    server->on("POST", "/api/auth/login", {200, R"({"userKey": "k-secret"})"});
    auto* window = start_signed_out(scripted_response{200, me_ann});
    ASSERT_NE(window, nullptr);
    // Switched off only after the start, so that the write after the sign-in is what fails and one
    // box is expected.
    app->store.set_available(false);
    window->login_requested(L"ann@example.com", L"pw");
    settle();
    EXPECT_EQ(
        app->boxes,
        (std::vector<recorded_box>{{"error", L"Credential Store Error",
                                    store_error_prefix + support::in_memory_credential_store::unavailable_error}}));
    expect_credentials("/api/me", "ann@example.com", "k-secret");
    EXPECT_NE(app->get_text_action_list(), nullptr);
    // Searches within every value rather than comparing, so a key embedded in a longer setting is
    // found as well.
    for (const std::string& key : app->settings.keys())
        EXPECT_EQ(app->settings.value(key)->find("k-secret"), std::string::npos) << key;
}

// A second sign-in from the same window takes the place of the first. The first would have
// succeeded, so if its answer still counted, a key would be stored, the login set and the window
// closed.
TEST_F(account_flow_test, a_replaced_request_never_completes)
{
    scripted_response slow{200, R"({"userKey": "k-first"})"};
    // Long enough that the first request is still unanswered when the second is made.
    slow.delay = std::chrono::seconds(3);
    server->on("POST", "/api/auth/login", slow);
    server->on("POST", "/api/auth/login", {401, "{}"});
    auto* window = start_signed_out();
    ASSERT_NE(window, nullptr);
    window->login_requested(L"first@example.com", L"pw");
    // The first request must have reached the server before the second is sent; otherwise the
    // second could take the slow answer meant for the first.
    ASSERT_TRUE(app->pump_until([&] { return server->request_count() == 2; })); // /api/me and the first sign-in
    window->login_requested(L"second@example.com", L"wrong");
    settle();
    EXPECT_EQ(app->boxes, (std::vector<recorded_box>{{"error", L"Login Error", L"Invalid user email or password."}}));
    // One failure for the two requests: the replaced one reports nothing to the window, neither
    // success nor failure.
    EXPECT_EQ(app->windows.records().at(1)->calls, std::vector<std::string>{"on_login_failed"});
    EXPECT_TRUE(app->store.entries.empty());
    EXPECT_EQ(setting("user").value_or(""), "");
}

// Nothing is checked after either reset: the test is that destruction with work outstanding ends
// cleanly, without a callback reaching the destroyed application.
TEST_F(account_flow_test, destroyed_with_a_store_read_or_a_request_pending)
{
    server->on("GET", "/api/me", {200, me_ann});
    make_app();
    app->start(); // the key read is queued
    // Confirms that the key read is still waiting when the application is destroyed; without it
    // the reset would test nothing.
    EXPECT_EQ(app->queue().pending_count(), 1u);
    app.reset();

    scripted_response slow{200, me_ann};
    slow.delay = std::chrono::seconds(3);
    server->on("GET", "/api/me", slow);
    make_app();
    app->start();
    // Runs the queued key read by hand. settle() would not do, as it waits until no request is
    // live, and a live request is what this part needs.
    app->queue().run_pending();
    ASSERT_TRUE(app->pump_until([&] { return server->request_count() == 2; }));
    EXPECT_EQ(app->live_request_count(), 1u);
    app.reset();
}

// Accepting the code does not itself sign the user in: the program asks /api/me again and is
// routed by that answer, which may still say that the address is unverified.
TEST_F(account_flow_test, a_verified_code_asks_again_who_the_user_is)
{
    for (const bool still_unverified : {false, true}) {
        SCOPED_TRACE(still_unverified ? "still unverified" : "verified");
        // The first answer opens the verification window; the second meets the question asked
        // after the code was accepted.
        server->on("GET", "/api/me", {403, R"({"code": "EMAIL_NOT_VERIFIED"})"});
        server->on("GET", "/api/me", {200, still_unverified ? me_unverified : me_ann});
        server->on("POST", "/api/auth/verify-email", {200, "{}"});
        make_app();
        app->start();
        settle();
        ASSERT_NE(app->windows.open_verification(), nullptr);
        app->windows.open_verification()->verify_requested(L"123456");
        settle();
        // The second "loading" is the repeated start. A user still unverified gets a new
        // verification window after it, not the old one again.
        EXPECT_EQ(app->windows.kinds(),
                  still_unverified ? (std::vector<std::string>{"loading", "verification", "loading", "verification"})
                                   : (std::vector<std::string>{"loading", "verification", "loading"}));
        // Window 1 is the first verification window, which must be closed and told nothing else.
        EXPECT_EQ(app->windows.records().at(1)->calls, std::vector<std::string>{"close"});
        EXPECT_EQ(app->get_text_action_list() != nullptr, !still_unverified);
        EXPECT_TRUE(app->boxes.empty());
        app.reset();
        server = std::make_unique<support::test_http_server>();
    }
}

// ---------------------------------------------------------------------------
// Profile

TEST_F(account_flow_test, a_profile_update_changes_the_user_before_the_caller_hears_of_it)
{
    // Differs from me_ann in the name alone, so the new display name can only have come from the
    // answer to the update.
    const char* const renamed =
        R"({"user": {"id": 1, "email": "ann@example.com", "name": "Ann S.", "provider": "local", "role": "user"}})";
    server->on("GET", "/api/me", {200, me_ann});
    // The two updates take these answers in turn: the first succeeds, the second fails.
    server->on("PATCH", "/api/me", {200, renamed});
    server->on("PATCH", "/api/me", unavailable);
    make_app();
    app->start();
    settle();
    ASSERT_EQ(app->get_user_display_name(), L"Ann");
    std::vector<std::string> events;
    // Records the name as it is at the moment of the signal, which shows that the user was already
    // changed by then. The scoped connection ends before `events`, which the slot refers to,
    // because it is declared after it.
    boost::signals2::scoped_connection changed = app->user_changed.connect(
        [&] { events.push_back("changed " + utf::to_qstring(app->user_name).toStdString()); });
    const auto record = [&](const async::async_result<net::cloud_client::user_info>& r) {
        events.push_back(r.value ? "ok" : "failed " + utf::to_qstring(r.error).toStdString());
    };

    // The caller holds each handle, as the account settings dialog does.
    auto first = app->update_profile({L"Ann S."}, record);
    // A success brings two events, the signal and the caller's result.
    ASSERT_TRUE(app->pump_until([&] { return events.size() == 2; }));
    auto second = app->update_profile({L"Ann T."}, record);
    // A failure brings one more event, the caller's result; there is no signal, as nothing about
    // the user changed.
    ASSERT_TRUE(app->pump_until([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"changed Ann S.", "ok", "failed Service unavailable"}));
    EXPECT_EQ(app->user_name, L"Ann S.");
    // The failure goes to the caller through its result, so no box may be shown as well.
    EXPECT_TRUE(app->boxes.empty());
    // With no name, the display name falls back to the e-mail address.
    app->user_name.clear();
    EXPECT_EQ(app->get_user_display_name(), L"ann@example.com");
}

// ---------------------------------------------------------------------------
// Sign-out

TEST_F(account_flow_test, sign_out_forgets_the_account_whatever_the_service_answers)
{
    // The second answer is a failure: signing out must have the same effect on this machine even
    // when the service cannot take the request.
    for (const scripted_response& answer : {scripted_response{200, "{}"}, unavailable}) {
        SCOPED_TRACE(answer.status);
        server->on("GET", "/api/me", {200, me_ann});
        server->on("POST", "/api/auth/logout", answer);
        make_app();
        app->settings.write("user", std::string("ann@example.com"));
        app->store.entries[L"ann@example.com"] = L"k1";
        // Planted so that its removal can be checked; an absent setting would pass that check
        // without any work being done.
        app->settings.write("document_list/size", std::string("0"));
        app->start();
        settle();
        ASSERT_NE(app->get_text_action_list(), nullptr);

        app->logout();
        // The session is gone before the service hears of the sign-out.
        EXPECT_EQ(app->get_text_action_list(), nullptr);
        // These checks come before settle(), so the sign-out has to drop the lists and the cached
        // settings within the call itself, not in a later callback.
        EXPECT_EQ(app->get_cloud_document_list(), nullptr);
        EXPECT_EQ(app->get_document_manager(), nullptr);
        EXPECT_FALSE(app->settings.contains("document_list/size"));
        EXPECT_FALSE(app->settings.contains("text_actions/size"));
        settle();

        // The request must still carry Ann's login and key although the session is already gone,
        // so they have to be kept until it has been sent.
        expect_credentials("/api/auth/logout", "ann@example.com", "k1");
        EXPECT_TRUE(app->boxes.empty());
        // Expects an empty value, not a missing setting: a removed setting would fail this
        // comparison. The same holds for "api_key" below.
        EXPECT_EQ(setting("user"), "");
        EXPECT_EQ(setting("api_key"), "");
        EXPECT_TRUE(app->store.entries.empty());
        EXPECT_EQ(app->user_email, L"");
        EXPECT_EQ(app->user_name, L"");
        EXPECT_EQ(app->windows.open_kinds(), std::vector<std::string>{"login"});
        EXPECT_EQ(app->windows.kinds().back(), "login");
        // The window before the last is the one shown during the sign-out, so the sign-in window
        // must follow it directly.
        EXPECT_EQ(app->windows.records().at(app->windows.records().size() - 2)->kind, "logout");
        app.reset();
        server = std::make_unique<support::test_http_server>();
    }
}

// Cancelling while a code is being checked must drop that request: its answer would otherwise
// reach a window that no longer exists.
TEST_F(account_flow_test, cancelling_verification_closes_the_window_and_signs_out_without_touching_it_again)
{
    scripted_response slow{200, "{}"};
    // Keeps the verification unanswered while the window is cancelled.
    slow.delay = std::chrono::seconds(3);
    server->on("GET", "/api/me", {403, R"({"code": "EMAIL_NOT_VERIFIED"})"});
    server->on("POST", "/api/auth/verify-email", slow);
    server->on("POST", "/api/auth/logout", {200, "{}"});
    make_app();
    app->start();
    settle();
    auto* window = app->windows.open_verification();
    ASSERT_NE(window, nullptr);
    // A copy of the record, kept because it is read after the window is gone; `window` itself must
    // not be used after the cancel.
    const auto record = app->windows.records().back();
    window->verify_requested(L"123456");
    // Makes sure that the request is under way, so that there is something for the cancel to
    // interrupt.
    ASSERT_TRUE(app->pump_until([&] { return requests_to("/api/auth/verify-email").size() == 1; }));
    window->cancel_requested();
    settle();
    // The only call is "close"; a late answer to the verification would add another entry.
    EXPECT_EQ(record->calls, std::vector<std::string>{"close"});
    // The record no longer refers to a window once the window is gone.
    EXPECT_EQ(record->window, nullptr);
    EXPECT_EQ(requests_to("/api/auth/logout").size(), 1u);
    EXPECT_EQ(app->windows.open_kinds(), std::vector<std::string>{"login"});
    EXPECT_TRUE(app->boxes.empty());
}

} // namespace
} // namespace quobit::acc
