// The window while a document saves: the file is written off the UI thread,
// so the user goes on typing and using the menus meanwhile, the tab tells
// that it is saving, and closing the tab or the window waits for the save.
//
// A held save stands for a large file or a file another program keeps
// locked: the save's worker waits at its first step until the test lets it
// go, so the save is still running, without any timing, for as long as the
// test wants.

#include "desktop_app_fixture.h"

#include "quobit/documents/save_step_hook.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "support/gate.h"
#include "support/loop_exit_code.h"
#include "support/wait_until.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

namespace {

class save_on_worker_test : public support::desktop_app_test {
protected:
    void SetUp() override
    {
        desktop_app_test::SetUp();
        quobit::save_step_hook::set_for_testing([held = held](quobit::save_step) { held->wait(); });
    }

    void TearDown() override
    {
        // A save still held (a test that stopped early) goes on at once: the
        // application is gone before the hook and the test's files.
        held->open();
        app.reset();
        desktop_app_test::TearDown();
        quobit::save_step_hook::set_for_testing({});
    }

    // The tab of the selected document.
    quobit::ui::document_tab_widget* tab() const
    {
        auto* documents = find_widget<quobit::ui::document_list_widget>();
        quobit::ui::document_tab_bar* bar = documents ? documents->get_tab_bar() : nullptr;
        return bar ? bar->tab(bar->current_index()) : nullptr;
    }

    // Types at the end of the first line of the selected document.
    void type(const QString& text)
    {
        ASSERT_NE(current_editor(), nullptr);
        QTest::keyClick(current_editor(), Qt::Key_End);
        QTest::keyClicks(current_editor(), text);
    }

    // File > Save (Ctrl+S).
    void press_save() { menu_action({"File", "Save"})->trigger(); }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    // Opens the file at `path`, types " and more" at the end of its first
    // line and presses Ctrl+S: the save is held at its first step on return.
    [[nodiscard]] bool start_held_save(const QString& path)
    {
        make_app();
        if (!wait_for_window() || !open_file(path))
            return false;
        type(" and more");
        press_save();
        return support::wait_until([&] { return held->waiting(); });
    }

    // Clicks the Download button of the cloud document `name` in the
    // Documents panel and answers the file dialog with `path`: the download's
    // write is held at its first step on return.
    [[nodiscard]] bool start_held_download(const QString& name, const QString& path)
    {
        make_app();
        if (!wait_for_window())
            return false;
        auto* view = find_widget<quobit::ui::cloud_document_list_view>();
        if (!view || !support::wait_until([&] { return view->isVisible() && view->model()->rowCount() > 0; }))
            return false;
        theme->save_file_answers.push_back(path);
        if (!click_download(name))
            return false;
        return support::wait_until([&] { return held->waiting(); });
    }

    // Closes the window during the held write and lets the write go once the
    // window shows that it waits: true when it waited (still on screen, the
    // file `unwritten`), and went, ending the program, only after the write.
    [[nodiscard]] bool window_closes_after_the_write(const std::function<bool()>& unwritten)
    {
        QPointer<QWidget> closed = window_widget();
        bool waited = false;
        const int code = support::loop_exit_code([&] {
            closed->close();
            waited = support::wait_until([&] { return visible_window("Saving document") != nullptr; })
                && closed->isVisible() && unwritten();
            held->open();
        });
        return waited && code == 0 && closed && !closed->isVisible();
    }

    std::shared_ptr<support::gate> held = std::make_shared<support::gate>();
};

TEST_F(save_on_worker_test, typing_and_the_menus_go_on_during_a_save_and_leave_the_tab_modified)
{
    const QString path = write_file("notes.txt", "first line");
    ASSERT_TRUE(start_held_save(path));
    EXPECT_TRUE(tab()->is_saving());

    // A menu opens, and keys land in the text.
    QAction* file_menu = menu_action({"File"});
    ASSERT_NE(file_menu, nullptr);
    file_menu->menu()->popup(window_widget()->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(support::wait_until([&] { return file_menu->menu()->isVisible(); }));
    file_menu->menu()->hide();
    type(" typed meanwhile");
    EXPECT_EQ(current_editor()->toPlainText(), "first line and more typed meanwhile");
    EXPECT_EQ(read(path), "first line");

    held->open();
    ASSERT_TRUE(support::wait_until([&] { return !tab()->is_saving(); }));
    settle();
    // The file holds the text as it was at Ctrl+S; what came after is unsaved.
    EXPECT_EQ(read(path), "first line and more");
    EXPECT_EQ(title(), "notes.txt* - Pelkora");
    EXPECT_TRUE(tab()->is_modified());

    press_save();
    ASSERT_TRUE(support::wait_until([&] { return !tab()->is_saving() && !tab()->is_modified(); }));
    EXPECT_EQ(read(path), "first line and more typed meanwhile");
    EXPECT_EQ(title(), "notes.txt - Pelkora");
}

TEST_F(save_on_worker_test, a_second_save_during_a_save_writes_after_it)
{
    const QString path = write_file("notes.txt", "first line");
    ASSERT_TRUE(start_held_save(path));
    const std::size_t boxes = theme->boxes.size();
    type(", then some");
    press_save();
    // The gate holds every save at its first step, before it writes.
    support::deliver_events();
    EXPECT_EQ(read(path), "first line");
    EXPECT_TRUE(tab()->is_saving());

    held->open();
    ASSERT_TRUE(support::wait_until([&] { return !tab()->is_saving(); }));
    settle();
    EXPECT_EQ(read(path), "first line and more, then some");
    EXPECT_EQ(title(), "notes.txt - Pelkora");
    EXPECT_EQ(theme->boxes.size(), boxes);
}

// Closing waits for the save instead of asking about changes it is writing:
// once written, the document is not modified, and goes without a question.
TEST_F(save_on_worker_test, closing_the_tab_during_a_save_waits_for_it)
{
    const QString path = write_file("notes.txt", "first line");
    ASSERT_TRUE(start_held_save(path));
    const std::size_t boxes = theme->boxes.size();
    const std::size_t open = manager()->get_documents().size();

    tab()->close_button()->click();
    // The save stays held at its first step.
    support::deliver_events();
    EXPECT_EQ(manager()->get_documents().size(), open);
    EXPECT_NE(visible_window("Saving document"), nullptr);

    held->open();
    ASSERT_TRUE(support::wait_until([&] { return manager()->get_documents().size() == open - 1; }));
    EXPECT_EQ(theme->boxes.size(), boxes);
    EXPECT_EQ(read(path), "first line and more");
    EXPECT_TRUE(support::wait_until([&] { return visible_window("Saving document") == nullptr; }));
}

TEST_F(save_on_worker_test, closing_the_window_during_a_save_waits_for_it)
{
    const QString path = write_file("notes.txt", "first line");
    ASSERT_TRUE(start_held_save(path));
    const std::size_t boxes = theme->boxes.size();

    EXPECT_TRUE(window_closes_after_the_write([&] { return read(path) == "first line"; }));
    EXPECT_EQ(theme->boxes.size(), boxes);
    EXPECT_EQ(read(path), "first line and more");
}

// A download's write is the user's too: the program does not end before the
// chosen file holds the downloaded text.
TEST_F(save_on_worker_test, closing_the_window_during_a_download_waits_for_its_write)
{
    const QString path = temp_path("notes.txt");
    ASSERT_TRUE(start_held_download("Sample Notes", path));
    const std::size_t boxes = theme->boxes.size();

    EXPECT_TRUE(window_closes_after_the_write([&] { return !QFileInfo::exists(path); }));
    EXPECT_EQ(theme->boxes.size(), boxes);
    EXPECT_EQ(read(path), "Sample notes content.\n\nLine 2.\nLine 3.\n");
}

// A download that fails while the window waits for it is told, and the
// window stays with the error, as it does after a failed save.
TEST_F(save_on_worker_test, a_download_that_fails_while_the_window_closes_is_told_and_keeps_the_window)
{
    const QString path = write_file("gone/notes.txt", "old text");
    ASSERT_TRUE(start_held_download("Sample Notes", path));
    const std::size_t boxes = theme->boxes.size();
    window_widget()->close();
    ASSERT_TRUE(support::wait_until([&] { return visible_window("Saving document") != nullptr; }));
    ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());

    held->open();
    ASSERT_TRUE(support::wait_until([&] { return theme->boxes.size() > boxes; }));
    EXPECT_TRUE(theme->boxes.back().text.startsWith("Can't save document: ")) << theme->boxes.back().text.toStdString();
    EXPECT_TRUE(support::wait_until([&] { return visible_window("Saving document") == nullptr; }));
    settle();
    EXPECT_TRUE(window_widget()->isVisible());
}

TEST_F(save_on_worker_test, a_failed_save_is_told_and_leaves_the_tab_modified)
{
    held->open();
    // The file's folder is gone by the time of saving.
    const QString path = write_file("gone/notes.txt", "first line");
    make_app();
    ASSERT_TRUE(wait_for_window());
    ASSERT_TRUE(open_file(path));
    type(" and more");
    ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());
    const std::size_t boxes = theme->boxes.size();

    press_save();
    ASSERT_TRUE(support::wait_until([&] { return theme->boxes.size() > boxes; }));
    EXPECT_EQ(theme->boxes.back().title, "Error");
    EXPECT_TRUE(theme->boxes.back().text.startsWith("Can't save document: Can't open file "))
        << theme->boxes.back().text.toStdString();
    EXPECT_TRUE(theme->boxes.back().text.endsWith(
        QString::fromLocal8Bit(std::make_error_code(std::errc::no_such_file_or_directory).message())))
        << theme->boxes.back().text.toStdString();
    EXPECT_FALSE(tab()->is_saving());
    EXPECT_TRUE(tab()->is_modified());
    EXPECT_EQ(title(), "notes.txt* - Pelkora");
}

} // namespace
