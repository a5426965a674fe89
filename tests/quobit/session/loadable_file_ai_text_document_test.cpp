/*
 * Checks how a document that loads a text file in the background behaves from opening to closing:
 * what it shows, which chat its agent talks to, and what is written back. The first fixture queues
 * work by hand: opening or resetting only posts work, and the results are there after run_pending
 * or advance has run, so a test acts, runs the queue, then compares the recorded events, the fake
 * cloud's counters and the stored chat ids. The second fixture uses a real queue with worker
 * threads and waits for conditions instead. The last test calls the file reader directly while
 * another thread keeps swapping a folder on its path.
 */
#include "quobit/session/loadable_file_ai_text_document.h"

#include "quobit/documents/file_ai_text_document.h"
#include "quobit/platform/file_error.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "support/ai_text_parts.h"
#include "support/chat_counting_fake_cloud.h"
#include "support/gate.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/named_pipe.h"
#include "support/result_recorder.h"
#include "support/text_agent_views.h"
#include "support/wait_until.h"
#include "support/without_write_rights.h"

#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using quobit::loadable_file_ai_text_document;

// Replaces whatever the file held. The stream closes when the function returns, so a load run
// after the call sees all the bytes.
void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    // Binary mode keeps CR and LF as given on every platform, which the line end tests depend on.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_file(const std::filesystem::path& path)
{
    // Binary for the same reason as in write_file. A file that can't be opened gives an empty
    // string here, not an error, so a comparison with non-empty bytes also proves that the file
    // exists.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// File documents over the fake cloud, in-memory settings and the manual queue.
class loadable_file_ai_text_document_test : public ::testing::Test {
protected:
    // Uses the fixture's own settings, the ones stored_chat_id looks into. A document opened with
    // open_in over other settings is not seen by that helper.
    std::unique_ptr<loadable_file_ai_text_document> open(const std::filesystem::path& path,
                                                         const std::wstring& name = L"")
    {
        return open_in(settings, path, name);
    }

    // Opens `path` in the program whose settings are `in`.
    std::unique_ptr<loadable_file_ai_text_document> open_in(quobit::settings_storage& in,
                                                            const std::filesystem::path& path,
                                                            const std::wstring& name = L"")
    {
        // The signals are connected after the constructor returns. The events are still complete,
        // because the load waits in the manual queue until the test runs it.
        auto doc = std::make_unique<loadable_file_ai_text_document>(path, name, cloud, queue, in, std::nullopt);
        // Every document of a test writes into the same events list, without saying which one it
        // was. Tests with several documents clear the list, or close a document, before they
        // compare it.
        connections.emplace_back(doc->loaded.connect([this](quobit::document*) { events.push_back("loaded"); }));
        connections.emplace_back(doc->load_failed.connect(
            [this](const std::wstring& error) { events.push_back("failed " + quobit::wide_to_utf8(error)); }));
        connections.emplace_back(doc->chat_changed.connect([this] { events.push_back("chat changed"); }));
        return doc;
    }

    // Gives the real document behind the loading one. It throws when nothing is loaded yet or the
    // load failed, so a test ends with a message instead of using a null pointer.
    static quobit::file_ai_text_document& loaded(const loadable_file_ai_text_document& doc)
    {
        auto* real = dynamic_cast<quobit::file_ai_text_document*>(doc.get_loaded_document());
        if (!real)
            throw std::runtime_error("not loaded");
        return *real;
    }

    // The chat id that the agent of the loaded document talks to, as stored.
    std::optional<std::string> stored_chat_id(const std::filesystem::path& path) const
    {
        // The key is made from the path, so each file has its own entry; nullopt means that no
        // chat is stored for it.
        return settings.value(loadable_file_ai_text_document::file_chat_id_key(path));
    }

    // A message of `agent` goes to the cloud chat `chat_id`.
    void expect_agent_talks_to_chat(quobit::text::text_agent& agent, const std::string& chat_id)
    {
        // Messages of earlier checks are dropped, so the comparison below demands exactly one
        // message, sent to exactly this chat. This lets a test call the helper several times, for
        // different agents.
        cloud.tools_messages.clear();
        // The handle is kept in a variable so that it lives while the queue runs below; the answer
        // itself doesn't matter here.
        auto handle = agent.send_message(L"hello", [](const quobit::async::async_result<std::wstring>&) {});
        queue.impl().run_pending();
        EXPECT_EQ(cloud.tools_messages, (std::vector<std::wstring>{quobit::utf8_to_wide(chat_id)}));
    }

    // The order of the members matters. The folder path is taken from dir and the cloud is built
    // on the queue, so both must come after what they use. Destruction runs backwards: the
    // connections are cut first, while the events list their slots write to still exists.
    QTemporaryDir dir;
    std::filesystem::path folder{dir.path().toStdString()};
    support::manual_event_queue queue;
    support::chat_counting_fake_cloud cloud{queue};
    quobit::test::in_memory_settings_storage settings;
    std::vector<std::string> events;
    // Scoped connections disconnect when they are destroyed, so no slot is called with a fixture
    // that is gone.
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST_F(loadable_file_ai_text_document_test, a_new_document_gets_a_new_chat_that_is_not_stored)
{
    // An empty path means a new document, and then the given name is used. With a path, the name
    // comes from the file instead.
    auto doc = open({}, L"Untitled-1");
    EXPECT_EQ(doc->get_name(), L"Untitled-1");
    EXPECT_EQ(doc->get_loaded_document(), nullptr);
    queue.impl().run_pending();

    // The order is part of the check: the text is announced before the chat, so the document can
    // be shown without waiting for the cloud.
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "chat changed"}));
    quobit::file_ai_text_document& real = loaded(*doc);
    EXPECT_EQ(real.get_name(), L"Untitled-1");
    EXPECT_TRUE(real.get_path().empty());
    EXPECT_EQ(real.get_text_document().get_text(), L"");
    EXPECT_EQ(cloud.chats_created, 1);
    EXPECT_FALSE(doc->get_chat_id().empty());
    // Without a path there is no key to keep the chat under. Not a single write may happen, not
    // even one that is undone later.
    EXPECT_EQ(settings.write_count(), 0u);
}

TEST_F(loadable_file_ai_text_document_test, a_file_loads_unchanged_unmodified_with_a_read_only_cloud_agent)
{
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so the name check below also covers the
    // conversion of a file name to wide characters.
    const std::filesystem::path path = folder / "caf\xC3\xA9 notes.txt";
    write_file(path, "first line\nsecond \xF0\x9F\x98\x80\n");
    auto doc = open(path, L"ignored");
    EXPECT_EQ(doc->get_name(), L"caf\u00e9 notes.txt");
    EXPECT_EQ(doc->get_loaded_document(), nullptr);
    queue.impl().run_pending();

    quobit::file_ai_text_document& real = loaded(*doc);
    EXPECT_EQ(real.get_path(), path);
    // The four bytes F0 9F 98 80 are U+1F600. The text holds it as two UTF-16 units: 1F600 less
    // 10000 is F600, whose upper ten bits give D83D and lower ten bits DE00. The expected value
    // has two units even where wchar_t could hold the character in one.
    EXPECT_EQ(real.get_text_document().get_text(), L"first line\nsecond \xD83D\xDE00\n");
    EXPECT_FALSE(doc->is_modified());
    // Putting the loaded text into the document must leave no undo step, or the user's first undo
    // would empty the file's text.
    EXPECT_FALSE(real.get_text_document().history.can_undo());
    quobit::text::text_agent& agent = real.get_text_agent();
    EXPECT_EQ(agent.get_doc_access_mode(), quobit::text::doc_access_mode::read);
    EXPECT_TRUE(support::log_lines(agent.get_log()).empty());
    expect_agent_talks_to_chat(agent, doc->get_chat_id());
}

TEST_F(loadable_file_ai_text_document_test, the_file_is_read_when_the_load_runs_not_inside_the_call)
{
    // Reading a large file takes long, so it runs off the UI thread, on a
    // later turn: what the file holds then is what opens.
    const std::filesystem::path path = folder / "later.txt";
    write_file(path, "before");
    auto doc = open(path);
    write_file(path, "after");
    queue.impl().run_pending();
    EXPECT_EQ(loaded(*doc).get_text_document().get_text(), L"after");
}

TEST_F(loadable_file_ai_text_document_test, closing_a_document_while_its_file_loads_runs_nothing_of_the_load)
{
    const std::filesystem::path path = folder / "closed.txt";
    write_file(path, "text");
    auto doc = open(path);
    // The load is queued but has not run. Closing the document must take it out of play, since its
    // callbacks would otherwise reach a destroyed document.
    doc.reset();
    queue.impl().run_pending();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(cloud.chats_created, 0);
    // Beyond the missing events, no operation may stay behind in the queue.
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST_F(loadable_file_ai_text_document_test, a_file_opened_again_reuses_its_chat_and_replays_the_log)
{
    const std::filesystem::path path = folder / "a.txt";
    write_file(path, "text");
    auto first = open(path);
    queue.impl().run_pending();
    ASSERT_NE(first->get_loaded_document(), nullptr);
    const std::string chat_id = first->get_chat_id();
    EXPECT_EQ(stored_chat_id(path), chat_id);
    // The first document is gone before the file is opened again, so the second can know the chat
    // id only from the settings.
    first.reset();

    auto second = open(path);
    queue.impl().run_pending();
    // Still one: the second opening created no chat. It read the log of the stored one instead, as
    // the next check shows.
    EXPECT_EQ(cloud.chats_created, 1);
    EXPECT_EQ(cloud.logs_read, (std::vector<std::wstring>{quobit::utf8_to_wide(chat_id)}));
    // The two lines come from the log that the cloud returns for an existing chat. A chat just
    // created starts with an empty log, so they show that the replay reached the agent.
    EXPECT_EQ(support::log_lines(loaded(*second).get_text_agent().get_log()).size(), 2u);
    EXPECT_EQ(second->get_chat_id(), chat_id);
}

// Two programs open one file, their settings in one file: the second shows
// the text and leaves the chat to the first, looking again now and then in
// silence. A new chat that the first makes for the file is the one the second
// then waits for, and gets once the first closes the file.
TEST_F(loadable_file_ai_text_document_test, a_file_whose_chat_another_program_has_waits_for_it)
{
    const std::filesystem::path path = folder / "a.txt";
    write_file(path, "text");
    const QString settings_file = dir.filePath("pelkora-desktop.conf");
    // Two storage objects over one settings file stand for the two programs. What one stores, the
    // other can find, which is how the second learns the file's chat id.
    quobit::ui::qt_settings_storage first_program(settings_file);
    quobit::ui::qt_settings_storage second_program(settings_file);
    auto first = open_in(first_program, path);
    queue.impl().run_pending();
    ASSERT_NE(loaded(*first).get_agent(), nullptr);
    const std::string old_chat = first->get_chat_id();
    // Drops what the first document reported while loading, so that the next comparison is about
    // the second one alone.
    events.clear();

    auto second = open_in(second_program, path);
    queue.impl().run_pending();
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "chat changed"}));
    EXPECT_TRUE(second->is_chat_elsewhere());
    // Elsewhere and pending are different states: the document is not in the middle of getting its
    // chat, it knows the id and leaves the chat alone.
    EXPECT_FALSE(second->is_chat_pending());
    EXPECT_EQ(second->get_chat_id(), old_chat);
    // A held chat doesn't fail the load. The text is there and can be used; the agent is missing,
    // and the error text says why.
    EXPECT_EQ(loaded(*second).get_agent(), nullptr);
    EXPECT_EQ(loaded(*second).get_agent_error(),
              L"Can't open AI assistant session: it is open in another Pelkora window");
    EXPECT_EQ(loaded(*second).get_text_document().get_text(), L"text");
    EXPECT_TRUE(cloud.logs_read.empty()) << "no look at a chat that is not this program's";
    // Three whole intervals pass, enough for several checks. The list must still hold just the two
    // entries from loading, since a wait that reported each check would keep refreshing the window
    // for nothing.
    queue.impl().advance(quobit::loadable_ai_document::elsewhere_check_interval * 3);
    EXPECT_EQ(events.size(), 2u) << "looked again in silence";

    // A new chat in the first program: the second looks at the file's chat.
    first->reset_chat();
    queue.impl().run_pending();
    const std::string new_chat = first->get_chat_id();
    ASSERT_NE(new_chat, old_chat);
    // One interval is enough for the second program to look again. It finds the id the reset
    // stored, takes it over, and goes on waiting, now for the new chat.
    queue.impl().advance(quobit::loadable_ai_document::elsewhere_check_interval);
    EXPECT_TRUE(second->is_chat_elsewhere());
    EXPECT_EQ(second->get_chat_id(), new_chat);
    EXPECT_TRUE(cloud.logs_read.empty());

    first.reset();
    // Cleared after the first document is closed, so both events that follow can only come from
    // the second.
    events.clear();
    queue.impl().advance(quobit::loadable_ai_document::elsewhere_check_interval);
    EXPECT_EQ(events, (std::vector<std::string>{"chat changed", "chat changed"}));
    EXPECT_FALSE(second->is_chat_elsewhere());
    ASSERT_NE(loaded(*second).get_agent(), nullptr);
    // One log is read, that of the new chat. The old chat, which the second document knew at
    // first, is never opened by it.
    EXPECT_EQ(cloud.logs_read, (std::vector<std::wstring>{quobit::utf8_to_wide(new_chat)}));
    expect_agent_talks_to_chat(loaded(*second).get_text_agent(), new_chat);

    // Now the first program waits, and Try again while it is held changes nothing.
    auto again = open_in(first_program, path);
    // The roles are turned round: the second program's document is still open and holds the chat,
    // so this one has to wait although its program had the chat before.
    queue.impl().run_pending();
    EXPECT_TRUE(again->is_chat_elsewhere());
    again->retry_chat();
    queue.impl().run_pending();
    EXPECT_TRUE(again->is_chat_elsewhere());
    EXPECT_EQ(loaded(*again).get_agent(), nullptr);
}

TEST_F(loadable_file_ai_text_document_test, content_that_is_not_utf8_fails_and_the_file_stays_as_it_was)
{
    const std::filesystem::path path = folder / "latin1.txt";
    // A lone E9 is how Latin-1 writes this letter. In UTF-8 that byte opens a three-byte sequence
    // and needs two continuation bytes after it, but the line feed 0A is not one, so decoding must
    // fail.
    write_file(path, "caf\xE9\n");
    auto doc = open(path);
    queue.impl().run_pending();
    EXPECT_EQ(events,
              (std::vector<std::string>{"failed Failed to load document content: the content is not valid UTF-8"}));
    EXPECT_EQ(doc->get_load_error(), L"Failed to load document content: the content is not valid UTF-8");
    EXPECT_EQ(doc->get_loaded_document(), nullptr);
    // The chat is started only for content that could be read, so a file that fails costs no chat
    // in the cloud.
    EXPECT_EQ(cloud.chats_created, 0);

    support::result_recorder<bool> saved;
    // Nothing was loaded, so there is no text to write. A save that went ahead anyway would
    // replace the user's file with an empty or damaged one; the bytes read back prove that it
    // doesn't.
    doc->save(saved.callback()).release();
    queue.impl().run_pending();
    EXPECT_EQ(read_file(path), "caf\xE9\n");
}

TEST_F(loadable_file_ai_text_document_test, a_missing_file_fails_with_its_quoted_path_and_starts_no_chat)
{
    const std::filesystem::path path = folder / "say \"hi\"\\there.txt";
    auto doc = open(path);
    queue.impl().run_pending();
    // The message shows the path in double quotes with each inner quote and backslash escaped by a
    // backslash. The name say "hi"\there.txt thus appears as say \"hi\"\\there.txt.
    std::string quoted = "\"" + (folder / "say ").string() + "\\\"hi\\\"\\\\there.txt\"";
    EXPECT_EQ(events,
              (std::vector<std::string>{"failed Failed to load document content: Can't open file " + quoted
                                        + ": No such file or directory"}));
    EXPECT_EQ(cloud.chats_created, 0);
    EXPECT_TRUE(cloud.logs_read.empty());
}

#if defined(__linux__)

// A file that can't be opened is told with the system's reason: one that is
// gone (a file deleted or moved away since it was opened last, or its
// folder), and one the user may not read (another user's file, or a file in
// a folder the user may not enter). The user runs without the test's rights.
TEST_F(loadable_file_ai_text_document_test, a_file_that_can_not_be_opened_is_told_with_the_systems_reason)
{
    // The canonical path has no symbolic links in it, so the cases name the files by the path that
    // the messages are expected to show.
    const std::filesystem::path top = std::filesystem::canonical(folder);
    // Both reasons are taken from the system's own error codes, so the comparison doesn't depend
    // on how the C++ library words them.
    const std::string gone = std::make_error_code(std::errc::no_such_file_or_directory).message();
    const std::string denied = std::make_error_code(std::errc::permission_denied).message();
    struct refused_case {
        std::string name;
        std::filesystem::path path;
        std::string reason;
    };
    // The position in this list is the bit that a failed case sets in the result below, so the
    // order tells which case went wrong.
    const std::vector<refused_case> cases = {
        {"a deleted file", top / "deleted.txt", gone},
        {"a file moved away", top / "moved.txt", gone},
        {"a file in a deleted folder", top / "gone/notes.txt", gone},
        {"a file the user may not read", top / "private.txt", denied},
        {"a file in a folder the user may not enter", top / "closed/notes.txt", denied},
    };
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned) {
            // Lets other users enter the temporary folder. Otherwise the user without rights would
            // be stopped there, and the missing files would be refused for lack of permission
            // instead of being reported as gone.
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
            write_file(top / "deleted.txt", "deleted");
            std::filesystem::remove(top / "deleted.txt");
            write_file(top / "moved.txt", "moved");
            std::filesystem::rename(top / "moved.txt", top / "moved elsewhere.txt");
            // Not even its owner may read it.
            write_file(top / "private.txt", "private");
            ASSERT_EQ(::chmod((top / "private.txt").c_str(), 0), 0);
            std::filesystem::create_directory(top / "closed");
            write_file(top / "closed/notes.txt", "closed");
            // The folder is closed last, once the file is in it. The file's own mode is left
            // alone, so the refusal comes from the folder.
            ASSERT_EQ(::chmod((top / "closed").c_str(), 0), 0);
        },
        [&] {
            int wrong = 0;
            // All cases run even after one fails. Each wrong case sets its own bit: if the first
            // and the fourth are wrong, the result is 1 + 8 = 9, and 0 means that all were right.
            for (std::size_t i = 0; i < cases.size(); ++i) {
                events.clear();
                auto doc = open(cases[i].path);
                queue.impl().run_pending();
                const std::string expected = "failed Failed to load document content: Can't open file \""
                    + cases[i].path.string() + "\": " + cases[i].reason;
                // Compares the whole list, so a second event after the right message counts as
                // wrong too.
                if (events != std::vector<std::string>{expected}) {
                    // The verdict leaves this function as a number, so the details are printed
                    // here, while the message is still at hand.
                    std::cerr << cases[i].name << ": " << (events.empty() ? "(nothing)" : events.front()) << '\n';
                    wrong |= 1 << i;
                }
            }
            return wrong;
        });
    ::chmod((top / "closed").c_str(), 0755);
    // The skip returns from the test, so it comes after the closed folder has been given back its
    // mode; the temporary folder can then be removed with everything in it.
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
}

#endif

TEST_F(loadable_file_ai_text_document_test, a_folder_is_refused_saying_so_and_starts_no_chat)
{
    const std::filesystem::path path = folder / "notes.txt";
    // The name looks like a text file's, so only the kind of the entry on disk can tell that it is
    // a folder.
    std::filesystem::create_directory(path);
    auto doc = open(path);
    queue.impl().run_pending();
    EXPECT_EQ(events,
              (std::vector<std::string>{"failed Failed to load document content: Can't open file \"" + path.string()
                                        + "\": it is a folder"}));
    EXPECT_EQ(doc->get_loaded_document(), nullptr);
    EXPECT_EQ(cloud.chats_created, 0);
}

// A file keeps the line ends it was read with, each where it was, stray
// carriage returns and paragraph separators too; the lines the user adds end
// as most of its lines do. Save As takes them along.
TEST_F(loadable_file_ai_text_document_test, a_file_is_saved_with_the_line_ends_it_was_read_with)
{
    struct line_end_case {
        const char* name;
        std::string bytes;
        std::wstring typed; // at the start of the text
        std::string saved;
    };
    // In "mostly lf, crlf first" the file has one CRLF and two LFs, so the typed line ends with LF
    // although the first line doesn't. A file with a single line has no line end to follow and
    // gets LF. The literals with the paragraph separator are split before the d, because a hex
    // escape takes every hex digit after it and would swallow that letter.
    const std::vector<line_end_case> cases = {
        {"crlf", "a\r\nb", L"", "a\r\nb"},
        {"lf", "a\nb", L"", "a\nb"},
        {"crlf with a final line end", "a\r\nb\r\n", L"", "a\r\nb\r\n"},
        {"crlf, lines typed", "a\r\nb", L"x\ny\n", "x\r\ny\r\na\r\nb"},
        {"lf, lines typed", "a\nb", L"x\n", "x\na\nb"},
        {"mixed, crlf first", "a\r\nb\nc", L"", "a\r\nb\nc"},
        {"mixed, lf first", "a\nb\r\nc", L"", "a\nb\r\nc"},
        {"mostly lf, crlf first, a line typed", "a\r\nb\nc\nd", L"x\n", "x\na\r\nb\nc\nd"},
        {"crlf, a stray cr in the first line", "a\rx\r\nb\r\nc\r\n", L"", "a\rx\r\nb\r\nc\r\n"},
        {"crlf, a stray cr in the first line, a line typed", "a\rx\r\nb\r\nc", L"y\n", "y\r\na\rx\r\nb\r\nc"},
        {"lf, a stray cr and a paragraph separator inside lines",
         "a\rb\nc\xE2\x80\xA9"
         "d\n",
         L"x\n",
         "x\na\rb\nc\xE2\x80\xA9"
         "d\n"},
        {"one line", "a", L"x\n", "x\na"},
        // Classic Mac files end their lines with a lone CR.
        {"cr", "a\rb\r", L"", "a\rb\r"},
        {"cr, empty lines", "\r\ra\r\r", L"", "\r\ra\r\r"},
        {"cr, lines typed", "a\rb", L"x\n", "x\ra\rb"},
        {"mixed, cr first", "a\rb\r\nc\nd", L"", "a\rb\r\nc\nd"},
        {"mixed, crlf first, a lone cr later", "a\r\nb\rc", L"", "a\r\nb\rc"},
    };
    for (const auto& c : cases) {
        // Puts the case's name into each failure message, as all cases share the same checks.
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder / "ends.txt";
        write_file(path, c.bytes);
        auto doc = open(path);
        queue.impl().run_pending();
        // Inside the document a line ends with a line feed, whatever the file uses; the file's own
        // ends come back when it is saved. An empty string leaves the text as it was loaded.
        support::type_text(loaded(*doc).get_text_document(), c.typed);
        support::result_recorder<bool> saved;
        doc->save(saved.callback()).release();
        queue.impl().run_pending();
        EXPECT_EQ(read_file(path), c.saved);

        const std::filesystem::path other = folder / "ends-copy.txt";
        // Saving under another name follows a normal save of the same document, so it also shows
        // that the first save did not use up or change the remembered line ends.
        loaded(*doc).save_as(other, saved.callback()).release();
        queue.impl().run_pending();
        EXPECT_EQ(read_file(other), c.saved);
    }
}

TEST_F(loadable_file_ai_text_document_test, a_new_document_is_saved_with_line_feeds)
{
    auto doc = open({}, L"Untitled-1");
    queue.impl().run_pending();
    // The document never came from a file, so there are no line ends to follow, and the text goes
    // out with line feeds on every platform.
    support::type_text(loaded(*doc).get_text_document(), L"a\nb");
    const std::filesystem::path path = folder / "new.txt";
    support::result_recorder<bool> saved;
    loaded(*doc).save_as(path, saved.callback()).release();
    queue.impl().run_pending();
    EXPECT_EQ(read_file(path), "a\nb");
}

TEST_F(loadable_file_ai_text_document_test, a_path_without_file_name_gives_an_empty_name)
{
    // Joining an empty part leaves a trailing separator, and such a path has no file name. The
    // name is then empty, and the given one is not used in its place. The queue isn't run, as the
    // name doesn't wait for the load.
    auto doc = open(folder / "missing" / "", L"given");
    EXPECT_EQ(doc->get_name(), L"");
}

TEST_F(loadable_file_ai_text_document_test, an_empty_file_loads_as_an_empty_text)
{
    const std::filesystem::path path = folder / "empty.txt";
    write_file(path, "");
    auto doc = open(path);
    queue.impl().run_pending();
    EXPECT_EQ(loaded(*doc).get_text_document().get_text(), L"");
}

TEST_F(loadable_file_ai_text_document_test, a_file_larger_than_one_read_loads_whole_with_its_line_ends_as_before)
{
    const std::filesystem::path path = folder / "big.txt";
    // The file starts with a UTF-8 byte order mark. The expected text has none, so the mark must
    // be taken off and not show up as a first character.
    std::string bytes = "\xEF\xBB\xBF";
    std::wstring expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        // The characters of two and four bytes and the CRLF pairs recur at shifting offsets, since
        // the number grows from one digit to five. Decoding each block by itself could cut through
        // one of them.
        bytes += "line " + number + " \xC3\xA9\xF0\x9F\x98\x80\r\n";
        expected += L"line " + std::wstring(number.begin(), number.end()) + L" \u00e9\xD83D\xDE00\n";
    }
    // Guards the point of the test. Each line has 14 bytes plus its digits, 368893 bytes in all
    // with the mark, well above the 262144 demanded here, so the file can't fit into one block of
    // 65536.
    ASSERT_GT(bytes.size(), 4u * 65536u);
    write_file(path, bytes);
    auto doc = open(path);
    queue.impl().run_pending();
    EXPECT_EQ(loaded(*doc).get_text_document().get_text(), expected);
    EXPECT_FALSE(loaded(*doc).get_text_document().is_modified());
}

TEST_F(loadable_file_ai_text_document_test, a_reset_after_loading_stores_the_new_chat_and_replaces_the_agent)
{
    const std::filesystem::path path = folder / "a.txt";
    write_file(path, "text");
    auto doc = open(path);
    queue.impl().run_pending();
    const std::string old_chat = doc->get_chat_id();
    // Kept only to compare addresses after the reset. It must not be used as an agent from then
    // on, since the document has put another in its place.
    quobit::text::text_agent* old_agent = &loaded(*doc).get_text_agent();
    ASSERT_EQ(support::log_lines(old_agent->get_log()).size(), 0u);
    events.clear();

    doc->reset_chat();
    // The reset only queues its work. The old chat stays in place until the cloud has answered.
    EXPECT_TRUE(events.empty());
    queue.impl().run_pending();

    EXPECT_EQ(events, (std::vector<std::string>{"chat changed"}));
    EXPECT_NE(doc->get_chat_id(), old_chat);
    EXPECT_EQ(stored_chat_id(path), doc->get_chat_id());
    quobit::text::text_agent& agent = loaded(*doc).get_text_agent();
    EXPECT_NE(&agent, old_agent);
    EXPECT_EQ(agent.get_doc_access_mode(), quobit::text::doc_access_mode::read);
    EXPECT_TRUE(support::log_lines(agent.get_log()).empty());
    EXPECT_TRUE(loaded(*doc).get_chat_history().empty());
    expect_agent_talks_to_chat(agent, doc->get_chat_id());
    // The reset replaces the chat and the agent but must leave the text alone.
    EXPECT_EQ(loaded(*doc).get_text_document().get_text(), L"text");
}

// Saved under a new path, the document takes its chat along: the old file,
// opened again, gets a chat of its own instead of a second tab on the same
// chat (two agents answering what one chat owes), and a later reset of the
// first tab is stored under the path the document has now. A new document's
// chat is kept with the path it is first saved under.
TEST_F(loadable_file_ai_text_document_test, a_document_saved_as_takes_its_chat_along)
{
    const std::filesystem::path path = folder / "a.txt";
    const std::filesystem::path new_path = folder / "b.txt";
    write_file(path, "text");
    auto doc = open(path);
    queue.impl().run_pending();
    const std::string chat = doc->get_chat_id();
    loaded(*doc).save_as(new_path, {}).release();
    queue.impl().run_pending();
    ASSERT_EQ(loaded(*doc).get_path(), new_path);
    // The id moves with the document: it is stored under the new path and taken away from the old
    // one. If both entries stayed, opening the old file would find a chat that is already in use.
    EXPECT_EQ(stored_chat_id(new_path), chat);
    EXPECT_EQ(stored_chat_id(path), std::nullopt);

    auto again = open(path);
    queue.impl().run_pending();
    // One chat for the first document and one for the old file opened again, which found no stored
    // id.
    EXPECT_EQ(cloud.chats_created, 2);
    EXPECT_NE(again->get_chat_id(), chat);
    EXPECT_EQ(stored_chat_id(path), again->get_chat_id());
    expect_agent_talks_to_chat(loaded(*again).get_text_agent(), again->get_chat_id());
    // Checked after the second document has sent its message, so the two agents are shown to keep
    // apart while both are open.
    expect_agent_talks_to_chat(loaded(*doc).get_text_agent(), chat);

    doc->reset_chat();
    queue.impl().run_pending();
    EXPECT_EQ(stored_chat_id(new_path), doc->get_chat_id());
    // The reset belongs to the document now at the new path, so the entry of the old path must
    // keep the other document's chat.
    EXPECT_EQ(stored_chat_id(path), again->get_chat_id());

    auto untitled = open({}, L"Untitled-1");
    queue.impl().run_pending();
    const std::filesystem::path first_save = folder / "new.txt";
    loaded(*untitled).save_as(first_save, {}).release();
    queue.impl().run_pending();
    // Nothing was stored when the new document got its chat; the first save gives it a path and
    // with it a key.
    EXPECT_EQ(stored_chat_id(first_save), untitled->get_chat_id());
}

TEST_F(loadable_file_ai_text_document_test, a_reset_of_a_new_document_stores_nothing)
{
    auto doc = open({}, L"Untitled-2");
    queue.impl().run_pending();
    doc->reset_chat();
    queue.impl().run_pending();
    // One chat from opening and one from the reset. Both were made, yet neither may reach the
    // settings.
    EXPECT_EQ(cloud.chats_created, 2);
    EXPECT_EQ(settings.write_count(), 0u);
}

TEST_F(loadable_file_ai_text_document_test, a_reset_of_a_failed_document_records_the_chat_without_an_agent)
{
    const std::filesystem::path path = folder / "missing.txt";
    auto doc = open(path);
    queue.impl().run_pending();
    events.clear();
    // A failed load made no chat, so this is the file's first. It is stored all the same, and a
    // later opening that succeeds can pick it up.
    doc->reset_chat();
    queue.impl().run_pending();
    EXPECT_EQ(events, (std::vector<std::string>{"chat changed"}));
    EXPECT_EQ(doc->get_loaded_document(), nullptr);
    EXPECT_EQ(stored_chat_id(path), doc->get_chat_id());
}

TEST_F(loadable_file_ai_text_document_test, a_second_reset_cancels_the_first)
{
    auto doc = open(folder / "missing.txt");
    queue.impl().run_pending();
    events.clear();
    doc->reset_chat();
    doc->reset_chat();
    queue.impl().run_pending();
    // Both requests reached the cloud, so two chats were made. Only the second reports back: one
    // event comes, and the id stored is the one that the document has.
    EXPECT_EQ(cloud.chats_created, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"chat changed"}));
    EXPECT_EQ(stored_chat_id(folder / "missing.txt"), doc->get_chat_id());
}

// ---------------------------------------------------------------------------
// Files loaded through the program's own queue, whose loads run on threads of
// their own.

class loadable_file_on_workers_test : public ::testing::Test {
protected:
    // The returned reference stays valid when further files are opened: the list holds pointers,
    // so only these move when it grows.
    loadable_file_ai_text_document& open(const std::filesystem::path& path)
    {
        docs.push_back(
            std::make_unique<loadable_file_ai_text_document>(path, L"", cloud, queue, settings, std::nullopt));
        // Failures are filed under the bare file name, so files opened in one test need different
        // names.
        const std::string name = path.filename().string();
        connections.emplace_back(docs.back()->load_failed.connect(
            [this, name](const std::wstring& error) { failures[name] = quobit::wide_to_utf8(error); }));
        return *docs.back();
    }

    static std::wstring text_of(const loadable_file_ai_text_document& doc)
    {
        // Returns a marker text instead of throwing, so a comparison shows in its message that the
        // document was not loaded.
        auto* real = dynamic_cast<quobit::file_ai_text_document*>(doc.get_loaded_document());
        return real ? real->get_text_document().get_text() : L"(not loaded)";
    }

    QTemporaryDir dir;
    std::filesystem::path folder{dir.path().toStdString()};
    // The documents, the cloud and the connections all come after the queue and are destroyed
    // before it, so nothing outlives the queue it posts to.
    quobit::async::event_queue queue{std::make_unique<quobit::ui::qt_event_queue_impl>()};
    support::chat_counting_fake_cloud cloud{queue};
    quobit::test::in_memory_settings_storage settings;
    std::map<std::string, std::string> failures;
    std::vector<std::unique_ptr<loadable_file_ai_text_document>> docs;
    std::vector<boost::signals2::scoped_connection> connections;
};

// Opening a pipe would wait until something writes to it, holding its worker
// for good.
TEST_F(loadable_file_on_workers_test, a_pipe_is_refused_unopened_and_a_file_opened_next_loads)
{
    const std::filesystem::path pipe = folder / "pipe";
    if (!support::make_named_pipe(pipe))
        GTEST_SKIP() << "no named pipes on this platform";
    write_file(folder / "notes.txt", "plain text");
    // Opened first on purpose: if the pipe held up its worker, the regular file after it would
    // show whether later loads suffer.
    open(pipe);
    const loadable_file_ai_text_document& next = open(folder / "notes.txt");

    // The two loads may finish in either order, so the wait ends only when both results are there.
    ASSERT_TRUE(support::wait_until([&] { return failures.count("pipe") && next.get_loaded_document(); }));
    EXPECT_EQ(failures["pipe"],
              "Failed to load document content: Can't open file \"" + pipe.string() + "\": it is not a regular file");
    EXPECT_EQ(text_of(next), L"plain text");
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(loadable_file_on_workers_test, a_load_that_does_not_return_holds_up_no_later_load)
{
    // Shared with the worker's function, so the gate lives as long as either side still uses it,
    // even if the test returns early.
    const auto held = std::make_shared<support::gate>();
    queue.post_background([held](const std::atomic<bool>&) { held->wait(); }, [] {}).release();
    // Makes sure that the worker is really held before the file is opened. Otherwise the file
    // could load first and the test would prove nothing.
    ASSERT_TRUE(support::wait_until([&] { return held->waiting(); }));

    write_file(folder / "notes.txt", "plain text");
    const loadable_file_ai_text_document& next = open(folder / "notes.txt");
    // The result is stored and judged only after the gate is open, so the worker is let go even
    // when the file did not load in time.
    const bool loaded = support::wait_until([&] { return next.get_loaded_document() != nullptr; });
    held->open();
    EXPECT_TRUE(loaded) << "the file waited for the load before it";
    EXPECT_EQ(text_of(next), L"plain text");
    EXPECT_TRUE(failures.empty());
    // Waits until the worker has left the gate, so it isn't still held there when the fixture is
    // taken down.
    EXPECT_TRUE(support::wait_until([&] { return held->passed(); }));
}

#if defined(__linux__)

// Another user's folder in a shared temporary folder is swapped, again and
// again, with that user's link to a folder of the user's own (atomically:
// the name always stands for one of the two), while the user opens the file
// in it. Where the machine's rule for protected links is off, the system
// itself would follow the link; the open reads the other user's file or is
// refused with the reason, and never shows the user's private file under the
// other user's name.
TEST(loadable_file_read_race_test, a_folder_swapped_for_a_link_while_the_file_opens_leads_to_no_other_file)
{
    // Giving files to other users needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can lay out other users' links";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path top = std::filesystem::canonical(dir.path().toStdString());
    // The link's owner must be neither the user who opens the file nor the owner of the shared
    // folder. With the sticky, world-writable folder below, this is the layout in which Linux
    // refuses to follow a link when its rule for protected links is on.
    constexpr unsigned folder_owner = 65534;
    constexpr unsigned other_user = 1;
    const std::filesystem::path shared = top / "tmp";
    std::filesystem::create_directories(shared / "reports");
    std::filesystem::create_directories(top / "home");
    write_file(shared / "reports/notes.txt", "the other user's report");
    write_file(top / "home/notes.txt", "the user's private notes");
    std::filesystem::create_directory_symlink(top / "home", shared / "link");
    ASSERT_EQ(::chown(shared.c_str(), folder_owner, folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // Changes the owner of the link itself; chown would follow it and change the home folder
    // instead.
    ASSERT_EQ(::lchown((shared / "link").c_str(), other_user, other_user), 0);

    std::atomic<bool> stop{false};
    // Started after the last assertion that could return from the test, since destroying a thread
    // that has not been joined ends the program. The exchange needs both names to exist, and each
    // call turns the state round, so the same call serves for both directions.
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, (shared / "reports").c_str(), AT_FDCWD, (shared / "link").c_str(), RENAME_EXCHANGE);
    });
    const std::string refusals[] = {
        make_error_code(quobit::platform::file_error::link_in_shared_folder).message(),
        make_error_code(quobit::platform::file_error::changed_while_checked).message(),
    };
    std::map<std::string, int> outcomes;
    const std::atomic<bool> reading{false};
    // A single read seldom meets the swap at the critical moment, so many are made, and each
    // outcome is counted under its text.
    for (int i = 0; i < 2000; ++i) {
        try {
            const auto bytes = loadable_file_ai_text_document::read_file(shared / "reports/notes.txt", reading);
            outcomes[std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())]++;
        } catch (const std::exception& e) {
            const std::string message = e.what();
            // Looks for a refusal at the end of the message, where the reason stands after the
            // path. With a message of 50 characters and a reason of 20, the comparison starts at
            // 30. A message that is nothing but the reason doesn't count, as it would not name the
            // file.
            const bool with_reason = std::any_of(std::begin(refusals), std::end(refusals), [&](const std::string& r) {
                return message.size() > r.size() && message.compare(message.size() - r.size(), r.size(), r) == 0;
            });
            // Any other error is kept under its own message, so it remains in the map and fails
            // the test with its text.
            outcomes[with_reason ? "refused with the reason" : message]++;
        }
    }
    // Set before the join, as the swapping loop ends only when it sees the flag.
    stop = true;
    swapper.join();
    // The two permitted outcomes are removed, whether or not they occurred, so how often each
    // comes up doesn't matter. Anything left, such as the private notes, is a failure.
    outcomes.erase("the other user's report");
    outcomes.erase("refused with the reason");
    // The message is built only when the check fails, which means that the map has an entry, so
    // reading its first element is valid there.
    EXPECT_TRUE(outcomes.empty()) << outcomes.begin()->first << " (" << outcomes.begin()->second << " times)";
}

#endif

} // namespace
