/*
 * Runs the whole desktop application inside a test, with a faked cloud and with settings and data
 * folders of the test's own, and finds its widgets the way a user would: by what is visible and by
 * the text shown. The application class puts the test's own cloud client or document queue in
 * place when one is set, and notes in a journal when the sign-in and sign-out dialogs are created.
 * A test calls make_app first and then waits for the window, the chat or the saves. The lookups
 * return null or false while something isn't there yet, so they can be polled from wait_until.
 */
#include "desktop_app_fixture.h"

#include "program_arguments.h"
#include "quobit/documents/ai_document.h"

#include "quobit/net/cloud_client.h"
#include "quobit/session/loadable_cloud_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/selected_chat_dock_widget.h"
#include "quobit/ui/chat/selected_chat_widget.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "quobit/ui/cloud_documents/document_list_delegate.h"
#include "quobit/ui/desktop/main_window.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "quobit/ui/open_documents/qt_document_manager_ui.h"
#include "support/drain_events.h"
#include "support/wait_for_background_work.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace support {

test_desktop_application::test_desktop_application(const char* program)
    : desktop_application(program_argc(), program_argv(program))
{}

test_desktop_application::~test_desktop_application() = default;

std::unique_ptr<quobit::net::cloud_client> test_desktop_application::create_cloud_client()
{
    // A test that sets `cloud_factory` supplies the client itself and is handed this application
    // to build it from; otherwise the application's usual client is made.
    return cloud_factory ? cloud_factory(*this) : desktop_application::create_cloud_client();
}

std::unique_ptr<quobit::document_manager> test_desktop_application::create_document_manager()
{
    if (!cloud_document_queue)
        return desktop_application::create_document_manager();
    // The desktop application's manager, with the cloud documents on the given queue.
    quobit::cloud_document_list& list = *get_cloud_document_list();
    // The lambda makes a document later, when the manager needs one, so it holds this application
    // and the list by reference, and both must outlive the manager. The cloud client is asked for
    // at that time and not captured, so a document gets the client that is current then.
    return std::make_unique<quobit::multi_document_manager>(
        list, *this, *get_document_manager_ui(), [this, &list](quobit::cloud_document_list_item* item) {
            return std::make_unique<quobit::loadable_cloud_ai_text_document>(get_cloud_client(), *cloud_document_queue,
                                                                             list, item, get_openai_settings());
        });
}

std::unique_ptr<quobit::acc::login_dialog> test_desktop_application::create_login_dialog()
{
    // Noted before the dialog is built, so the journal gives the order in which sign-in and
    // sign-out dialogs were asked for.
    journal.push_back("login");
    return desktop_application::create_login_dialog();
}

std::unique_ptr<quobit::acc::logout_dialog> test_desktop_application::create_logout_dialog()
{
    journal.push_back("logout");
    return desktop_application::create_logout_dialog();
}

void desktop_app_test::SetUp()
{
    theme = &recording_ui_theme::install();
    // A settings file of the test's own, named after the test.
    program = std::string("desktop_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // In folders of the test's own, so that a repeated or reordered run finds
    // neither the settings of the same test's earlier run nor the data folder
    // (named after the program, not the test) that other tests filled.
    program_config_home = qgetenv("XDG_CONFIG_HOME");
    // Both variables are read before use_folders overwrites them; TearDown puts these values back.
    program_data_home = qgetenv("XDG_DATA_HOME");
    use_folders(home.filePath("config"), home.filePath("data"));
}

void desktop_app_test::use_folders(const QString& config_home, const QString& data_home)
{
    // QSettings keeps one path per format, so both formats are set. A new path counts only for
    // QSettings objects made afterwards, so this has to run before the application is created. The
    // environment variables are set as well for whatever looks up the folders through them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_home);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_home);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_home));
}

void desktop_app_test::TearDown()
{
    // The application goes first, while the test's folders are still in force, so that anything it
    // writes on its way out lands there.
    app.reset();
    // The toolkit keeps the names beyond the application object; the next
    // application of this program must take its name from argv again.
    QCoreApplication::setApplicationName(QString());
    QGuiApplication::setApplicationDisplayName(QString());
    // Tests without this fixture go on in the program's own folders.
    use_folders(QFile::decodeName(program_config_home), QFile::decodeName(program_data_home));
}

void desktop_app_test::make_app(const std::vector<std::string>& arguments)
{
    // A second call restarts the program. The old application must be gone before the new one is
    // built, because Qt allows one application object at a time. Program name and folders stay the
    // same, so the new run finds the settings the old one saved.
    if (app) {
        app.reset();
        QCoreApplication::setApplicationName(QString());
    }
    app = std::make_unique<test_desktop_application>(program.c_str());
    // The program's own style, as the program's main sets it.
    if (std::unique_ptr<QStyle> style = theme->create_style())
        QApplication::setStyle(style.release());
    quobit::application_config& config = app->config();
    config.set_fake_cloud(true);
    // The arguments are applied to the config by hand. Only "--openai" has an effect here; any
    // other string is ignored.
    for (const std::string& argument : arguments) {
        if (argument == "--openai")
            config.set_use_openai(true);
    }
}

bool desktop_app_test::wait_for_window()
{
    // A visible window is not enough: tests go on to use the editor, so a visible text view is
    // waited for too.
    return wait_until([this] { return window() && window()->isVisible() && current_view(); });
}

bool desktop_app_test::wait_for_chat()
{
    return wait_until([this] {
        // Everything is looked up again on each poll, because the selected document can still be
        // loading or change meanwhile. The wait ends when the document is one with a chat and its
        // agent exists; a document of another kind never satisfies it.
        quobit::multi_document_manager* documents = manager();
        auto* ai = documents ? dynamic_cast<quobit::ai_document*>(documents->get_selected_loaded_document()) : nullptr;
        return ai && ai->get_agent();
    });
}

void desktop_app_test::settle(int held)
{
    // Work that doesn't end is recorded as a test failure here, so callers have no result to
    // check.
    if (!wait_for_background_work(held))
        ADD_FAILURE() << "work on a worker never ended";
}

quobit::ui::desktop::main_window* desktop_app_test::window() const
{
    return app ? app->current_main_window() : nullptr;
}

quobit::multi_document_manager* desktop_app_test::manager() const
{
    return app ? app->get_multi_document_manager() : nullptr;
}

QWidget* desktop_app_test::window_widget() const
{
    return window();
}

QString desktop_app_test::title() const
{
    if (!window())
        return {};
    // As the window system gets it, with the modified mark in place of "[*]".
    const QWindow* handle = window()->windowHandle();
    // Before the native window exists, only the widget's own title can be given, and that still
    // has the placeholder: "notes.txt[*]" where the window system would show "notes.txt*".
    return handle ? handle->title() : window()->windowTitle();
}

QAction* desktop_app_test::menu_action(const QStringList& path) const
{
    if (!window() || path.isEmpty())
        return nullptr;
    QList<QAction*> entries = window()->menuBar()->actions();
    // Goes down one menu level per element of the path: the first is looked up in the menu bar,
    // the next in the menu of the entry found, and so on. Texts are compared exactly, including
    // any "&" that marks a shortcut letter. If two entries have the same text, the last one wins.
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* entry : entries)
            if (entry->text() == path[i])
                found = entry;
        // Ends the walk either with null, because nothing matched, or with the entry for the last
        // element, which may itself be a menu.
        if (!found || i + 1 == path.size())
            return found;
        if (!found->menu())
            return nullptr;
        entries = found->menu()->actions();
    }
    return nullptr;
}

quobit::ui::text_document_view* desktop_app_test::current_view() const
{
    // Views that are not shown are passed over, so the result is the one the user is looking at.
    return find_widget<quobit::ui::text_document_view>([](const QWidget& view) { return view.isVisible(); });
}

QTextEdit* desktop_app_test::current_editor() const
{
    quobit::ui::text_document_view* view = current_view();
    return view ? view->text_view() : nullptr;
}

quobit::ui::chat_widget* desktop_app_test::chat() const
{
    auto* dock = find_widget<quobit::ui::selected_chat_dock_widget>();
    return dock ? dock->get_selected_chat_widget()->get_chat_widget() : nullptr;
}

bool desktop_app_test::click_download(const QString& name) const
{
    auto* view = find_widget<quobit::ui::cloud_document_list_view>();
    if (!view)
        return false;
    const QModelIndexList rows =
        view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    if (rows.isEmpty())
        return false;
    // A row outside the visible part has no usable place to click, so it is scrolled into view
    // before its rectangle is taken.
    view->scrollTo(rows.front());
    // The download button is no widget of its own, so it can't be found by name; the delegate
    // tells where it lies within the row. The result true only says that the row was found and
    // clicked, not that a download started.
    const QPoint at = quobit::ui::document_list_delegate::download_button_rect(view->visualRect(rows.front())).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

QToolButton* desktop_app_test::popup_button(const QString& text) const
{
    quobit::ui::text_document_view* view = current_view();
    if (!view)
        return nullptr;
    // The default action is checked for null first, as a tool button need not have one.
    for (auto* button : view->findChildren<QToolButton*>())
        if (button->isVisible() && button->defaultAction() && button->defaultAction()->text() == text)
            return button;
    return nullptr;
}

bool desktop_app_test::shows_label(const QString& text) const
{
    if (!window())
        return false;
    for (auto* label : window()->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

bool desktop_app_test::sign_in()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // Other pages of the window have fields of the same names.
        auto* button = top->findChild<QPushButton*>("sign_in_button");
        QWidget* page = button ? button->parentWidget() : nullptr;
        // Climbs from the button to the nearest parent that also holds an "email" field, which is
        // the sign-in page. Searching the whole window could return the field of the registration
        // page instead.
        while (page && !page->findChild<QLineEdit*>("email"))
            page = page->parentWidget();
        auto* email = page ? page->findChild<QLineEdit*>("email") : nullptr;
        auto* password = page ? page->findChild<QLineEdit*>("password") : nullptr;
        if (!email || !password)
            continue;
        email->setText("demo@example.com");
        password->setText("secret-password");
        // click() does nothing on a disabled button, so both fields have to be filled before it.
        // The result true means that the form was submitted, not that the sign-in succeeded.
        button->click();
        return true;
    }
    return false;
}

QString desktop_app_test::temp_path(const QString& name) const
{
    return files.filePath(name);
}

QAction* desktop_app_test::first_text_action() const
{
    auto* toolbar = window() ? window()->findChild<QToolBar*>("ui/main_window/text_actions_toolbar") : nullptr;
    if (!toolbar)
        return nullptr;
    // The toolbar also has separators and the entries for managing actions. Those are told apart
    // by the start of their text, so an action whose own name begins the same way would be skipped
    // too.
    for (QAction* action : toolbar->actions())
        if (!action->isSeparator() && !action->text().startsWith("New Action")
            && !action->text().startsWith("Edit Actions"))
            return action;
    return nullptr;
}

QString desktop_app_test::write_file(const QString& name, const QByteArray& content) const
{
    const QString path = temp_path(name);
    // Lets `name` contain folders: for "sub/a.txt" the folder "sub" is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Existing content is replaced, and a short write counts as a failure. The path is returned
    // even then, so the test goes on with the failure recorded.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

bool desktop_app_test::open_file(const QString& path)
{
    if (!app)
        return false;
    app->open_file(utf::to_path(path));
    // The " - " after the name, checked below, makes the match exact: "notes.txt" is not taken for
    // "notes.txt.bak". It also means that a file with unsaved changes, titled "notes.txt* - ...",
    // doesn't count as opened.
    const QString name = QFileInfo(path).fileName();
    // The editor as the user sees it: laid out at its width, so that keys
    // that move by rows land where they would for the user.
    return wait_until([&] { return title().startsWith(name + " - ") && current_editor(); }) && drain_events();
}

bool desktop_app_test::wait_for_saves()
{
    const auto saving = [this] {
        // Looked up on each poll, since tabs can come and go while saves run. Without a document
        // list there is nothing to wait for, and the result is false.
        auto* documents = find_widget<quobit::ui::document_list_widget>();
        quobit::ui::document_tab_bar* bar = documents ? documents->get_tab_bar() : nullptr;
        for (int i = 0; bar && i < bar->count(); ++i)
            if (bar->tab(i)->is_saving())
                return true;
        return false;
    };
    const bool ended = wait_until([&saving] { return !saving(); });
    // Runs after the tabs have stopped showing a save, and also when that wait failed, so no
    // worker is left busy. The return value speaks for the tabs only; workers that don't end are
    // reported by settle.
    settle();
    return ended;
}

QWidget* desktop_app_test::visible_window(const QString& title)
{
    // Hidden top-level windows can have the same title, so visibility is checked along with the
    // exact title.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == title)
            return top;
    return nullptr;
}

} // namespace support
