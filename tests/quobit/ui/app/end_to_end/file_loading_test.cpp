// The window while a file loads: the file is read and decoded off the UI
// thread, so the window goes on working meanwhile (timers fire, menus open,
// another tab takes typing), and closing the loading tab cancels the load.
//
// A named pipe stands for a large file: reading it waits until the test
// writes its content, so the load is still running, without any timing, for
// as long as the test wants.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QByteArray>
#include <QFile>
#include <QMenu>
#include <QPoint>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

#if defined(Q_OS_UNIX)

// Writes `content` into a named pipe from a thread of its own, as soon as the
// load opens the pipe for reading, then closes it (the end of the file). A
// reader that went away before the end only cuts the writing short.
class pipe_writer {
public:
    pipe_writer(const QString& path, QByteArray content)
        : previous_(std::signal(SIGPIPE, SIG_IGN)),
          thread_([this, path = QFile::encodeName(path), content = std::move(content)] { write(path, content); })
    {}

    ~pipe_writer()
    {
        give_up_ = true;
        thread_.join();
        std::signal(SIGPIPE, previous_);
    }

    pipe_writer(const pipe_writer&) = delete;
    pipe_writer& operator=(const pipe_writer&) = delete;

    // The reader had the pipe open and the writing is over.
    bool done() const { return done_; }

private:
    void write(const QByteArray& path, const QByteArray& content)
    {
        int fd = -1;
        // Opening a pipe for writing fails at once while nobody reads it.
        while (fd < 0 && !give_up_) {
            fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(1ms);
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, 0);
        for (qsizetype done = 0; done < content.size();) {
            const ssize_t n = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
        done_ = true;
    }

    void (*previous_)(int);
    std::atomic<bool> give_up_ = false;
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

// Guards a call that must return while a load waits for `path`: if the call
// were to read the pipe itself it would never return, so after a long while
// the pipe is opened and closed, which ends that read, and the guard notes it.
class return_watch {
public:
    explicit return_watch(const QString& path)
        : thread_([this, path = QFile::encodeName(path)] {
              for (int i = 0; i < 20000 && !returned_; ++i)
                  std::this_thread::sleep_for(1ms);
              if (returned_)
                  return;
              released_ = true;
              const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0)
                  ::close(fd);
          })
    {}

    ~return_watch()
    {
        returned_ = true;
        thread_.join();
    }

    return_watch(const return_watch&) = delete;
    return_watch& operator=(const return_watch&) = delete;

    // The call has returned; whether the pipe had to be released for it.
    bool returned_by_itself()
    {
        returned_ = true;
        return !released_;
    }

private:
    std::atomic<bool> returned_ = false;
    std::atomic<bool> released_ = false;
    std::thread thread_;
};

#endif

class file_loading_test : public support::desktop_app_test {
protected:
    void TearDown() override
    {
#if defined(Q_OS_UNIX)
        // A load still waiting for a pipe (a test that stopped early) reads
        // its end at once: the application waits for its loads when it goes.
        for (const QString& path : pipes_) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
#endif
        desktop_app_test::TearDown();
    }

    // A named pipe in the temporary folder; empty where the platform has none.
    QString make_pipe(const QString& name)
    {
#if defined(Q_OS_UNIX)
        const QString path = temp_path(name);
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0) {
            pipes_.push_back(path);
            return path;
        }
#else
        (void)name;
#endif
        return QString();
    }

    static std::wstring text_of(quobit::document* document)
    {
        auto* loadable = dynamic_cast<quobit::loadable_document*>(document);
        auto* loaded = loadable ? dynamic_cast<quobit::ai_text_document*>(loadable->get_loaded_document()) : nullptr;
        return loaded ? loaded->get_text_document().get_text() : std::wstring();
    }

private:
    QStringList pipes_;
};

#if defined(Q_OS_UNIX)

TEST_F(file_loading_test, the_window_goes_on_working_while_a_file_loads)
{
    const QString path = make_pipe("large.txt");
    ASSERT_FALSE(path.isEmpty());
    make_app();
    ASSERT_TRUE(wait_for_window());
    quobit::document* untitled = manager()->get_selected_document();

    {
        return_watch watch(path);
        app->open_file(utf::to_path(path));
        ASSERT_TRUE(watch.returned_by_itself()) << "opening waited for the file's content";
    }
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
    {
        pipe_writer writer(path, "the file's text\nsecond line\n");
        EXPECT_TRUE(support::wait_until([&] { return loading->get_loaded_document() != nullptr; }));
    }
    EXPECT_EQ(text_of(loading), L"the file's text\nsecond line\n");
    EXPECT_EQ(text_of(untitled), L"typed while loading");
    manager()->set_selected_document(loading);
    ASSERT_TRUE(support::wait_until([&] { return title().startsWith("large.txt - "); }));
    ASSERT_TRUE(support::wait_until([&] { return current_editor() != nullptr; }));
    EXPECT_EQ(current_editor()->toPlainText(), QStringLiteral("the file's text\nsecond line\n"));
}

TEST_F(file_loading_test, opening_a_file_again_while_it_loads_selects_its_tab_and_adds_nothing)
{
    const QString path = make_pipe("large.txt");
    ASSERT_FALSE(path.isEmpty());
    make_app();
    ASSERT_TRUE(wait_for_window());
    quobit::document* untitled = manager()->get_selected_document();
    const std::size_t documents = manager()->get_documents().size();

    {
        return_watch watch(path);
        app->open_file(utf::to_path(path));
        ASSERT_TRUE(watch.returned_by_itself()) << "opening waited for the file's content";
    }
    auto* loading = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
    ASSERT_NE(loading, nullptr);
    manager()->set_selected_document(untitled);

    // Opened again through File > Open... while the first load still waits
    // for the file's content.
    {
        return_watch watch(path);
        theme->open_file_answers.push_back(path);
        menu_action({"File", "Open..."})->trigger();
        settle();
        ASSERT_TRUE(watch.returned_by_itself()) << "opening waited for the file's content";
    }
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
    {
        pipe_writer writer(path, "the file's text\n");
        ASSERT_TRUE(support::wait_until([&] { return loading->get_loaded_document() != nullptr; }));
    }
    settle();
    EXPECT_EQ(text_of(loading), L"the file's text\n");
    EXPECT_EQ(manager()->get_documents().size(), documents + 1);
    EXPECT_EQ(manager()->get_recent_files(), std::deque<std::filesystem::path>{utf::to_path(path)});
}

TEST_F(file_loading_test, closing_the_tab_of_a_loading_file_cancels_the_load)
{
    const QString path = make_pipe("large.txt");
    ASSERT_FALSE(path.isEmpty());
    make_app();
    ASSERT_TRUE(wait_for_window());
    const std::size_t documents = manager()->get_documents().size();

    {
        return_watch watch(path);
        app->open_file(utf::to_path(path));
        ASSERT_TRUE(watch.returned_by_itself()) << "opening waited for the file's content";
    }
    quobit::document* loading = manager()->get_selected_document();
    ASSERT_EQ(manager()->get_documents().size(), documents + 1);
    manager()->close_document(loading, false);
    ASSERT_TRUE(support::wait_until([&] { return manager()->get_documents().size() == documents; }));

    // The content arrives after the close: the read that waited for it ends,
    // and nothing of the load comes back to the window.
    {
        pipe_writer writer(path, "too late\n");
        ASSERT_TRUE(support::wait_until([&] { return writer.done(); }));
    }
    bool later_turn = false;
    QTimer::singleShot(100ms, [&] { later_turn = true; });
    ASSERT_TRUE(support::wait_until([&] { return later_turn; }));
    settle();
    EXPECT_EQ(manager()->get_documents().size(), documents);
    EXPECT_FALSE(title().startsWith("large.txt"));

    // The same file opens afresh once it has content.
    app->open_file(utf::to_path(path));
    auto* again = dynamic_cast<quobit::loadable_document*>(manager()->get_selected_document());
    ASSERT_NE(again, nullptr);
    pipe_writer writer(path, "opened again\n");
    EXPECT_TRUE(support::wait_until([&] { return again->get_loaded_document() != nullptr; }));
    EXPECT_EQ(text_of(again), L"opened again\n");
}

#endif

} // namespace
