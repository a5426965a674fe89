#include "quobit/documents/in_place_file.h"

#include "quobit/documents/file_saver.h"
#include "quobit/documents/save_copy_folder.h"
#include "quobit/documents/save_step_hook.h"
#include "quobit/platform/file_error.h"
#include "quobit/platform/file_identity.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using quobit::file_saver;
using quobit::save_copy_folder;
using quobit::save_step;
using quobit::save_step_hook;
using quobit::platform::file_error;
using quobit::platform::file_identity;
using support::read_bytes;
using support::write_bytes;

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Sets the folder for copies of old texts, and lets go of the step hook, for
// the length of a test.
class in_place_file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = fs::canonical(fs::path(dir.path().toStdString()));
        save_copy_folder::set(top / "copies");
    }
    void TearDown() override
    {
        save_step_hook::set_for_testing({});
        save_copy_folder::set({});
    }

    QStringList temporaries() const { return QDir(q(top)).entryList(QDir::Files | QDir::Hidden).filter(".~pk"); }

    QTemporaryDir dir;
    fs::path top;
};

const std::vector<save_step> in_place_steps = {
    save_step::target_checked, save_step::copy_kept,    save_step::room_reserved, save_step::bytes_written,
    save_step::size_set,       save_step::bytes_synced, save_step::copy_removed};

// Another program moves the file away, renames another file over it, or
// saves it its own way (the old file kept under a backup name, a new one
// made), at any step of a save in place (the file has another name, which
// a new file would not keep). The save writes only the file it opened, and
// is done only while the path names that file: found before, the save is
// refused with the reason and the opened file keeps its old text, put back
// where the new one was written already; a save told as done had its text in
// the file under the path then, and tells that file as the one it wrote.
TEST_F(in_place_file_test, a_save_in_place_is_done_only_while_the_path_names_the_file_it_writes)
{
    const fs::path path = top / "doc.txt";
    // Where the opened file is seen, whatever becomes of the path.
    const fs::path other_name = top / "other name.txt";
    const std::string old_bytes = "the old text, which is the longer of the two\n";
    const std::string new_bytes = "the saved text\n";
    const std::string others_bytes = "another program's text\n";
    struct change {
        const char* name;
        std::function<void()> make;
        // What the path holds afterwards; none where nothing is there.
        std::optional<std::string> at_path;
    };
    const std::vector<change> changes = {
        {"moved away",
         [&] {
             fs::create_directories(top / "aside");
             fs::rename(path, top / "aside/doc.txt");
         },
         std::nullopt},
        {"another file renamed over it",
         [&] {
             write_bytes(top / "other.txt", others_bytes);
             fs::rename(top / "other.txt", path);
         },
         others_bytes},
        {"another program's save keeping a backup",
         [&] {
             fs::rename(path, top / "doc.txt~");
             write_bytes(path, others_bytes);
         },
         others_bytes},
    };
    const std::string refused = "Can't write file " + path.string() + ": "
        + make_error_code(file_error::replaced_while_saved).message() + "; the file was left as it was";
    for (const change& c : changes) {
        for (const save_step step : in_place_steps) {
            SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(static_cast<int>(step)));
            for (const fs::path& left : {path, other_name, top / "doc.txt~", top / "aside"})
                fs::remove_all(left);
            write_bytes(path, old_bytes);
            fs::create_hard_link(path, other_name);
            bool changed = false;
            save_step_hook::set_for_testing([&](save_step reached) {
                if (reached == step && !std::exchange(changed, true))
                    c.make();
            });
            file_saver saver;
            const std::string error = saver.save(path, new_bytes);
            save_step_hook::set_for_testing({});
            ASSERT_TRUE(changed);
            if (step == save_step::copy_removed) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(read_bytes(other_name), new_bytes);
                EXPECT_TRUE(saver.get_identity().same_existing_file(file_identity::of(q(other_name))));
            } else {
                // Before the file is opened, its opening finds it gone or
                // another; afterwards the save finds the path no longer its.
                if (step == save_step::target_checked)
                    EXPECT_NE(error, "");
                else
                    EXPECT_EQ(error, refused);
                EXPECT_EQ(read_bytes(other_name), old_bytes);
            }
            if (c.at_path)
                EXPECT_EQ(read_bytes(path), *c.at_path);
            else
                EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(save_copy_folder::left().empty());
            EXPECT_TRUE(temporaries().isEmpty());
        }
    }
}

// Another program puts its own file in the path's place right after a save
// renamed its new file there: the save is done, and the file it tells as
// written is its own, not the other program's.
TEST_F(in_place_file_test, the_file_a_save_tells_as_written_is_its_own)
{
    const fs::path path = top / "doc.txt";
    write_bytes(path, "old\n");
    std::optional<file_identity> saved;
    save_step_hook::set_for_testing([&](save_step reached) {
        if (reached != save_step::renamed || saved)
            return;
        saved = file_identity::of(q(path));
        write_bytes(top / "other.txt", "another program's\n");
        fs::rename(top / "other.txt", path);
    });
    file_saver saver;
    EXPECT_EQ(saver.save(path, "new\n"), "");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saver.get_identity().same_existing_file(*saved));
    EXPECT_FALSE(saver.get_identity().same_existing_file(file_identity::of(q(path))));
}

#if defined(__unix__) || defined(__APPLE__)

// Another program that saves a file its own way, over and over until it is
// stopped: each text goes to a new file beside it, which gets a second name
// (so that the file stays one that the editor writes in place) and is
// renamed over it. The count of renames goes up before and after each one:
// it is odd while one is under way.
class replacing_program {
public:
    explicit replacing_program(const fs::path& path)
    {
        void* memory = ::mmap(nullptr, sizeof(shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        shared_ = new (memory) shared;
        const std::string file = path.string();
        const std::string temporary = (path.parent_path() / ".other program's.tmp").string();
        const std::string names = (path.parent_path() / "names").string();
        fs::create_directories(names);
        std::fflush(nullptr);
        child_ = ::fork();
        if (child_ == 0)
            run(file.c_str(), temporary.c_str(), names.c_str());
    }
    ~replacing_program()
    {
        stop();
        if (shared_)
            ::munmap(shared_, sizeof(shared));
    }
    replacing_program(const replacing_program&) = delete;
    replacing_program& operator=(const replacing_program&) = delete;

    bool started() const { return child_ > 0; }
    long renames() const { return shared_ ? shared_->renames.load() : 0; }
    // The program's exit code once it stopped: 0 when every save of its own
    // went through.
    int stop()
    {
        if (child_ > 0) {
            shared_->stop = true;
            int status = 0;
            const bool ended = ::waitpid(std::exchange(child_, -1), &status, 0) > 0 && WIFEXITED(status);
            exit_code_ = ended ? WEXITSTATUS(status) : -1;
        }
        return exit_code_;
    }

private:
    struct shared {
        std::atomic<long> renames{0};
        std::atomic<bool> stop{false};
    };

    // Only the system's calls in the copy of this process.
    [[noreturn]] void run(const char* file, const char* temporary, const char* names)
    {
        char text[64];
        char name[4096];
        char previous[4096] = "";
        for (long i = 0; !shared_->stop; ++i) {
            const int length = std::snprintf(text, sizeof text, "another program's text %ld\n", i);
            std::snprintf(name, sizeof name, "%s/%ld", names, i);
            const int out = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0 || ::write(out, text, static_cast<std::size_t>(length)) != length || ::close(out) != 0
                || ::link(temporary, name) != 0)
                _exit(1);
            ++shared_->renames;
            if (::rename(temporary, file) != 0)
                _exit(2);
            ++shared_->renames;
            if (previous[0] != '\0')
                ::unlink(previous);
            std::snprintf(previous, sizeof previous, "%s", name);
            // Up to a few dozen milliseconds: now and then a whole save of
            // the editor's fits between two of these, now and then not.
            ::usleep(static_cast<useconds_t>((i * 7919) % 40000));
        }
        _exit(0);
    }

    shared* shared_ = nullptr;
    pid_t child_ = -1;
    int exit_code_ = -1;
};

// The editor saves a file in place over and over while another program saves
// it through new files: many of the editor's saves are refused (the file was
// replaced meanwhile), but each one told as done has its text in the file
// under the path at that moment, never in a file that the path had left.
// The moment is checked where no rename of the other program's came between
// the save's last write and the reading of the path.
TEST_F(in_place_file_test, saves_in_place_racing_another_programs_renames_tell_only_texts_the_path_holds)
{
    const fs::path path = top / "doc.txt";
    write_bytes(path, "the first text\n");
    fs::create_hard_link(path, top / "first name");
    replacing_program other(path);
    ASSERT_TRUE(other.started());
    long renames_at_sync = -1;
    save_step_hook::set_for_testing([&](save_step reached) {
        if (reached == save_step::bytes_synced)
            renames_at_sync = other.renames();
    });
    const std::string replaced = make_error_code(file_error::replaced_while_saved).message();
    const std::string changed = make_error_code(file_error::changed_while_checked).message();
    int checked = 0;
    int refused = 0;
    // Bounds only a broken test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; (checked < 20 || refused < 5) && std::chrono::steady_clock::now() < until; ++i) {
        const std::string text = "the editor's text " + std::to_string(i) + std::string(i % 13, '.') + "\n";
        renames_at_sync = -1;
        const std::string error = file_saver().save(path, text);
        if (!error.empty()) {
            ++refused;
            EXPECT_TRUE(error.find(replaced) != std::string::npos || error.find(changed) != std::string::npos) << error;
            continue;
        }
        const std::string now = read_bytes(path);
        const long renames = other.renames();
        if (renames_at_sync >= 0 && renames_at_sync % 2 == 0 && renames == renames_at_sync) {
            ++checked;
            EXPECT_EQ(now, text);
        }
    }
    EXPECT_EQ(other.stop(), 0);
    EXPECT_GE(checked, 20) << "too few saves were told as done to show anything";
    EXPECT_TRUE(save_copy_folder::left().empty());
}

#endif

} // namespace
