/*
 * Drives a whole application object through start, sign-in, sign-out, settings trouble and
 * shutdown, and checks what it shows, logs and returns. Each test builds its own
 * recording_ui_application under a name of its own; where boxes or windows matter, a recording
 * theme is installed before it. Constructing the application starts nothing yet: the start comes
 * with a later turn of the event loop, so a test changes app.config between the constructor and
 * the first wait. Results are read from the application's journal, from the theme's list of boxes
 * and from the session getters, which are null while no session exists.
 */
#include "recording_ui_application.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/net/fake_cloud_client.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/runtime/logging.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/app/ui_application.h"
#include "quobit/ui/cloud_documents/cloud_document_list_model.h"
#include "quobit/ui/editor/font_model.h"
#include "quobit/ui/editor/loadable_document_widget.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/platform/qt_keychain_credential_store.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "support/ai_text_parts.h"
#include "support/loop_exit_code.h"
#include "support/test_http_server.h"
#include "support/ui/recording_ui_theme.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using support::recording_ui_application;
using support::recording_ui_theme;

// An entry matches only as a whole string: "start" is not found in a journal that holds just
// "complete_start".
bool contains(const std::vector<std::string>& journal, const std::string& entry)
{
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

// Every UI object of a session exists, or none does.
void expect_session_ui(const recording_ui_application& app, bool present)
{
    // The getters are compared one by one, so a failure names the object that is out of step. The
    // document manager itself is not among them; callers that care about it check
    // get_document_manager() separately.
    EXPECT_EQ(app.get_document_manager_ui() != nullptr, present);
    EXPECT_EQ(app.get_cloud_document_list_model() != nullptr, present);
    EXPECT_EQ(app.get_selected_ai_chat() != nullptr, present);
    EXPECT_EQ(app.get_font_model() != nullptr, present);
    EXPECT_EQ(app.get_cloud_document_actions() != nullptr, present);
    EXPECT_EQ(app.get_document_edit_actions() != nullptr, present);
    EXPECT_EQ(app.get_text_actions_actions() != nullptr, present);
}

TEST(ui_application, posted_actions_run_in_order_on_a_later_turn)
{
    // The start may come in while the events are delivered, and it shows windows.
    recording_ui_theme::install();
    recording_ui_application app("ui_app_posting");
    std::vector<int> runs;
    app.post([&] { runs.push_back(1); });
    app.post([&] { runs.push_back(2); });
    // Nothing may run inside post() itself: a caller can rely on finishing its own work before the
    // posted action begins.
    EXPECT_TRUE(runs.empty());
    support::deliver_events();
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

TEST(ui_application, an_action_still_queued_at_the_end_never_runs)
{
    recording_ui_theme::install();
    // Declared outside the block so that it outlives the application: an action run as late as the
    // destructor would still be seen, and would write to a living variable.
    bool ran = false;
    {
        recording_ui_application app("ui_app_dropped");
        app.post([&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}

// The start check repeats only for about a second while the settings file
// cannot be used; then one box names the file, and the loop ends with 1
// when the box closes. Nothing starts and nothing is written.
TEST(ui_application, unusable_settings_file_is_reported_and_ends_the_program)
{
    auto& theme = recording_ui_theme::install();
    // A folder where the file should be cannot be read, not even by root.
    const QString file = QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + "/Tavrin Systems/ui_app_settings_error.conf";
    // The folder has to be there before the application is constructed, because the settings
    // status is already expected to be bad right after the constructor, before any loop turn.
    ASSERT_TRUE(QDir().mkpath(file));
    recording_ui_application app("ui_app_settings_error");
    // Guards the path put together by hand above. If the application used another file, the folder
    // would block nothing and exec() would have no reason to end.
    ASSERT_EQ(app.get_qsettings().fileName(), file);
    ASSERT_NE(app.get_qsettings().status(), QSettings::NoError);

    EXPECT_EQ(app.exec(), 1);

    ASSERT_EQ(theme.boxes.size(), 1u);
    EXPECT_EQ(theme.boxes[0].kind, recording_ui_theme::box_kind::error_with_callback);
    EXPECT_EQ(theme.boxes[0].title, "Settings Error");
    EXPECT_TRUE(theme.boxes[0].text.contains(file)) << theme.boxes[0].text.toStdString();
    EXPECT_FALSE(contains(app.journal, "start"));
    // The folder must still be a folder and still be empty: the failed start neither replaced it
    // nor left a file inside it.
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_TRUE(QDir(file).isEmpty());
    QDir(file).removeRecursively();
}

// A settings change that cannot be written back once the program runs (a
// read-only settings folder, a full disk) is told in the theme's box, once per
// run: the later changes fail the same way and add no box.
TEST(ui_application, a_settings_change_that_cannot_be_saved_is_reported_once)
{
    enum class trouble { folder_in_the_files_place, read_only_folder };
    // Each round has its own application and its own settings name, so the second round starts
    // without the first one's files and without its "already reported" state.
    for (trouble t : {trouble::folder_in_the_files_place, trouble::read_only_folder}) {
        const bool read_only = t == trouble::read_only_folder;
        SCOPED_TRACE(read_only ? "read-only folder" : "a folder in the file's place");
        auto& theme = recording_ui_theme::install();
        recording_ui_application app(read_only ? "ui_app_settings_read_only" : "ui_app_settings_unwritable");
        // The text actions object serves these tests as the sign that the start is done: where the
        // same wait is used below, "complete_start" is expected in the journal and the whole
        // session UI in place right after it.
        ASSERT_TRUE(support::wait_until([&] { return app.get_text_actions_actions() != nullptr; }));
        support::deliver_events();
        // The count of one box at the end means something only if the start itself has shown none.
        ASSERT_TRUE(theme.boxes.empty());
        QSettings& settings = app.get_qsettings();
        // Writes out what the start has changed, so that the file exists and the first write to
        // fail is the one this test makes.
        settings.sync();
        const QString file = settings.fileName();
        const QString folder = QFileInfo(file).absolutePath();
        ASSERT_TRUE(QFileInfo::exists(file));

        if (read_only) {
            // The file keeps its own permissions. What is taken away is creating, renaming or
            // removing entries in its folder, while reading and entering it stay possible.
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Whoever may write anyway (root) cannot see this trouble.
            QFile probe(folder + "/probe");
            if (probe.open(QIODevice::WriteOnly)) {
                probe.close();
                probe.remove();
                // The `continue` below skips the clean-up at the end of the round, so the
                // permissions are given back here.
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                std::cout << "[ NOTE     ] read-only folder not tried: this user writes into read-only folders\n";
                continue;
            }
        } else {
            // Nothing can be written there, not even by root.
            ASSERT_TRUE(QFile::remove(file));
            // The file had to be removed first: mkpath cannot make a folder where a file of that
            // name exists.
            ASSERT_TRUE(QDir().mkpath(file));
        }

        // The first change must bring the box by itself, without an explicit sync by the test.
        app.get_settings_storage().write("user", std::wstring(L"ann@example.com"));
        EXPECT_TRUE(support::wait_until([&] { return !theme.boxes.empty(); }));
        app.get_settings_storage().write("user", std::wstring(L"bob@example.com"));
        // Goes to QSettings directly, past the storage object used above, so that both ways of
        // changing a setting are covered by the one report.
        settings.setValue("files/recent", QStringList{"/tmp/a.txt"});
        support::deliver_events();

        // Undone before the assertions that follow: a failing ASSERT leaves the test at once and
        // would leave the read-only folder or the blocking folder behind.
        if (read_only)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            QDir(file).removeRecursively();
        ASSERT_EQ(theme.boxes.size(), 1u);
        EXPECT_EQ(theme.boxes[0].kind, recording_ui_theme::box_kind::error);
        EXPECT_EQ(theme.boxes[0].title, "Settings Error");
        EXPECT_EQ(theme.boxes[0].text, "Can't save settings: The settings file " + file + " cannot be written.");
        // The changes hold for this run.
        EXPECT_EQ(app.get_settings_storage().get<std::wstring>("user", L""), L"bob@example.com");
    }
}

TEST(ui_application, start_with_the_fake_cloud_builds_the_session_ui)
{
    auto& theme = recording_ui_theme::install();
    recording_ui_application app("ui_app_fake_start");
    ASSERT_TRUE(support::wait_until([&] { return app.get_text_actions_actions() != nullptr; }));

    // The configuration is left as constructed here, so this also pins down that the recording
    // application uses the fake cloud unless a test turns it off.
    EXPECT_NE(dynamic_cast<quobit::net::fake_cloud_client*>(&app.get_cloud_client()), nullptr);
    EXPECT_EQ(app.journal.front(), "start");
    EXPECT_TRUE(contains(app.journal, "loading"));
    EXPECT_TRUE(contains(app.journal, "complete_start"));
    expect_session_ui(app, true);
    ASSERT_NE(app.get_document_manager(), nullptr);
    EXPECT_TRUE(theme.boxes.empty());

    // The built-in text actions seeded the empty service.
    std::vector<std::wstring> names;
    for (const auto& action : app.get_default_text_actions())
        names.push_back(action.name);
    // The vectors are compared whole, so the order of the built-in actions counts as well as their
    // names.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Check Grammar", L"Improve Text", L"Enrich Text"}));
}

TEST(ui_application, sign_out_drops_the_session_ui_and_the_next_start_builds_it_anew)
{
    recording_ui_theme::install();
    recording_ui_application app("ui_app_sign_out");
    ASSERT_TRUE(support::wait_until([&] { return app.get_text_actions_actions() != nullptr; }));
    QWidget window;
    app.set_main_window(&window);
    // Kept to compare addresses after the sign-out: the cloud client belongs to the application
    // and survives, while the objects of the session are dropped.
    quobit::net::cloud_client* client = &app.get_cloud_client();

    app.close_session();
    expect_session_ui(app, false);
    EXPECT_EQ(app.get_document_manager(), nullptr);
    EXPECT_EQ(app.get_main_window(), nullptr);
    EXPECT_EQ(&app.get_cloud_client(), client);

    bool done = false;
    // The callback, not a getter, tells that the login is complete; the session UI must be whole
    // by the time it is called.
    app.complete_login([&] { done = true; });
    ASSERT_TRUE(support::wait_until([&] { return done; }));
    expect_session_ui(app, true);
    ASSERT_NE(app.get_document_manager(), nullptr);
    // A model built anew has to show the items its list already holds. An empty model over a
    // filled list would pass the null checks above and fail here.
    EXPECT_EQ(app.get_cloud_document_list_model()->rowCount(),
              static_cast<int>(app.get_cloud_document_list()->get_items().size()));
}

TEST(ui_application, boxes_have_the_main_window_as_parent_while_there_is_one)
{
    auto& theme = recording_ui_theme::install();
    recording_ui_application app("ui_app_boxes");
    // Shown before there is a main window, so box 0 has no parent; box 1 comes after
    // set_main_window and must have exactly that window.
    app.show_error(L"Title", L"Message");
    QWidget window;
    app.set_main_window(&window);
    app.show_info(L"Info", L"Text");
    ASSERT_EQ(theme.boxes.size(), 2u);
    EXPECT_FALSE(theme.boxes[0].had_parent);
    EXPECT_EQ(theme.boxes[0].kind, recording_ui_theme::box_kind::error);
    EXPECT_EQ(theme.boxes[0].title, "Title");
    EXPECT_EQ(theme.boxes[1].parent, &window);
    EXPECT_EQ(theme.boxes[1].kind, recording_ui_theme::box_kind::information);
}

TEST(ui_application, the_http_cloud_client_is_used_without_the_fake_cloud)
{
    recording_ui_theme::install();
    support::test_http_server server;
    recording_ui_application app("ui_app_http");
    // Still in time although the application is already constructed: the client is chosen at the
    // start, which waits for the event loop.
    app.config.set_fake_cloud(false);
    app.config.set_server_url(utf::to_wstring(QString::fromStdString(server.url())));
    // The server has been given no answers, so the test waits only for the start to be noted and
    // does not expect a session.
    ASSERT_TRUE(support::wait_until([&] { return contains(app.journal, "start"); }));
    EXPECT_NE(dynamic_cast<quobit::net::http_cloud_client*>(&app.get_cloud_client()), nullptr);
}

// A document list the service cannot give is reported once; the session
// starts all the same.
TEST(ui_application, a_document_list_that_cannot_be_loaded_is_reported)
{
    auto& theme = recording_ui_theme::install();
    support::test_http_server server;
    // The user and the actions are answered normally, which leaves the document list as the only
    // request that fails.
    server.on(
        "GET", "/api/me",
        {200,
         R"({"user": {"id": 1, "email": "ann@example.com", "name": "Ann", "provider": "local", "role": "user"}})"});
    server.on("GET", "/api/actions", {200, R"({"actions": []})"});
    server.on("GET", "/api/documents", {503, R"({"code": "SERVICE_UNAVAILABLE", "message": "down"})"});
    recording_ui_application app("ui_app_list_error");
    app.config.set_fake_cloud(false);
    app.config.set_server_url(utf::to_wstring(QString::fromStdString(server.url())));
    ASSERT_TRUE(support::wait_until([&] { return !theme.boxes.empty(); }));
    EXPECT_EQ(theme.boxes[0].kind, recording_ui_theme::box_kind::error);
    EXPECT_EQ(theme.boxes[0].title, "Document List Error");
    // The text follows from the code SERVICE_UNAVAILABLE; the reply's own message, "down", does
    // not appear in the box.
    EXPECT_EQ(theme.boxes[0].text.toStdString(), "Can't load document list: Service unavailable");
    expect_session_ui(app, true);
}

// The program ends while the service still holds the first request open:
// the request is stopped while the Qt application exists, and nothing leaks
// or is touched after it is gone (the sanitizers report either).
TEST(ui_application, ending_with_a_request_in_flight_is_clean)
{
    recording_ui_theme::install();
    support::test_http_server server;
    support::scripted_response slow(200, R"({"email": "a@b.c"})");
    // Far longer than the test takes, so the answer cannot arrive before the application is gone.
    slow.delay = std::chrono::seconds(60);
    server.on("GET", "/api/me", slow);
    // Starts at -1 so that the 0 expected below can only have come from exec().
    int exit_code = -1;
    {
        recording_ui_application app("ui_app_exit");
        app.config.set_fake_cloud(false);
        app.config.set_server_url(utf::to_wstring(QString::fromStdString(server.url())));
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Both sides must agree that the request is open: the server has received it and the
            // application still counts it as live. Leaving the loop earlier could end the program
            // before there was anything to stop.
            if (server.request_count() > 0 && app.live_request_count() > 0)
                QCoreApplication::exit(0);
        });
        poll.start(5);
        exit_code = app.exec();
        // Leaving the loop does not stop the request. It is still live here, so the end of this
        // block, which destroys the application, is what has to stop it.
        EXPECT_EQ(app.live_request_count(), 1u);
    }
    EXPECT_EQ(exit_code, 0);
    server.stop();
}

// Notes every request to end the event loop that reaches the application.
class quit_watch : public QObject {
public:
    // The watch keeps a reference and removes its filter in the destructor, so it must be
    // destroyed before the application, as it is when declared after it.
    explicit quit_watch(QObject& application) : application_(application) { application_.installEventFilter(this); }
    ~quit_watch() override { application_.removeEventFilter(this); }

    bool quit_requested = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application object sees the events of other objects too, so the receiver
        // is checked as well as the type.
        if (watched == &application_ && event->type() == QEvent::Quit)
            quit_requested = true;
        // The event is passed on, not swallowed: a quit is noted and still takes effect.
        return QObject::eventFilter(watched, event);
    }

private:
    QObject& application_;
};

// The sign-in and verification windows are the only windows while nobody is
// signed in: Escape must neither hide them nor end the program. Their close
// button still does, as their Exit and Logout links lead out.
TEST(ui_application, escape_leaves_the_sign_in_and_verification_windows_open_and_the_program_running)
{
    // One refusal of /api/me and the window it leads to. `window` is also the journal entry
    // expected for it: a 401 gives the entry "login" and the title "Login", a 403 gives
    // "verification" and "Email verification".
    struct row {
        const char* window;
        support::scripted_response me;
        QString title;
    };
    const row rows[] = {
        {"login", {401, R"({"code": "UNAUTHORIZED"})"}, "Login"},
        {"verification", {403, R"({"code": "EMAIL_NOT_VERIFIED"})"}, "Email verification"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.window);
        recording_ui_theme::install();
        support::test_http_server server;
        server.on("GET", "/api/me", r.me);
        recording_ui_application app("ui_app_escape");
        app.config.set_fake_cloud(false);
        app.config.set_server_url(utf::to_wstring(QString::fromStdString(server.url())));
        QWidget* window = nullptr;
        ASSERT_TRUE(support::wait_until([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == r.title)
                    window = widget;
            return window != nullptr;
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Becomes null if the window is deleted, which the raw pointer would not show. It is
        // asserted below before the raw pointer is used again.
        QPointer<QWidget> guarded = window;

        quit_watch watch(app);
        bool last_window_closed = false;
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, [&] { last_window_closed = true; });
        const int code = support::loop_exit_code([&] {
            // Escape goes first to the widget with the focus, as a real key press would, and then
            // to the window itself, since either could act on it.
            QWidget* target = window->focusWidget() ? window->focusWidget() : window;
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(window, Qt::Key_Escape);
            // The test ends the loop with a code of its own. QCoreApplication::quit() exits with
            // 0, so 42 shows that Escape did not end the loop first.
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(42); });
        });

        EXPECT_EQ(code, 42);
        EXPECT_FALSE(watch.quit_requested);
        EXPECT_FALSE(last_window_closed);
        ASSERT_TRUE(guarded);
        EXPECT_TRUE(window->isVisible());
        // The window's entry is still the last one, so Escape has led to no further step that the
        // journal notes.
        EXPECT_EQ(app.journal.back(), r.window);
    }
}

// Lines below warning wait in the log file's buffer; while the program runs
// they are written through within about a second, so that a kill or a crash
// loses no more than that.
TEST(ui_application, the_log_file_is_written_through_while_the_program_runs)
{
    recording_ui_theme::install();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("running.log");
    quobit::init_logging(L"", false, utf::to_path(path));
    const char* const name = "ui_app_running";
    // Takes the name out of spdlog's registry, so that a logger registered under it earlier in the
    // process is not handed out again in place of one made for this log file.
    spdlog::drop(name);
    spdlog::logger* logger = quobit::get_logger(name);
    {
        recording_ui_application app("ui_app_log_flush");
        logger->info("an ordinary line");
        // The file is opened afresh for each try and read through a handle of its own, so it shows
        // only what has been written through, not what still sits in the logger's buffer.
        EXPECT_TRUE(support::wait_until([&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly)
                && file.readAll().contains("[ui_app_running] [info] an ordinary line");
        }));
    }
    spdlog::drop(name);
    // Logging leaves the file before `dir`, declared first, removes the folder at the end of the
    // test.
    quobit::init_logging(L"", true, {});
}

TEST(ui_application, data_folder_and_editor_font)
{
    recording_ui_application app("ui_app_paths");
    const std::filesystem::path data = app.get_data_path();
    EXPECT_FALSE(data.empty());
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(data.u8string().c_str())),
              QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));

    quobit::ui::qt_settings_storage& storage = app.get_qt_settings_storage();
    quobit::ui::ui_app_settings settings;
    settings.load(storage);
    // With no font stored, load() falls back to the application's font. This relies on the removal
    // of the key at the end of the test.
    EXPECT_EQ(settings.editor_font, QApplication::font());

    QFont font("Serif", 17);
    font.setItalic(true);
    settings.editor_font = font;
    settings.save(storage);
    // A second object, so that the font compared has come from the storage and not from the one
    // just saved.
    quobit::ui::ui_app_settings read;
    read.load(storage);
    EXPECT_EQ(read.editor_font, font);

    // More fields than any font description has.
    app.get_qsettings().setValue("editor/font", QString("Serif") + QString(",1").repeated(20));
    // `read` still holds the italic Serif of size 17 from the load before. Getting the
    // application's font shows that a description of 21 fields is refused and the old value
    // replaced, not kept.
    read.load(storage);
    EXPECT_EQ(read.editor_font, QApplication::font());
    app.get_qsettings().remove("editor/font");
}

TEST(ui_application, the_platform_credential_store_is_made_at_first_use)
{
    // The base's store, reached past the test's in-memory one; no operation
    // runs, so the platform's keyring is not touched.
    recording_ui_application app("ui_app_keychain");
    // The qualified name calls the base class's version without virtual dispatch, although the
    // object is the recording subclass.
    quobit::acc::credential_store& store = app.ui_application::get_credential_store();
    EXPECT_NE(dynamic_cast<quobit::ui::qt_keychain_credential_store*>(&store), nullptr);
    // A second call returns the same object, so references handed out earlier stay in use.
    EXPECT_EQ(&app.ui_application::get_credential_store(), &store);
}

} // namespace
