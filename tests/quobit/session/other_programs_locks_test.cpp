// Other programs' locks of a whole file, held for as long as they keep it
// open (an office suite's write lock, a reader's or a file server's read
// lock, flock(1)'s), against what this program does with the file: opening
// it and reading it for an upload never wait on them, and a save only waits
// on (and then refuses) what would let it mix two texts.

#include "quobit/async/event_queue.h"
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/documents/file_saver.h"
#include "quobit/documents/save_copy_folder.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/chat_counting_fake_cloud.h"
#include "support/file_bytes.h"
#include "support/in_memory_settings_storage.h"
#include "support/other_program_lock.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quobit::loadable_file_ai_text_document;
using support::lock_kind;
using support::other_program_lock;
using support::read_bytes;
using support::write_bytes;

class other_programs_locks_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!other_program_lock::possible())
            GTEST_SKIP() << "no other processes to hold locks here";
        ASSERT_TRUE(dir.isValid());
        top = fs::canonical(fs::path(dir.path().toStdString()));
        quobit::save_copy_folder::set(top / "copies");
    }
    void TearDown() override { quobit::save_copy_folder::set({}); }

    // The text of the file opened as File > Open opens it, or why it failed.
    std::string open(const fs::path& path)
    {
        loadable_file_ai_text_document doc(path, L"", cloud, queue, settings, std::nullopt);
        std::optional<std::string> failed;
        const boost::signals2::scoped_connection failure =
            doc.load_failed.connect([&](const std::wstring& error) { failed = quobit::wide_to_utf8(error); });
        if (!support::wait_until([&] { return failed || doc.get_loaded_document(); }))
            return "(still loading)";
        if (failed)
            return *failed;
        auto* loaded = dynamic_cast<quobit::file_ai_text_document*>(doc.get_loaded_document());
        return loaded ? quobit::wide_to_utf8(loaded->get_text_document().get_text()) : "(no text)";
    }

    // The bytes an upload reads, read on a worker as the upload reads them, or
    // why they could not be.
    std::string read_for_upload(const fs::path& path)
    {
        struct outcome {
            std::string bytes;
            std::optional<std::string> error;
            std::atomic<bool> done{false};
        };
        auto read = std::make_shared<outcome>();
        auto reading = queue.post_background(
            [path, read](const std::atomic<bool>& stop) {
                try {
                    const auto content = loadable_file_ai_text_document::read_file(path, stop);
                    read->bytes.assign(reinterpret_cast<const char*>(content.data()), content.size());
                } catch (const std::exception& e) {
                    read->error = e.what();
                }
                read->done = true;
            },
            [] {});
        if (!support::wait_until([&] { return read->done.load(); })) {
            reading.cancel();
            return "(still reading)";
        }
        return read->error ? *read->error : read->bytes;
    }

    QTemporaryDir dir;
    fs::path top;
    quobit::async::event_queue queue{std::make_unique<quobit::ui::qt_event_queue_impl>()};
    support::chat_counting_fake_cloud cloud{queue};
    quobit::test::in_memory_settings_storage settings;
};

// Each kind of lock against each thing done with the file, while another
// program holds the lock: what the user gets. A file with another name is
// saved in place (the lock is on the very file written); a plain file is
// replaced by a new one, which no lock of the old one holds up.
TEST_F(other_programs_locks_test, opens_never_wait_and_only_a_writers_lock_keeps_a_save_in_place_out)
{
    const fs::path path = top / "doc.txt";
    const std::string old_text = "the other program's text\n";
    const std::string new_text = "this save's text\n";
    const std::string refused =
        "Can't write file " + path.string() + ": another program holds a lock on the file; the file was left as it was";
    struct lock_case {
        lock_kind kind;
        bool saved_in_place;
    };
    const std::vector<lock_case> cases = {
        {lock_kind::posix_read, true},
        {lock_kind::posix_write, false},
        {lock_kind::flock_shared, true},
        {lock_kind::flock_exclusive, false},
    };
    for (const lock_case& c : cases) {
        SCOPED_TRACE(to_string(c.kind));
        for (const bool in_place : {true, false}) {
            SCOPED_TRACE(in_place ? "in place" : "replaced");
            write_bytes(path, old_text);
            if (in_place)
                fs::create_hard_link(path, top / "other name.txt");
            other_program_lock lock(path, c.kind);
            ASSERT_EQ(lock.not_held(), "");

            EXPECT_EQ(open(path), old_text);
            EXPECT_EQ(read_for_upload(path), old_text);
            const bool saved = !in_place || c.saved_in_place;
            EXPECT_EQ(quobit::file_saver().save(path, new_text), saved ? "" : refused);
            lock.release();
            EXPECT_EQ(read_bytes(path), saved ? new_text : old_text);
            EXPECT_TRUE(quobit::save_copy_folder::left().empty());
            fs::remove(top / "other name.txt");
        }
    }
}

// Two locks of the whole file at once, a read lock (fcntl's or lockf's) and
// flock's, held by one other program or by two: together they keep out only
// what one of them keeps out alone. The file opens, and is read for an
// upload, at once beside either pair; a save in place waits only on flock -x,
// a writer's lock, as it does beside it alone.
TEST_F(other_programs_locks_test, two_locks_together_keep_out_only_what_one_of_them_keeps_out)
{
    const fs::path path = top / "doc.txt";
    const std::string old_text = "the other program's text\n";
    const std::string new_text = "this save's text\n";
    const std::string refused =
        "Can't write file " + path.string() + ": another program holds a lock on the file; the file was left as it was";
    struct pair_case {
        lock_kind beside_the_read_lock;
        bool saved_in_place;
    };
    const std::vector<pair_case> cases = {
        {lock_kind::flock_shared, true},
        {lock_kind::flock_exclusive, false},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(to_string(lock_kind::posix_read) + " and " + to_string(c.beside_the_read_lock));
        for (const bool one_program : {true, false}) {
            SCOPED_TRACE(one_program ? "held by one program" : "held by two programs");
            for (const bool in_place : {true, false}) {
                SCOPED_TRACE(in_place ? "in place" : "replaced");
                write_bytes(path, old_text);
                if (in_place)
                    fs::create_hard_link(path, top / "other name.txt");
                std::vector<std::unique_ptr<other_program_lock>> locks;
                if (one_program) {
                    locks.push_back(std::make_unique<other_program_lock>(
                        path, std::vector<lock_kind>{lock_kind::posix_read, c.beside_the_read_lock}));
                } else {
                    locks.push_back(std::make_unique<other_program_lock>(path, lock_kind::posix_read));
                    locks.push_back(std::make_unique<other_program_lock>(path, c.beside_the_read_lock));
                }
                for (const auto& lock : locks)
                    ASSERT_EQ(lock->not_held(), "");

                EXPECT_EQ(open(path), old_text);
                EXPECT_EQ(read_for_upload(path), old_text);
                const bool saved = !in_place || c.saved_in_place;
                EXPECT_EQ(quobit::file_saver().save(path, new_text), saved ? "" : refused);
                locks.clear();
                EXPECT_EQ(read_bytes(path), saved ? new_text : old_text);
                EXPECT_TRUE(quobit::save_copy_folder::left().empty());
                fs::remove(top / "other name.txt");
            }
        }
    }
}

} // namespace
