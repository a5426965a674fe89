// The window while a file loads: the file is read and decoded off the UI
// thread, so the window goes on working meanwhile (timers fire, menus open,
// another tab takes typing), and closing the loading tab cancels the load.
//
// A held read stands for a large file: the loading thread waits before it
// reads the file until the test lets it go, so the load is still running,
// without any timing, for as long as the test wants.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/editor/loadable_document_widget.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "support/file_bytes.h"
#include "support/gate.h"
#include "support/named_pipe.h"
#include "support/other_program_lock.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class file_loading_test : public support::desktop_app_test {
protected:
    void TearDown() override
    {
        // A load still held (a test that stopped early) goes on at once: the
        // application is gone before the test's files.
        release_loads();
        quobit::loadable_file_ai_text_document::set_before_read_for_testing(nullptr);
        desktop_app_test::TearDown();
    }

    // A file with `content` whose reads wait until `release_loads`.
    QString make_held_file(const QString& name, const QByteArray& content)
    {
        const QString path = temp_path(name);
        write(path, content);
        const auto held = held_;
        const std::thread::id ui_thread = std::this_thread::get_id();
        const std::filesystem::path target = utf::to_path(path);
        quobit::loadable_file_ai_text_document::set_before_read_for_testing(
            [held, ui_thread, target, read_on_ui_thread = read_on_ui_thread_](const std::filesystem::path& read) {
                if (read != target)
                    return;
                // Read inside the call that opens it, the file would hold the
                // window: noted instead of waited for.
                if (std::this_thread::get_id() == ui_thread) {
                    *read_on_ui_thread = true;
                    return;
                }
                held->wait();
            });
        return path;
    }

    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void release_loads() { held_->open(); }
    // The files made from now on are held again, until the next release.
    void hold_loads_again() { held_ = std::make_shared<support::gate>(); }
    bool read_on_ui_thread() const { return *read_on_ui_thread_; }

    quobit::ui::document_list_widget* documents() const { return find_widget<quobit::ui::document_list_widget>(); }

    // Clicks the tab of `document`, as the user switches tabs.
    void click_tab_of(quobit::document* document) const
    {
        const std::vector<quobit::document*>& order = documents()->get_documents();
        const auto found = std::find(order.begin(), order.end(), document);
        ASSERT_NE(found, order.end());
        QWidget* body = documents()->get_tab_bar()->tab(static_cast<int>(found - order.begin()))->body();
        QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(5, body->height() / 2));
        ASSERT_EQ(manager()->get_selected_document(), document);
    }

    static std::wstring text_of(quobit::document* document)
    {
        auto* loadable = dynamic_cast<quobit::loadable_document*>(document);
        auto* loaded = loadable ? dynamic_cast<quobit::ai_text_document*>(loadable->get_loaded_document()) : nullptr;
        return loaded ? loaded->get_text_document().get_text() : std::wstring();
    }

private:
    std::shared_ptr<support::gate> held_ = std::make_shared<support::gate>();
    std::shared_ptr<std::atomic<bool>> read_on_ui_thread_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(file_loading_test, the_window_goes_on_working_while_a_file_loads)
{
    const QString path = make_held_file("large.txt", "the file's text\nsecond line\n");
    make_app();
    ASSERT_TRUE(wait_for_window());
    quobit::document* untitled = manager()->get_selected_document();

    app->open_file(utf::to_path(path));
    ASSERT_FALSE(read_on_ui_thread()) << "opening read the file's content";
    auto* loading = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loading, untitled);

    // A timer keeps firing.
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(10);
    EXPECT_TRUE(support::wait_until([&] { return ticks >= 5; }));

    // A menu opens.
    QAction* file = menu_action({"File"});
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->menu(), nullptr);
    file->menu()->popup(window_widget()->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(support::wait_until([&] { return file->menu()->isVisible(); }));
    file->menu()->hide();

    // Another tab takes typing.
    manager()->set_selected_document(untitled);
    ASSERT_TRUE(support::wait_until([&] { return current_editor() != nullptr; }));
    QTest::keyClicks(current_editor(), QStringLiteral("typed while loading"));
    EXPECT_EQ(text_of(untitled), L"typed while loading");

    EXPECT_EQ(loading->get_loaded_document(), nullptr) << "the file is still being read";

    // The file's content arrives: the load ends and its text opens.
    release_loads();
    EXPECT_TRUE(support::wait_until([&] { return loading->get_loaded_document() != nullptr; }));
    EXPECT_EQ(text_of(loading), L"the file's text\nsecond line\n");
    EXPECT_EQ(text_of(untitled), L"typed while loading");
    manager()->set_selected_document(loading);
    ASSERT_TRUE(support::wait_until([&] { return title().startsWith("large.txt - "); }));
    ASSERT_TRUE(support::wait_until([&] { return current_editor() != nullptr; }));
    EXPECT_EQ(current_editor()->toPlainText(), QStringLiteral("the file's text\nsecond line\n"));
}

TEST_F(file_loading_test, opening_a_file_again_while_it_loads_selects_its_tab_and_adds_nothing)
{
    const QString path = make_held_file("large.txt", "the file's text\n");
    make_app();
    ASSERT_TRUE(wait_for_window());
    quobit::document* untitled = manager()->get_selected_document();
    const std::size_t documents = manager()->get_documents().size();

    app->open_file(utf::to_path(path));
    ASSERT_FALSE(read_on_ui_thread()) << "opening read the file's content";
    auto* loading = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
    ASSERT_NE(loading, nullptr);
    manager()->set_selected_document(untitled);

    // Opened again through File > Open... while the first load still waits
    // for the file's content.
    theme->open_file_answers.push_back(path);
    menu_action({"File", "Open..."})->trigger();
    settle(1); // the first load stays held
    ASSERT_FALSE(read_on_ui_thread()) << "opening read the file's content";
    EXPECT_EQ(loading->get_loaded_document(), nullptr) << "the file is still being read";
    EXPECT_EQ(manager()->get_documents().size(), documents + 1);
    EXPECT_EQ(manager()->get_selected_document(), loading);
    auto* list = find_widget<quobit::ui::document_list_widget>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->get_tab_bar()->count(), static_cast<int>(documents + 1));
    const std::vector<quobit::document*>& order = list->get_documents();
    const auto selected = std::find(order.begin(), order.end(), loading);
    ASSERT_NE(selected, order.end());
    EXPECT_EQ(list->get_tab_bar()->current_index(), selected - order.begin());
    EXPECT_TRUE(title().startsWith("large.txt - "));
    EXPECT_TRUE(manager()->get_recent_files().empty()) << "not before it has loaded";

    // The content arrives: one document holds it, and the file is recent once.
    release_loads();
    ASSERT_TRUE(support::wait_until([&] { return loading->get_loaded_document() != nullptr; }));
    settle();
    EXPECT_EQ(text_of(loading), L"the file's text\n");
    EXPECT_EQ(manager()->get_documents().size(), documents + 1);
    EXPECT_EQ(manager()->get_recent_files(), std::deque<std::filesystem::path>{utf::to_path(path)});
}

TEST_F(file_loading_test, closing_the_tab_of_a_loading_file_cancels_the_load)
{
    const QString path = make_held_file("large.txt", "too late\n");
    make_app();
    ASSERT_TRUE(wait_for_window());
    const std::size_t documents = manager()->get_documents().size();

    app->open_file(utf::to_path(path));
    ASSERT_FALSE(read_on_ui_thread()) << "opening read the file's content";
    quobit::document* loading = manager()->get_selected_document();
    ASSERT_EQ(manager()->get_documents().size(), documents + 1);
    manager()->close_document(loading, false);
    ASSERT_TRUE(support::wait_until([&] { return manager()->get_documents().size() == documents; }));

    // The content arrives after the close: the read that waited for it ends,
    // and nothing of the load comes back to the window.
    release_loads();
    settle();
    EXPECT_EQ(manager()->get_documents().size(), documents);
    EXPECT_FALSE(title().startsWith("large.txt"));

    // The same file opens afresh with its new content.
    write(path, "opened again\n");
    app->open_file(utf::to_path(path));
    auto* again = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(support::wait_until([&] { return again->get_loaded_document() != nullptr; }));
    EXPECT_EQ(text_of(again), L"opened again\n");
}

// Keys typed at the tab of a file while it loads, a shortcut among them, are
// acted on in order once the text is there: Ctrl+S (or File > Save chosen
// meanwhile) saves what was typed before it, and what was typed after it is
// left to save.
TEST_F(file_loading_test, a_shortcut_pressed_while_a_file_loads_acts_after_the_keys_before_it_once_it_is_there)
{
    struct save_case {
        const char* name;
        QString before;
        QString after;
        std::string saved;
        std::wstring text;
        bool from_menu = false;
    };
    const std::vector<save_case> cases = {
        {"typed, then Ctrl+S", "ab", "", "abthe file's text\n", L"abthe file's text\n"},
        {"typed, Ctrl+S, typed on", "ab", "cd", "abthe file's text\n", L"abcdthe file's text\n"},
        {"Ctrl+S, then typed", "", "cd", "the file's text\n", L"cdthe file's text\n"},
        {"typed, File > Save, typed on", "ab", "cd", "abthe file's text\n", L"abcdthe file's text\n", true},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hold_loads_again();
        const QString path = make_held_file(QString("large-%1.txt").arg(&c - cases.data()), "the file's text\n");
        app->open_file(utf::to_path(path));
        auto* loading = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
        ASSERT_NE(loading, nullptr);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<quobit::ui::loadable_document_widget*>(focus), nullptr) << "the loading tab's page";
        QTest::keyClicks(focus, c.before);
        if (c.from_menu)
            menu_action({"File", "Save"})->trigger();
        else
            QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClicks(focus, c.after);
        EXPECT_EQ(loading->get_loaded_document(), nullptr) << "the file is still being read";
        EXPECT_EQ(support::read_bytes(utf::to_path(path)), "the file's text\n");

        release_loads();
        // Loaded on a worker; the keys and the save are given to the editor
        // in one go, and the file is written on a worker.
        ASSERT_TRUE(support::wait_until([&] { return text_of(loading) == c.text; }));
        EXPECT_TRUE(support::wait_until([&] { return support::read_bytes(utf::to_path(path)) == c.saved; }))
            << support::read_bytes(utf::to_path(path));
        ASSERT_TRUE(wait_for_saves());
        EXPECT_EQ(support::read_bytes(utf::to_path(path)), c.saved);
        EXPECT_EQ(loading->is_modified(), !c.after.isEmpty());
        manager()->close_document(loading, true);
        settle();
    }
}

// What the user gives at a loading tab (keys, pastes, Ctrl+S, the Edit and
// File commands) lands in its text, and a save in its file, in order, also
// when the user looks at another tab meanwhile: whichever tab is shown when
// the text arrives, and without pulling the focus from where the user is.
TEST_F(file_loading_test, what_is_given_at_a_loading_tab_lands_in_its_text_whichever_tab_is_shown_when_it_loads)
{
    const auto keys = [](QString text) { return [text](QWidget* at) { QTest::keyClicks(at, text); }; };
    const auto ctrl = [](Qt::Key key) { return [key](QWidget* at) { QTest::keyClick(at, key, Qt::ControlModifier); }; };
    const auto choose = [this](QStringList path) { return [this, path](QWidget*) { menu_action(path)->trigger(); }; };
    struct give_case {
        const char* name;
        std::vector<std::function<void(QWidget* at)>> given;
        // Shown again before the text arrives, or only after.
        bool back_before_it_loads;
        std::string saved;
        std::wstring text;
    };
    const std::vector<give_case> cases = {
        {"typed, Ctrl+S, typed on",
         {keys("ab"), ctrl(Qt::Key_S), keys("cd")},
         false,
         "abthe file's text\n",
         L"abcdthe file's text\n"},
        {"Ctrl+V, File > Save, typed on",
         {ctrl(Qt::Key_V), choose({"File", "Save"}), keys("x")},
         false,
         "clip the file's text\n",
         L"clip xthe file's text\n"},
        {"Edit > Paste, Edit > Select All, typed over it, Ctrl+S",
         {choose({"Edit", "Paste"}), choose({"Edit", "Select All"}), keys("new"), ctrl(Qt::Key_S)},
         false,
         "new",
         L"new"},
        {"typed, Ctrl+S, and back at the tab before it loads",
         {keys("ab"), ctrl(Qt::Key_S)},
         true,
         "abthe file's text\n",
         L"abthe file's text\n"},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    quobit::document* untitled = manager()->get_selected_document();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText("clip ");
        hold_loads_again();
        const QString path = make_held_file(QString("large-%1.txt").arg(&c - cases.data()), "the file's text\n");
        app->open_file(utf::to_path(path));
        auto* loading = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
        ASSERT_NE(loading, nullptr);
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<quobit::ui::loadable_document_widget*>(at), nullptr) << "the loading tab's page";
        for (const auto& give : c.given)
            give(at);
        // The user looks at another tab meanwhile.
        click_tab_of(untitled);
        if (c.back_before_it_loads)
            click_tab_of(loading);
        EXPECT_EQ(loading->get_loaded_document(), nullptr) << "the file is still being read";
        EXPECT_EQ(support::read_bytes(utf::to_path(path)), "the file's text\n");
        QWidget* focus_at_load = QApplication::focusWidget();
        QWidget* page = documents()->get_page(loading);

        release_loads();
        ASSERT_TRUE(support::wait_until([&] { return text_of(loading) == c.text; })) << text_of(loading);
        EXPECT_TRUE(support::wait_until([&] { return support::read_bytes(utf::to_path(path)) == c.saved; }))
            << support::read_bytes(utf::to_path(path));
        ASSERT_TRUE(wait_for_saves());
        EXPECT_EQ(support::read_bytes(utf::to_path(path)), c.saved);
        EXPECT_EQ(loading->is_modified(), c.text != utf::to_wstring(QString::fromStdString(c.saved)));
        EXPECT_EQ(text_of(untitled), L"");
        if (!c.back_before_it_loads) {
            EXPECT_EQ(manager()->get_selected_document(), untitled);
            const QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == focus_at_load || !focus || !page->isAncestorOf(focus))
                << "the loaded tab does not take the focus from the tab shown";
            click_tab_of(loading);
        }
        // Back at the tab, its editor shows the text and takes what is typed.
        ASSERT_TRUE(support::wait_until([&] { return current_editor() != nullptr; }));
        EXPECT_EQ(current_editor()->toPlainText(), QString::fromStdWString(c.text));
        manager()->close_document(loading, true);
        settle();
    }
}

// At a loading tab only what acts on its text waits for the text (typing,
// Save, Save As, the Edit commands); every other shortcut of the window acts
// at once, and the keys typed there still land in the text, in order.
TEST_F(file_loading_test, at_a_loading_tab_only_what_acts_on_its_text_waits_for_it)
{
    struct shortcut_case {
        QStringList entry;
        bool waits;
        // Whether the command has acted; `before` is the number of tabs
        // before the file was opened.
        std::function<bool(std::size_t before, const QString& path)> acted;
    };
    std::size_t file_choices = 0;
    const std::vector<shortcut_case> cases = {
        {{"File", "New"},
         false,
         [this](std::size_t before, const QString&) { return manager()->get_documents().size() == before + 2; }},
        {{"File", "Open..."},
         false,
         [this, &file_choices](std::size_t, const QString&) { return theme->file_choices.size() > file_choices; }},
        {{"File", "Save"},
         true,
         [](std::size_t, const QString& path) {
             return support::read_bytes(utf::to_path(path)) == "abthe file's text\n";
         }},
        {{"File", "Save As..."},
         true,
         [this, &file_choices](std::size_t, const QString&) {
             return theme->file_choices.size() > file_choices && theme->file_choices.back().save;
         }},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    quobit::document* untitled = manager()->get_selected_document();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.join(" > ").toStdString());
        const QKeySequence key = menu_action(c.entry)->shortcut();
        if (key.isEmpty()) {
            std::cout << "[          ] " << c.entry.join(" > ").toStdString()
                      << " has no key on this platform: not pressed\n";
            continue;
        }
        hold_loads_again();
        const QString path = make_held_file(QString("large-%1.txt").arg(&c - cases.data()), "the file's text\n");
        const std::size_t before = manager()->get_documents().size();
        file_choices = theme->file_choices.size();
        // The dialogs are answered with Cancel.
        theme->open_file_answers.push_back(QString());
        theme->save_file_answers.push_back(QString());
        app->open_file(utf::to_path(path));
        auto* loading = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
        ASSERT_NE(loading, nullptr);
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<quobit::ui::loadable_document_widget*>(at), nullptr) << "the loading tab's page";
        // Offered at the loading tab rather than greyed.
        for (const char* entry : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
            EXPECT_TRUE(menu_action({"Edit", entry})->isEnabled()) << entry;
        EXPECT_TRUE(menu_action({"File", "Save As..."})->isEnabled());

        QTest::keyClicks(at, "ab");
        QTest::keySequence(at, key);
        if (c.waits) {
            settle(1);
            EXPECT_FALSE(c.acted(before, path)) << "acted before the text is there";
        } else {
            EXPECT_TRUE(support::wait_until([&] { return c.acted(before, path); })) << "waits for the text";
        }
        EXPECT_EQ(loading->get_loaded_document(), nullptr) << "the file is still being read";

        release_loads();
        ASSERT_TRUE(support::wait_until([&] { return text_of(loading) == L"abthe file's text\n"; }))
            << "the keys typed at the tab land in its text";
        EXPECT_TRUE(support::wait_until([&] { return c.acted(before, path); }));
        ASSERT_TRUE(wait_for_saves());
        settle();
        for (quobit::document* open : std::vector<quobit::document*>(manager()->get_documents()))
            if (open != untitled)
                manager()->close_document(open, true);
        settle();
    }
}

// Quitting at a tab whose file never answers (a share that is gone) closes
// the window at once, whether chosen from the menu or by its key.
TEST_F(file_loading_test, quitting_at_a_tab_whose_file_never_answers_closes_the_window)
{
    const struct {
        const char* name;
        bool by_key;
    } cases[] = {{"File > Exit", false}, {"its key", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hold_loads_again();
        const QString path = make_held_file("never.txt", "never read\n");
        make_app();
        ASSERT_TRUE(wait_for_window());
        QAction* exit = menu_action({"File", "Exit"});
        ASSERT_NE(exit, nullptr);
        if (c.by_key && exit->shortcut().isEmpty()) {
            std::cout << "[          ] Exit has no key on this platform: not pressed\n";
            continue;
        }
        app->open_file(utf::to_path(path));
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<quobit::ui::loadable_document_widget*>(at), nullptr) << "the loading tab's page";
        QTest::keyClicks(at, "typed");
        QPointer<QWidget> shown = window_widget();
        if (c.by_key)
            QTest::keySequence(at, exit->shortcut());
        else
            exit->trigger();
        EXPECT_TRUE(support::wait_until([&] { return !shown || !shown->isVisible(); }))
            << "the window waits for the file";
        release_loads();
    }
}

// The Documents panel's upload reads the chosen file as File > Open reads it:
// a pipe that nothing writes to and a device that never ends are refused with
// the reason, and a file that is slow to read leaves the window working until
// it is uploaded.
TEST_F(file_loading_test, an_upload_reads_like_an_open_and_never_holds_the_window)
{
    const QString held = make_held_file("notes.txt", "uploaded text\n");
    make_app();
    ASSERT_TRUE(wait_for_window());
    QAction* upload = nullptr;
    for (QAction* action : window_widget()->findChildren<QAction*>())
        if (action->text() == "Upload Document")
            upload = action;
    ASSERT_NE(upload, nullptr);

    std::vector<std::filesystem::path> refused;
    const std::filesystem::path pipe = utf::to_path(temp_path("pipe"));
    if (support::make_named_pipe(pipe))
        refused.push_back(pipe);
    if (std::filesystem::exists("/dev/zero"))
        refused.push_back("/dev/zero");
    for (const std::filesystem::path& path : refused) {
        SCOPED_TRACE(path.string());
        const std::size_t boxes = theme->boxes.size();
        theme->open_file_answers.push_back(utf::path_to_qstring(path));
        upload->trigger();
        ASSERT_TRUE(support::wait_until([&] { return theme->boxes.size() > boxes; }));
        EXPECT_EQ(theme->boxes.back().title, "Error");
        EXPECT_EQ(theme->boxes.back().text.toStdString(),
                  "Can't open document: Can't open file \"" + path.string() + "\": it is not a regular file");
    }

    const quobit::cloud_document_list& list = *app->get_cloud_document_list();
    const auto uploaded = [&] {
        return std::any_of(list.get_items().begin(), list.get_items().end(),
                           [](const auto& item) { return item->name == L"notes.txt"; });
    };
    theme->open_file_answers.push_back(held);
    upload->trigger();
    settle(1); // the upload's read stays held
    ASSERT_FALSE(read_on_ui_thread()) << "the upload read the file on the UI thread";
    QAction* file = menu_action({"File"});
    ASSERT_NE(file, nullptr);
    file->menu()->popup(window_widget()->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(support::wait_until([&] { return file->menu()->isVisible(); }));
    file->menu()->hide();
    EXPECT_FALSE(uploaded()) << "the file is still being read";

    release_loads();
    ASSERT_TRUE(support::wait_until(uploaded));
    ASSERT_NE(manager()->get_selected_cloud_document(), nullptr);
    EXPECT_EQ(manager()->get_selected_cloud_document()->name, L"notes.txt");
}

// Another program keeps a write lock on the whole file for as long as it has
// it open (an office suite does): File > Open shows the file's text, and the
// upload uploads it, as other editors read such a file, without waiting for
// the lock to go.
TEST_F(file_loading_test, a_file_another_program_holds_a_write_lock_on_opens_and_uploads)
{
    if (!support::other_program_lock::possible())
        GTEST_SKIP() << "no other processes to hold locks here";
    const QString path = write_file("locked.txt", "the locked file's text\n");
    const support::other_program_lock lock(utf::to_path(path), support::lock_kind::posix_write);
    ASSERT_EQ(lock.not_held(), "");
    make_app();
    ASSERT_TRUE(wait_for_window());

    theme->open_file_answers.push_back(path);
    menu_action({"File", "Open..."})->trigger();
    EXPECT_TRUE(support::wait_until([&] {
        return title().startsWith("locked.txt - ") && current_editor()
            && current_editor()->toPlainText() == QStringLiteral("the locked file's text\n");
    }));
    EXPECT_TRUE(theme->boxes.empty());

    QAction* upload = nullptr;
    for (QAction* action : window_widget()->findChildren<QAction*>())
        if (action->text() == "Upload Document")
            upload = action;
    ASSERT_NE(upload, nullptr);
    const quobit::cloud_document_list& list = *app->get_cloud_document_list();
    theme->open_file_answers.push_back(path);
    upload->trigger();
    EXPECT_TRUE(support::wait_until([&] {
        return std::any_of(list.get_items().begin(), list.get_items().end(),
                           [](const auto& item) { return item->name == L"locked.txt"; });
    }));
    EXPECT_TRUE(theme->boxes.empty());
}

} // namespace
