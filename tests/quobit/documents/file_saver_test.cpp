#include "quobit/documents/file_saver.h"

#include "quobit/documents/save_copy_folder.h"
#include "quobit/documents/save_step_hook.h"
#include "quobit/platform/checked_path.h"
#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/other_program_lock.h"
#include "support/without_write_rights.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

namespace fs = std::filesystem;
using quobit::file_saver;
using quobit::save_copy_folder;
using quobit::save_step;
using quobit::save_step_hook;
using quobit::platform::file_status;
using quobit::platform::native_file;
using support::read_bytes;
using support::write_bytes;

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The file at `path`, resolved as a save or an open resolves it.
quobit::platform::checked_path checked(const fs::path& path)
{
    quobit::platform::checked_path file;
    EXPECT_FALSE(file.resolve(q(path)));
    return file;
}

file_status status_of(const fs::path& path)
{
    file_status status;
    EXPECT_FALSE(native_file::status_of(q(path), status)) << path;
    return status;
}

QStringList entries_of(const fs::path& folder)
{
    return QDir(q(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

std::string open_error(const fs::path& path, const std::error_code& reason)
{
    return "Can't open file " + path.string() + " for writing: " + reason.message();
}

// Sets the folder for copies of old texts for the length of a test.
class copy_folder_for_test {
public:
    explicit copy_folder_for_test(const fs::path& folder) { save_copy_folder::set(folder); }
    ~copy_folder_for_test() { save_copy_folder::set({}); }
};

// Notes the steps a save reaches, for the length of a test.
class step_recorder {
public:
    step_recorder()
    {
        save_step_hook::set_for_testing([this](save_step step) { steps.push_back(step); });
    }
    ~step_recorder() { save_step_hook::set_for_testing({}); }

    std::vector<save_step> steps;
};

class file_saver_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = fs::canonical(fs::path(dir.path().toStdString()));
    }

    QTemporaryDir dir;
    fs::path top;
};

// Where a save can stop: a crash or a power loss at any step, in the order a
// save meets them.
const std::vector<save_step> replacing_steps = {
    save_step::temporary_made,   save_step::temporary_written, save_step::temporary_completed,
    save_step::temporary_synced, save_step::renamed,           save_step::folder_synced};
const std::vector<save_step> in_place_steps = {save_step::copy_kept, save_step::room_reserved, save_step::bytes_written,
                                               save_step::size_set,  save_step::bytes_synced,  save_step::copy_removed};

// The steps of a whole save: the path checked first.
std::vector<save_step> checked_then(std::vector<save_step> steps)
{
    steps.insert(steps.begin(), save_step::target_checked);
    return steps;
}

// The new name is the file's on the disk only once its folder is synced, a
// new file's too; a file written in place keeps a copy of its old text
// until the new one is on the disk.
TEST_F(file_saver_test, a_save_puts_the_file_and_then_its_folder_on_the_disk)
{
    const copy_folder_for_test copies(top / "copies");
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over a file" : "a new file");
        const fs::path path = top / "doc.txt";
        if (existing)
            write_bytes(path, "old text");
        step_recorder recorder;
        EXPECT_EQ(file_saver().save(path, "new text"), "");
        EXPECT_EQ(read_bytes(path), "new text");
        EXPECT_EQ(recorder.steps, checked_then(replacing_steps));
    }
    fs::create_hard_link(top / "doc.txt", top / "other name.txt");
    step_recorder recorder;
    EXPECT_EQ(file_saver().save(top / "doc.txt", "newer"), "");
    EXPECT_EQ(recorder.steps, checked_then(in_place_steps));
    EXPECT_EQ(read_bytes(top / "other name.txt"), "newer");
    EXPECT_TRUE(save_copy_folder::left().empty()) << "the copy goes once the new text is on the disk";
}

#if defined(__unix__) || defined(__APPLE__)

// A pipe, a device or a socket is no text file: a save never puts a regular
// file in its place (as root, not even the system's null device), and a pipe
// that nothing reads does not hold the save.
TEST_F(file_saver_test, only_a_regular_file_is_replaced)
{
    ASSERT_EQ(::mkfifo((top / "pipe").c_str(), 0666), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (top / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("/dev/null", top / "null link");

    struct kind_case {
        fs::path path;
        quobit::platform::file_error reason;
        fs::file_type kind;
    };
    const std::vector<kind_case> cases = {
        {top / "pipe", quobit::platform::file_error::named_pipe, fs::file_type::fifo},
        {top / "socket", quobit::platform::file_error::socket, fs::file_type::socket},
        {"/dev/null", quobit::platform::file_error::device, fs::file_type::character},
        {top / "null link", quobit::platform::file_error::device, fs::file_type::character},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(file_saver().save(c.path, "text"), open_error(c.path, make_error_code(c.reason)));
        EXPECT_EQ(fs::status(c.path).type(), c.kind);
    }
    ::close(sock);
    EXPECT_TRUE(fs::is_symlink(top / "null link"));
    EXPECT_TRUE(entries_of(top).filter(".~pk").isEmpty());
}

// The administrator saves a report in a shared temporary folder after its
// owner swapped it for a link to the administrator's start-up file: the
// save is refused, and the start-up file keeps its text; a dangling link
// makes no file of the planter's choosing. A link that the user or the
// folder's owner laid is followed as any other.
TEST_F(file_saver_test, a_link_another_user_laid_in_a_shared_folder_is_not_saved_through)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can lay out other users' links";
    constexpr unsigned planter = 1;
    const fs::path shared = top / "tmp";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    write_bytes(top / "profile", "the administrator's start-up file\n");
    fs::create_symlink(top / "profile", shared / "report.txt");
    fs::create_symlink(top / "planted.txt", shared / "dangling.txt");
    for (const char* name : {"report.txt", "dangling.txt"})
        ASSERT_EQ(::lchown((shared / name).c_str(), planter, planter), 0);
    fs::create_symlink(top / "mine.txt", shared / "mine.txt");

    const std::error_code refused = quobit::platform::file_error::link_in_shared_folder;
    EXPECT_EQ(file_saver().save(shared / "report.txt", "report"), open_error(shared / "report.txt", refused));
    EXPECT_EQ(file_saver().save(shared / "dangling.txt", "report"), open_error(shared / "dangling.txt", refused));
    EXPECT_EQ(read_bytes(top / "profile"), "the administrator's start-up file\n");
    EXPECT_FALSE(fs::exists(top / "planted.txt"));
    EXPECT_TRUE(fs::is_symlink(shared / "report.txt"));
    EXPECT_EQ(file_saver().save(shared / "mine.txt", "mine"), "");
    EXPECT_EQ(read_bytes(top / "mine.txt"), "mine");

    // A user saving in a folder of the administrator's: the administrator's
    // link is followed, a third user's is not.
    const fs::path target = top / "user file.txt";
    fs::create_symlink(target, shared / "admin's.txt");
    fs::create_symlink(target, shared / "stranger's.txt");
    ASSERT_EQ(::lchown((shared / "stranger's.txt").c_str(), planter, planter), 0);
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            write_bytes(target, "old");
            ASSERT_EQ(::chown(target.c_str(), user, user), 0);
        },
        [&] {
            const std::string own = file_saver().save(shared / "admin's.txt", "followed");
            const std::string stranger = file_saver().save(shared / "stranger's.txt", "planted");
            if (!own.empty() || stranger != open_error(shared / "stranger's.txt", refused)) {
                std::cerr << own << '\n' << stranger << '\n';
                return 1;
            }
            return 0;
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_bytes(target), "followed");
}

// Someone who may change a folder on the way to a file that another user
// saves (the owner of a shared file, where the machine's own rule for
// protected links is off) swaps it, or the file itself, for a link to a file
// of that user's, at any step of the save: the save writes only the file it
// checked, or is refused with the reason where the path would lead elsewhere
// by the time its text becomes the file's; the user's own file keeps its
// text, and nothing is left behind.
TEST_F(file_saver_test, a_folder_or_file_swapped_for_a_link_during_a_save_leads_it_to_no_other_file)
{
    const copy_folder_for_test copies(top / "copies");
    const fs::path own = top / "home";
    const fs::path shared = top / "shared";
    const fs::path moved = top / "moved";
    const std::string own_bytes = "the user's own notes\n";
    const std::string old_bytes = "the shared file's old text\n";
    const std::string new_bytes = "the saved text\n";
    const std::string changed = make_error_code(quobit::platform::file_error::changed_while_checked).message();
    struct swap {
        const char* name;
        std::function<void()> make;
        // Where the file that was checked lies after the swap.
        fs::path checked_file;
    };
    const std::vector<swap> swaps = {
        {"the folder for a link",
         [&] {
             fs::rename(shared, moved);
             fs::create_directory_symlink(own, shared);
         },
         moved / "notes.txt"},
        {"the file for a link",
         [&] {
             fs::create_directory(moved);
             fs::rename(shared / "notes.txt", moved / "notes.txt");
             fs::create_symlink(own / "notes.txt", shared / "notes.txt");
         },
         moved / "notes.txt"},
    };
    struct step_case {
        save_step step;
        bool in_place;
    };
    std::vector<step_case> steps;
    for (const save_step step : checked_then(replacing_steps))
        steps.push_back({step, false});
    for (const save_step step : checked_then(in_place_steps))
        steps.push_back({step, true});
    for (const swap& s : swaps) {
        for (const step_case& c : steps) {
            SCOPED_TRACE(std::string(s.name) + (c.in_place ? ", in place" : ", replaced") + ", step "
                         + std::to_string(static_cast<int>(c.step)));
            for (const fs::path& folder : {own, shared, moved})
                fs::remove_all(folder);
            fs::create_directory(own);
            fs::create_directory(shared);
            write_bytes(own / "notes.txt", own_bytes);
            write_bytes(shared / "notes.txt", old_bytes);
            if (c.in_place)
                fs::create_hard_link(shared / "notes.txt", shared / "other name.txt");
            bool swapped = false;
            save_step_hook::set_for_testing([&](save_step reached) {
                if (reached == c.step && !std::exchange(swapped, true))
                    s.make();
            });
            const std::string error = file_saver().save(shared / "notes.txt", new_bytes);
            save_step_hook::set_for_testing({});
            ASSERT_TRUE(swapped);
            EXPECT_EQ(read_bytes(own / "notes.txt"), own_bytes);
            EXPECT_EQ(entries_of(own), QStringList{"notes.txt"});
            // Once the new text is the file's, a swap changes nothing of it;
            // before, the save must not go on (a file written in place gets
            // its old text back).
            const bool written =
                c.step == save_step::renamed || c.step == save_step::folder_synced || c.step == save_step::copy_removed;
            if (written) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(read_bytes(s.checked_file), new_bytes);
            } else {
                EXPECT_NE(error.find(changed), std::string::npos) << error;
                EXPECT_EQ(read_bytes(s.checked_file), old_bytes);
            }
            for (const fs::path& folder : {shared, moved})
                EXPECT_TRUE(entries_of(folder).filter(".~pk").isEmpty());
            EXPECT_TRUE(save_copy_folder::left().empty());
        }
    }
}

// A path that can't be resolved as the system would (a folder on the way that
// the user may not search) fails with the reason: the link at its end is not
// taken for a plain file and replaced, while its target keeps the old text.
TEST_F(file_saver_test, a_path_that_can_not_be_resolved_fails_and_keeps_the_link)
{
    fs::create_directory(top / "closed");
    write_bytes(top / "target.txt", "old text");
    fs::create_symlink(top / "target.txt", top / "link.txt");
    const fs::path path = top / "closed/../link.txt";
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            ASSERT_EQ(::chmod(top.c_str(), 0777), 0);
            ASSERT_EQ(::chown((top / "target.txt").c_str(), user, user), 0);
            ASSERT_EQ(::chmod((top / "closed").c_str(), 0), 0);
        },
        [&] {
            const std::string error = file_saver().save(path, "new text");
            if (error != open_error(path, std::make_error_code(std::errc::permission_denied))) {
                std::cerr << error << '\n';
                return 1;
            }
            return 0;
        });
    ::chmod((top / "closed").c_str(), 0700);
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(fs::is_symlink(top / "link.txt"));
    EXPECT_EQ(read_bytes(top / "target.txt"), "old text");
}

// What `getfacl` and `getfattr` say of a file: its access list and its
// extended attributes; empty where the tool is missing.
std::string tool_output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().toStdString();
}

std::string access_list_of(const fs::path& path)
{
    return tool_output("getfacl", {"--omit-header", "--absolute-names", q(path)});
}

std::string attributes_of(const fs::path& path)
{
    return tool_output("getfattr", {"--dump", "--absolute-names", "--match=-", q(path)});
}

bool run_tool(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

// The file system of the test folder keeps access lists and user attributes,
// and the tools to set them are there; otherwise why not.
std::string why_no_access_lists(const fs::path& folder)
{
    const fs::path probe = folder / "probe";
    write_bytes(probe, "");
    std::string why;
    if (!run_tool("setfacl", {"-m", "u:1:rw", q(probe)}))
        why = "no access lists here (setfacl from the package acl, and a file system that keeps them)";
    else if (!run_tool("setfattr", {"-n", "user.probe", "-v", "1", q(probe)}))
        why = "no user attributes here (setfattr from the package attr, and a file system that keeps them)";
    fs::remove(probe);
    return why;
}

// Shares the file with a colleague (user and group 1) through its access
// list, and marks it as downloaded, in its attributes.
void share(const fs::path& path)
{
    ASSERT_TRUE(run_tool("setfacl", {"-m", "u:1:rw,g:1:r", q(path)}));
    ASSERT_TRUE(run_tool("setfattr", {"-n", "user.xdg.origin.url", "-v", "https://example.org/a", q(path)}));
}

// Saves `bytes` to each of `paths`: a bit set for each save whose error is
// not the one `expected` gives for its index (none where it is empty), and
// the error on stderr. The exit code of a test body run as another user.
int save_each(const std::vector<fs::path>& paths, const std::string& bytes,
              const std::function<std::string(std::size_t)>& expected = {})
{
    int wrong = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string error = file_saver().save(paths[i], bytes);
        if (error != (expected ? expected(i) : std::string())) {
            std::cerr << paths[i] << ": " << error << '\n';
            wrong |= 1 << i;
        }
    }
    return wrong;
}

// A user's set-id programs and group folders' files, a file shared with a
// colleague through an access list, a file with the download's origin among
// its attributes: all of it survives a save by that user, through a new file
// or in place (a file with another name).
TEST_F(file_saver_test, modes_access_lists_and_attributes_survive_a_save_by_a_user_without_rights)
{
    if (const std::string why = why_no_access_lists(top); !why.empty()) {
        std::cerr << "Skipped keeping access lists and attributes: " << why << '\n';
        GTEST_SKIP() << why;
    }
    struct keep_case {
        std::string name;
        std::uint32_t mode;
        bool shared;
        bool other_name;
    };
    const std::vector<keep_case> cases = {
        {"set-user-id", 04755, false, false},      {"set-group-id", 02755, false, false},
        {"both set-id bits", 06755, false, false}, {"shared", 0640, true, false},
        {"shared, set-id", 06750, true, false},    {"shared, another name", 02664, true, true},
    };
    ASSERT_EQ(::chmod(top.c_str(), 0777), 0);
    std::vector<std::string> lists_before;
    std::vector<std::string> attributes_before;
    std::vector<std::uint64_t> numbers_before;
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            const passwd* account = ::getpwuid(user);
            const unsigned group = account ? account->pw_gid : ::getegid();
            for (const auto& c : cases) {
                const fs::path path = top / c.name;
                write_bytes(path, "old text of " + c.name);
                ASSERT_EQ(::chown(path.c_str(), user, group), 0);
                if (c.shared)
                    share(path);
                ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
                if (c.other_name)
                    fs::create_hard_link(path, top / (c.name + " too"));
                lists_before.push_back(access_list_of(path));
                attributes_before.push_back(attributes_of(path));
                numbers_before.push_back(status_of(path).number);
            }
        },
        [&] {
            std::vector<fs::path> paths;
            for (const auto& c : cases)
                paths.push_back(top / c.name);
            return save_each(paths, "new text");
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path path = top / c.name;
        EXPECT_EQ(read_bytes(path), "new text");
        EXPECT_EQ(status_of(path).mode, c.mode);
        EXPECT_EQ(access_list_of(path), lists_before[i]);
        EXPECT_EQ(attributes_of(path), attributes_before[i]);
        if (c.shared) {
            EXPECT_NE(access_list_of(path).find("user:daemon:rw-"), std::string::npos) << access_list_of(path);
            EXPECT_NE(attributes_of(path).find("user.xdg.origin.url"), std::string::npos);
        }
        // Written in place it stays the same file; replaced it is a new one.
        EXPECT_EQ(status_of(path).number == numbers_before[i], c.other_name);
        if (c.other_name) {
            EXPECT_EQ(read_bytes(top / (c.name + " too")), "new text");
        }
    }
    const QStringList left = entries_of(top).filter(".~pk");
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

// Root may give a new file everything another user's file has: it is
// replaced whole and keeps it all.
TEST_F(file_saver_test, a_file_of_another_user_saved_by_root_keeps_its_access_list_and_attributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    if (const std::string why = why_no_access_lists(top); !why.empty()) {
        std::cerr << "Skipped keeping access lists and attributes: " << why << '\n';
        GTEST_SKIP() << why;
    }
    const fs::path path = top / "theirs.txt";
    write_bytes(path, "old");
    ASSERT_TRUE(run_tool("setfacl", {"-m", "u:1:rw", q(path)}));
    ASSERT_TRUE(run_tool("setfattr", {"-n", "user.comment", "-v", "kept", q(path)}));
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 04660), 0);
    const file_status before = status_of(path);
    const std::string list = access_list_of(path);
    const std::string attributes = attributes_of(path);

    EXPECT_EQ(file_saver().save(path, "new"), "");
    EXPECT_EQ(read_bytes(path), "new");
    const file_status after = status_of(path);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(access_list_of(path), list);
    EXPECT_EQ(attributes_of(path), attributes);

    // A folder's default list is not what the file had: the new file does
    // not keep what it got from there.
    fs::create_directory(top / "defaults");
    ASSERT_TRUE(run_tool("setfacl", {"-d", "-m", "u:2:rwx", q(top / "defaults")}));
    write_bytes(top / "defaults/plain.txt", "old");
    ASSERT_TRUE(run_tool("setfacl", {"-b", q(top / "defaults/plain.txt")}));
    const std::string plain = access_list_of(top / "defaults/plain.txt");
    EXPECT_EQ(file_saver().save(top / "defaults/plain.txt", "new"), "");
    EXPECT_EQ(access_list_of(top / "defaults/plain.txt"), plain);
}

// Saves `bytes` to `path` in a child process that ends at `step`, as a crash
// there would; false when the save did not reach it.
bool save_ending_at(const fs::path& path, const std::string& bytes, save_step step)
{
    const support::child_run run = support::run_in_child([&] {
        save_step_hook::set_for_testing([step](save_step reached) {
            if (reached == step)
                _exit(0);
        });
        file_saver().save(path, bytes);
        return 3;
    });
    EXPECT_EQ(run.skipped, "");
    return run.exit_code == 0;
}

// A save killed at any step leaves the old text or the new one whole; what a
// save through a temporary file left behind, the next save of the file
// clears away, also where the temporary file was given to the owner of the
// file (root saving another user's file).
TEST_F(file_saver_test, a_save_killed_at_any_step_through_a_temporary_file_leaves_a_whole_text)
{
    const fs::path path = top / "doc.txt";
    const std::string old_bytes = "the old text, which is the longer of the two\n";
    const std::string new_bytes = "the new text\n";
    std::vector<uid_t> owners = {::geteuid()};
    if (::geteuid() == 0)
        owners.push_back(65534);
    for (const uid_t owner : owners)
        for (const save_step step : replacing_steps) {
            SCOPED_TRACE("owner " + std::to_string(owner) + ", step " + std::to_string(static_cast<int>(step)));
            write_bytes(path, old_bytes);
            ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
            ASSERT_TRUE(save_ending_at(path, new_bytes, step));
            const bool renamed = step == save_step::renamed || step == save_step::folder_synced;
            EXPECT_EQ(read_bytes(path), renamed ? new_bytes : old_bytes);
            EXPECT_EQ(entries_of(top).size(), renamed ? 1 : 2) << entries_of(top).join(", ").toStdString();

            // Another file's temporary file in the folder is not this file's to remove.
            write_bytes(top / ".~pkffffff-abcde.tmp", "someone else's");
            EXPECT_EQ(file_saver().save(path, "again"), "");
            EXPECT_EQ(read_bytes(path), "again");
            EXPECT_EQ(status_of(path).owner, owner);
            EXPECT_EQ(entries_of(top), (QStringList{".~pkffffff-abcde.tmp", "doc.txt"}));
            fs::remove(top / ".~pkffffff-abcde.tmp");
        }
}

// Written in place, the file may hold the start of the new text over the rest
// of the old one when the save is killed: a copy of the old text is then on
// the disk, and is found the next time. Before any new byte is written the
// file is as it was (room is reserved without changing its size).
TEST_F(file_saver_test, a_save_killed_at_any_step_in_place_leaves_the_old_text_whole_somewhere)
{
    const copy_folder_for_test copies(top / "copies");
    fs::create_directory(top / "files");
    const fs::path path = top / "files/doc.txt";
    const std::string old_bytes = "the old text, which is the longer of the two\n";
    const std::string new_bytes = "the new text\n";
    for (const save_step step : in_place_steps) {
        SCOPED_TRACE(static_cast<int>(step));
        write_bytes(path, old_bytes);
        fs::create_hard_link(path, top / "files/other name.txt");
        ASSERT_TRUE(save_ending_at(path, new_bytes, step));
        const std::string now = read_bytes(path);
        const std::vector<save_copy_folder::left_copy> left = save_copy_folder::left_for(q(path));
        if (step == save_step::copy_removed) {
            EXPECT_EQ(now, new_bytes);
            EXPECT_TRUE(left.empty());
        } else {
            EXPECT_TRUE(now == old_bytes || now == new_bytes || step == save_step::bytes_written) << now;
            if (step == save_step::copy_kept || step == save_step::room_reserved) {
                EXPECT_EQ(now, old_bytes);
                EXPECT_EQ(fs::file_size(path), old_bytes.size());
            }
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].file, path);
            EXPECT_EQ(left[0].copy.filename(), "doc.txt");
            EXPECT_EQ(read_bytes(left[0].copy), old_bytes);
            EXPECT_EQ(save_copy_folder::left().size(), 1u);
            save_copy_folder::remove(q(left[0].copy));
        }
        EXPECT_TRUE(save_copy_folder::left().empty());
        fs::remove(top / "files/other name.txt");
        EXPECT_EQ(entries_of(top / "files"), QStringList{"doc.txt"});
    }
}

// A save in a child process, another program: it tells over a pipe the first
// of `steps` it reaches, and with `stop` waits there until it is resumed.
// Its exit code is 0 when the save succeeded; its error shows on stderr.
class save_in_child {
public:
    save_in_child(const fs::path& path, const std::string& bytes, const std::vector<save_step>& steps, bool stop)
        : stop_(stop)
    {
        int told[2] = {-1, -1};
        int go[2] = {-1, -1};
        if (::pipe(told) != 0 || ::pipe(go) != 0)
            return;
        std::fflush(nullptr);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(told[0]);
            ::close(go[1]);
            bool reached_one = false;
            save_step_hook::set_for_testing([&](save_step reached) {
                if (reached_one || std::find(steps.begin(), steps.end(), reached) == steps.end())
                    return;
                reached_one = true;
                const char at = static_cast<char>(reached);
                char any = 0;
                if (::write(told[1], &at, 1) == 1 && stop && ::read(go[0], &any, 1) < 0)
                    _exit(4);
            });
            const std::string error = file_saver().save(path, bytes);
            if (!error.empty())
                std::cerr << error << '\n';
            _exit(error.empty() ? 0 : 1);
        }
        ::close(told[1]);
        ::close(go[0]);
        told_ = told[0];
        go_ = go[1];
    }
    ~save_in_child() { finish(); }
    save_in_child(const save_in_child&) = delete;
    save_in_child& operator=(const save_in_child&) = delete;

    // Where the save stands; none when it ended without reaching any of the
    // steps.
    std::optional<save_step> reached()
    {
        char at = 0;
        if (told_ < 0 || ::read(told_, &at, 1) != 1)
            return std::nullopt;
        stopped_ = stop_;
        return static_cast<save_step>(at);
    }

    // Lets the save go on and waits for its end: its exit code.
    int finish()
    {
        if (go_ >= 0) {
            // A byte, not the pipe's end: a later child holds a copy of it.
            // Only to a child that waits for it: to one that has ended, the
            // write would end this process.
            const char any = 1;
            if (std::exchange(stopped_, false))
                (void)!::write(go_, &any, 1);
            ::close(std::exchange(go_, -1));
            ::close(std::exchange(told_, -1));
        }
        if (child_ > 0) {
            int status = 0;
            const bool ended = ::waitpid(std::exchange(child_, -1), &status, 0) > 0 && WIFEXITED(status);
            exit_code_ = ended ? WEXITSTATUS(status) : -1;
        }
        return exit_code_;
    }

private:
    bool stop_ = false;
    bool stopped_ = false;
    pid_t child_ = -1;
    int told_ = -1;
    int go_ = -1;
    int exit_code_ = -1;
};

bool is_in_place_step(save_step step)
{
    return std::find(in_place_steps.begin(), in_place_steps.end(), step) != in_place_steps.end();
}

// Two programs save `path` at once: the first stops at the first of `steps`
// it reaches, until the second has saved or waits for its turn. Both must
// succeed and leave one whole text: the first's where it replaces the file
// last, the second's where it writes the file in place after the first.
// What went wrong; empty when nothing did.
std::string two_saves_at_once(const fs::path& path, const std::vector<save_step>& steps)
{
    const std::string first_text = "the first program's text\n";
    const std::string second_text = "the second program's, longer text\n";
    save_in_child first(path, first_text, steps, true);
    const std::optional<save_step> paused = first.reached();
    if (!paused)
        return "the first save reached none of the steps; exit code " + std::to_string(first.finish());
    save_in_child second(path, second_text, {save_step::waiting_for_lock}, false);
    second.reached();
    const int first_result = first.finish();
    const int second_result = second.finish();
    std::string wrong;
    if (first_result != 0 || second_result != 0)
        wrong += "exit codes " + std::to_string(first_result) + " and " + std::to_string(second_result) + "; ";
    const std::string expected = is_in_place_step(*paused) ? second_text : first_text;
    if (const std::string now = read_bytes(path); now != expected)
        wrong += "the file holds \"" + now + "\"; ";
    if (const QStringList left = entries_of(path.parent_path()).filter(".~pk"); !left.isEmpty())
        wrong += "left: " + left.join(", ").toStdString() + "; ";
    if (!save_copy_folder::left().empty())
        wrong += "a copy of an old text is left; ";
    return wrong;
}

// Two programs save one file at the same time: neither takes the other's
// temporary file for a leftover, and two saves in place write one after the
// other instead of into each other. Both succeed, whatever step the first
// stands at when the second comes, also as a user without rights.
TEST_F(file_saver_test, two_programs_saving_one_file_at_once_both_succeed)
{
    const copy_folder_for_test copies(top / "copies");
    struct side_by_side_case {
        std::string name;
        bool other_name;
        std::vector<save_step> steps;
        // Another program's locks of the whole file meanwhile: a read lock
        // and flock -s keep every lock of a writer out, in fcntl's and in
        // flock's.
        bool beside_a_reader = false;
    };
    std::vector<side_by_side_case> cases;
    for (const save_step step : replacing_steps)
        if (step != save_step::renamed && step != save_step::folder_synced)
            cases.push_back({"replaced", false, {step}});
    for (const save_step step : in_place_steps)
        if (step != save_step::copy_removed) {
            cases.push_back({"in place", true, {step}});
            cases.push_back({"in place beside another program's read and flock -s locks", true, {step}, true});
        }
    const fs::path path = top / "doc.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ", step " + std::to_string(static_cast<int>(c.steps[0])));
        write_bytes(path, "the old text\n");
        if (c.other_name)
            fs::create_hard_link(path, top / "other name.txt");
        std::optional<support::other_program_lock> beside;
        if (c.beside_a_reader) {
            beside.emplace(
                path,
                std::vector<support::lock_kind>{support::lock_kind::posix_read, support::lock_kind::flock_shared});
            ASSERT_EQ(beside->not_held(), "");
        }
        EXPECT_EQ(two_saves_at_once(path, c.steps), "");
        beside.reset();
        fs::remove(top / "other name.txt");
    }

    // As a user, where the file may be replaced or written in place.
    const fs::path folder = top / "user";
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), user, static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
        },
        [&] {
            save_copy_folder::set(folder / "copies");
            int wrong = 0;
            for (const bool other_name : {false, true}) {
                write_bytes(folder / "doc.txt", "the old text\n");
                if (other_name)
                    fs::create_hard_link(folder / "doc.txt", folder / "other name.txt");
                const std::string error =
                    two_saves_at_once(folder / "doc.txt", {save_step::temporary_written, save_step::bytes_written});
                if (!error.empty()) {
                    std::cerr << (other_name ? "in place: " : "plain file: ") << error << '\n';
                    wrong |= other_name ? 2 : 1;
                }
                fs::remove(folder / "other name.txt");
            }
            return wrong;
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
}

// A drop folder: the user may add files to it but not list it (0733, another
// user's). A save there puts its new file in place as anywhere else and is
// done, though the folder can't be opened to put its names on the disk: a
// new file, and again over the user's own.
TEST_F(file_saver_test, a_save_into_a_folder_the_user_may_write_but_not_read_is_done)
{
    const fs::path drop = top / "drop";
    const fs::path path = drop / "report.txt";
    const std::vector<std::string> texts = {"the first report\n", "the report again\n"};
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
            fs::create_directory(drop);
            // Where the user owns the folder, not even the owner may read it.
            ASSERT_EQ(::chmod(drop.c_str(), user == ::geteuid() ? 0333 : 0733), 0);
        },
        [&] {
            int wrong = 0;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                step_recorder recorder;
                const std::string error = file_saver().save(path, texts[i]);
                if (!error.empty() || recorder.steps != checked_then(replacing_steps)) {
                    std::cerr << "save " << i << ": " << error << '\n';
                    wrong |= 1 << i;
                }
            }
            return wrong;
        });
    if (!run.skipped.empty()) {
        ::chmod(drop.c_str(), 0755);
        GTEST_SKIP() << run.skipped;
    }
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_bytes(path), texts.back());
    ::chmod(drop.c_str(), 0755);
    EXPECT_TRUE(entries_of(drop).filter(".~pk").isEmpty());
}

// Another program's lock of the whole file, held for longer than a save
// waits: a writer's (flock -x), or another of the user's programs reading the
// file, keeps a save in place out, which says so and leaves the file as it
// was; a reader's shared lock (flock -s, by anyone who may read the file)
// keeps no save out. A file replaced by a new one is held up by none: the
// locks are the old file's.
TEST_F(file_saver_test, only_a_writers_or_this_programs_readers_lock_keeps_a_save_in_place_out)
{
    const copy_folder_for_test copies(top / "copies");
    const fs::path path = top / "doc.txt";
    enum class holder {
        writer,
        reader,
        program_reading,
        program_reading_beside_a_readers_fcntl_lock,
        program_reading_beside_a_readers_fcntl_and_flock_locks
    };
    struct lock_case {
        std::string name;
        holder held_by;
        bool other_name;
        bool saved;
    };
    const std::vector<lock_case> cases = {
        {"a writer's lock, in place", holder::writer, true, false},
        {"a reader's lock, in place", holder::reader, true, true},
        {"another of the user's programs reading it, in place", holder::program_reading, true, false},
        {"another of the user's programs reading it beside another program's fcntl read lock, in place",
         holder::program_reading_beside_a_readers_fcntl_lock, true, false},
        {"another of the user's programs reading it beside another program's fcntl read lock and flock -s, in place",
         holder::program_reading_beside_a_readers_fcntl_and_flock_locks, true, false},
        {"a writer's lock, replaced", holder::writer, false, true},
        {"a reader's lock, replaced", holder::reader, false, true},
    };
    const std::string refused =
        "Can't write file " + path.string() + ": another program holds a lock on the file; the file was left as it was";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(path, "the other program's text\n");
        if (c.other_name)
            fs::create_hard_link(path, top / "other name.txt");
        // Another opening of the file: its lock is held until it is closed.
        native_file reading;
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        std::optional<support::other_program_lock> beside;
        if (c.held_by == holder::program_reading_beside_a_readers_fcntl_lock) {
            beside.emplace(path, support::lock_kind::posix_read);
            ASSERT_EQ(beside->not_held(), "");
        }
        if (c.held_by == holder::program_reading_beside_a_readers_fcntl_and_flock_locks) {
            beside.emplace(
                path,
                std::vector<support::lock_kind>{support::lock_kind::posix_read, support::lock_kind::flock_shared});
            ASSERT_EQ(beside->not_held(), "");
        }
        if (c.held_by == holder::program_reading || beside) {
            ASSERT_FALSE(reading.open_for_lock(checked(path)));
            ASSERT_FALSE(reading.try_lock_to_read());
        } else {
            ASSERT_EQ(::flock(other, c.held_by == holder::writer ? LOCK_EX : LOCK_SH), 0);
        }
        const std::string error = file_saver().save(path, "this save's text\n");
        ::close(other);
        reading.close();
        beside.reset();
        EXPECT_EQ(error, c.saved ? "" : refused);
        EXPECT_EQ(read_bytes(path), c.saved ? "this save's text\n" : "the other program's text\n");
        EXPECT_TRUE(save_copy_folder::left().empty());
        fs::remove(top / "other name.txt");
    }
}

// Another of the user's programs opens the file while this one writes it in
// place: the open waits for the save, and reads one whole text, never the new
// text's start over the rest of the old one.
TEST_F(file_saver_test, a_file_opened_while_it_is_saved_in_place_is_read_whole)
{
    const copy_folder_for_test copies(top / "copies");
    const fs::path path = top / "doc.txt";
    const std::string old_bytes = "line one\nline two of the old text, which is longer\nline three\n";
    const std::string new_bytes = "line one\nshort\n";
    // Also while a third program holds a read lock of the whole file, which
    // keeps every writer's lock of any byte of it out, and flock -s beside it,
    // which keeps flock's exclusive lock out too.
    using support::lock_kind;
    const std::vector<std::vector<lock_kind>> besides = {
        {}, {lock_kind::posix_read}, {lock_kind::posix_read, lock_kind::flock_shared}};
    for (const std::vector<lock_kind>& beside : besides)
        for (const save_step step : in_place_steps) {
            // The file is closed, and its lock let go, once the new text is whole.
            if (step == save_step::copy_removed)
                continue;
            SCOPED_TRACE(static_cast<int>(step));
            SCOPED_TRACE("beside " + std::to_string(beside.size()) + " other programs' locks");
            write_bytes(path, old_bytes);
            fs::create_hard_link(path, top / "other name.txt");
            std::optional<support::other_program_lock> reader_lock;
            if (!beside.empty()) {
                reader_lock.emplace(path, beside);
                ASSERT_EQ(reader_lock->not_held(), "");
            }
            save_in_child writer(path, new_bytes, {step}, true);
            ASSERT_EQ(writer.reached(), step);
            native_file reader;
            ASSERT_FALSE(reader.open_for_lock(checked(path)));
            EXPECT_EQ(reader.try_lock_to_read(), std::errc::device_or_resource_busy);
            reader.close();
            std::string read;
            if (step == save_step::bytes_written) {
                // A read that did not wait would be done at once, with the torn
                // text; one that waits is done only after the save. The read
                // waits for the save no longer than saves wait for each other,
                // which also has to take the rest of the save on a busy disk.
                const std::atomic<bool> stop{false};
                std::atomic<bool> done{false};
                std::thread opening([&] {
                    try {
                        const auto content = quobit::loadable_file_ai_text_document::read_file(path, stop);
                        read.assign(reinterpret_cast<const char*>(content.data()), content.size());
                    } catch (const std::exception& e) {
                        read = e.what();
                    }
                    done = true;
                });
                for (int i = 0; i < 20 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_EQ(writer.finish(), 0);
                opening.join();
                EXPECT_EQ(read, new_bytes);
            }
            EXPECT_EQ(writer.finish(), 0);
            EXPECT_EQ(read_bytes(path), new_bytes);
            fs::remove(top / "other name.txt");
        }
}

// A save in place that holds the file for longer than saves wait for each
// other is stuck (a disk that stopped answering, a program stopped in a
// debugger): an open waits no longer than that, and says why it failed.
TEST_F(file_saver_test, an_open_waits_for_a_save_in_place_no_longer_than_saves_wait)
{
    const copy_folder_for_test copies(top / "copies");
    const fs::path path = top / "doc.txt";
    write_bytes(path, "the old text\n");
    fs::create_hard_link(path, top / "other name.txt");
    save_in_child writer(path, "the new text\n", {save_step::bytes_written}, true);
    ASSERT_EQ(writer.reached(), save_step::bytes_written);
    const std::atomic<bool> stop{false};
    std::string error;
    try {
        quobit::loadable_file_ai_text_document::read_file(path, stop);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Can't open file \"" + path.string() + "\": another program holds a lock on the file");
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(read_bytes(path), "the new text\n");
}

#if defined(__linux__)

// A file system that can't reserve room for a file's bytes (ext2), made in a
// file and mounted at `at` for as long as the object lives: only root may,
// and only where the machine lets it.
class ext2_mount {
public:
    explicit ext2_mount(const fs::path& at) : at_(at)
    {
        const fs::path image = at.string() + ".img";
        fs::create_directories(at);
        write_bytes(image, "");
        fs::resize_file(image, 8 << 20);
        if (!run_tool("mkfs.ext2", {"-q", "-F", q(image)}))
            why_not_ = "no mkfs.ext2 here";
        else if (!run_tool("mount", {"-o", "loop", q(image), q(at)}))
            why_not_ = "this machine mounts no file system image";
    }
    ~ext2_mount()
    {
        if (why_not_.empty())
            run_tool("umount", {q(at_)});
    }
    ext2_mount(const ext2_mount&) = delete;
    ext2_mount& operator=(const ext2_mount&) = delete;

    // Why there is no such file system; empty when it is mounted.
    const std::string& why_not() const { return why_not_; }

private:
    fs::path at_;
    std::string why_not_;
};

// A file written in place that the user may write but not read (another
// user's, a group's drop file), on a file system that can't reserve room:
// with neither a copy of the old text nor the room for the new one, a failed
// write or a crash would leave it torn for good. The save is refused with the
// reason and writes nothing; a file the user may read, or a file system that
// reserves room, is saved.
TEST_F(file_saver_test, a_save_in_place_with_no_way_back_is_refused_and_writes_nothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount a file system that reserves no room";
    const ext2_mount ext2(top / "ext2");
    if (!ext2.why_not().empty())
        GTEST_SKIP() << ext2.why_not();
    struct way_back_case {
        std::string name;
        fs::path path;
        std::uint32_t mode;
        bool saved;
    };
    fs::create_directory(top / "reserves");
    const std::vector<way_back_case> cases = {
        {"not readable, no room reserved", top / "ext2/drop.txt", 0622, false},
        {"readable, no room reserved", top / "ext2/shared.txt", 0666, true},
        {"not readable, room reserved", top / "reserves/drop.txt", 0622, true},
    };
    const std::string old_bytes = "the old text\n";
    const std::string new_bytes = "the new text, which is longer than the old one\n";
    const auto expected = [&](const way_back_case& c) {
        return c.saved ? std::string()
                       : "Can't write file " + c.path.string() + ": "
                + make_error_code(quobit::platform::file_error::no_way_back).message()
                + "; the file was left as it was";
    };
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
            fs::create_directory(top / "user data");
            ASSERT_EQ(::chown((top / "user data").c_str(), user, static_cast<gid_t>(-1)), 0);
            for (const auto& c : cases) {
                write_bytes(c.path, old_bytes);
                ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
            }
        },
        [&] {
            save_copy_folder::set(top / "user data/save copies");
            std::vector<fs::path> paths;
            for (const auto& c : cases)
                paths.push_back(c.path);
            return save_each(paths, new_bytes, [&](std::size_t i) { return expected(cases[i]); });
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_bytes(c.path), c.saved ? new_bytes : old_bytes);
    }
}

#endif

// A save in place that can't keep the copy of the old text (a data folder
// that is full, read-only, or not the user's own) writes nothing and says
// what it could not do, and where: no write of the file failed.
TEST_F(file_saver_test, a_save_in_place_that_can_not_keep_the_old_text_says_where_and_writes_nothing)
{
    const std::string old_bytes = "the old text\n";
    fs::create_directory(top / "files");
    fs::create_directory(top / "elsewhere");
    const fs::path path = top / "files/doc.txt";
    const auto expected = [&](const fs::path& folder, const std::string& reason) {
        return "Can't keep a copy of the old text of " + path.string() + " in " + folder.string() + ": " + reason
            + "; the file was left as it was";
    };
    const std::string not_own = make_error_code(quobit::platform::file_error::not_own_folder).message();
    struct copy_case {
        std::string name;
        fs::path folder;
        std::string reason;
        std::uint64_t size_limit;
    };
    const std::vector<copy_case> cases = {
        {"a file in the folder's place", top / "file data/save copies", not_own, 0},
        {"a link in the folder's place", top / "link data/save copies", not_own, 0},
        {"a full disk", top / "full data/save copies", std::make_error_code(std::errc::file_too_large).message(), 4},
    };
    fs::create_directories(top / "file data");
    write_bytes(top / "file data/save copies", "");
    fs::create_directories(top / "link data");
    fs::create_directory_symlink(top / "elsewhere", top / "link data/save copies");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(path, old_bytes);
        fs::create_hard_link(path, top / "files/other name.txt");
        const copy_folder_for_test copies(c.folder);
        std::string error;
        {
            std::optional<support::file_size_limit> limit;
            if (c.size_limit)
                limit.emplace(c.size_limit);
            error = file_saver().save(path, "the new text\n");
        }
        EXPECT_EQ(error, expected(c.folder, c.reason));
        EXPECT_EQ(read_bytes(path), old_bytes);
        EXPECT_TRUE(save_copy_folder::left().empty());
        fs::remove(top / "files/other name.txt");
    }
    EXPECT_TRUE(fs::is_empty(top / "elsewhere"));
    EXPECT_TRUE(fs::is_empty(top / "full data/save copies"));

    // A data folder that the user may not write.
    const fs::path read_only = top / "read-only data";
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            write_bytes(path, old_bytes);
            fs::create_hard_link(path, top / "files/other name.txt");
            ASSERT_EQ(::chown(path.c_str(), user, static_cast<gid_t>(-1)), 0);
            fs::create_directory(read_only);
            ASSERT_EQ(::chmod(read_only.c_str(), 0555), 0);
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
        },
        [&] {
            save_copy_folder::set(read_only / "save copies");
            const std::string error = file_saver().save(path, "the new text\n");
            const std::string denied = std::make_error_code(std::errc::permission_denied).message();
            if (error != expected(read_only / "save copies", denied)) {
                std::cerr << error << '\n';
                return 1;
            }
            return 0;
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_bytes(path), old_bytes);
}

// Another program that moves a file away when the test's save asks it to,
// from a thread of this process, with this process's rights (a save in a
// child without them asks over a pipe, and waits until it is done).
class mover_on_request {
public:
    mover_on_request(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to))
    {
        if (::pipe(ask_) != 0 || ::pipe(done_) != 0)
            return;
        thread_ = std::thread([this] {
            char any = 0;
            // The end of the pipe, where no one asked, ends the thread too.
            while (::read(ask_[0], &any, 1) == 1) {
                // The folder may let only its owner add and remove names.
                const fs::path folder = from_.parent_path();
                struct stat before {};
                ::stat(folder.c_str(), &before);
                ::chmod(folder.c_str(), 0755);
                std::error_code ignored;
                fs::rename(from_, to_, ignored);
                ::chmod(folder.c_str(), before.st_mode & 07777);
                (void)!::write(done_[1], &any, 1);
            }
        });
    }
    ~mover_on_request()
    {
        // The children that could ask have ended: the end of the asking pipe
        // ends the thread.
        if (ask_[1] >= 0)
            ::close(ask_[1]);
        if (thread_.joinable())
            thread_.join();
        for (const int end : {ask_[0], done_[0], done_[1]})
            if (end >= 0)
                ::close(end);
    }
    mover_on_request(const mover_on_request&) = delete;
    mover_on_request& operator=(const mover_on_request&) = delete;

    // Moves the file, from any process that this one has started since, and
    // returns once it is moved.
    void move_now() const
    {
        char any = 1;
        if (::write(ask_[1], &any, 1) == 1)
            (void)!::read(done_[0], &any, 1);
    }

private:
    fs::path from_;
    fs::path to_;
    int ask_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    std::thread thread_;
};

// A save in place whose file another program moves away once the path is
// checked says that the file left its path, as it does when that happens
// later in the save: in a folder where files may be added too (the file has
// another name), not only where no file may be added, whose own reason is
// told only for a file that was not there at all. The moved file keeps its
// text.
TEST_F(file_saver_test, a_save_in_place_whose_file_is_moved_away_says_so)
{
    const std::string old_bytes = "the old text\n";
    const std::string moved_away = ": " + make_error_code(quobit::platform::file_error::replaced_while_saved).message()
        + "; the file was left as it was";
    struct moved_case {
        std::string name;
        fs::path path;
        // Moved away once the path is checked; else missing from the start.
        bool moved;
        std::string error;
    };
    const fs::path linked = top / "linked/doc.txt";
    const fs::path closed = top / "closed/doc.txt";
    const fs::path closed_missing = top / "closed/missing.txt";
    const std::vector<moved_case> cases = {
        {"a file with another name", linked, true, "Can't write file " + linked.string() + moved_away},
        {"a file in a folder where no file may be added", closed, true,
         "Can't write file " + closed.string() + moved_away},
        {"no file in a folder where no file may be added", closed_missing, false,
         open_error(closed_missing, std::make_error_code(std::errc::permission_denied))},
    };
    fs::create_directories(top / "linked");
    fs::create_directories(top / "closed");
    fs::create_directories(top / "aside");
    write_bytes(linked, old_bytes);
    fs::create_hard_link(linked, top / "linked/other name.txt");
    write_bytes(closed, old_bytes);
    const mover_on_request move_linked(linked, top / "aside/linked.txt");
    const mover_on_request move_closed(closed, top / "aside/closed.txt");
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned) {
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
            ASSERT_EQ(::chmod((top / "linked").c_str(), 0777), 0);
            ASSERT_EQ(::chmod(linked.c_str(), 0666), 0);
            ASSERT_EQ(::chmod(closed.c_str(), 0666), 0);
            ASSERT_EQ(::chmod((top / "closed").c_str(), 0555), 0);
        },
        [&] {
            int wrong = 0;
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const moved_case& c = cases[i];
                save_step_hook::set_for_testing([&](save_step reached) {
                    if (reached == save_step::target_checked && c.moved)
                        (c.path == linked ? move_linked : move_closed).move_now();
                });
                const std::string error = file_saver().save(c.path, "the new text\n");
                save_step_hook::set_for_testing({});
                if (error != c.error) {
                    std::cerr << c.name << ": " << error << '\n';
                    wrong |= 1 << i;
                }
            }
            return wrong;
        });
    ::chmod((top / "closed").c_str(), 0755);
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_bytes(top / "aside/linked.txt"), old_bytes);
    EXPECT_EQ(read_bytes(top / "aside/closed.txt"), old_bytes);
    EXPECT_EQ(read_bytes(top / "linked/other name.txt"), old_bytes);
    EXPECT_TRUE(fs::is_empty(top / "closed"));
    EXPECT_TRUE(entries_of(top / "linked").filter(".~pk").isEmpty());
}

#if defined(__linux__)

// What a user's save keeps of a file, and how: through a new file (a reader
// or a crash then finds the old text or the new one) wherever that keeps all
// that the user can see of the file and set again, in place only where a new
// file would lose some of it. Attributes that only the system's
// administrator lists are not the user's to keep: the new file lacks them,
// as any editor's would.
TEST_F(file_saver_test, a_users_save_replaces_the_file_unless_a_new_one_would_lose_what_the_user_sees)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand files to other users and groups";
    if (const std::string why = why_no_access_lists(top); !why.empty()) {
        std::cerr << "Skipped keeping access lists and attributes: " << why << '\n';
        GTEST_SKIP() << why;
    }
    // A group the user is in besides its own, and one it is not in.
    constexpr unsigned users_group = 4242;
    constexpr unsigned strangers_group = 4343;
    enum class group_of { user, users_other, stranger };
    struct keep_case {
        std::string name;
        bool users_own;
        group_of group;
        std::uint32_t mode;
        bool shared = false;
        bool other_name = false;
        bool root_attribute = false;
        bool closed_folder = false;
        bool in_place = false;
    };
    const std::vector<keep_case> cases = {
        {"own", true, group_of::user, 0644},
        {"shared through an access list", true, group_of::user, 0640, true},
        {"set-id", true, group_of::user, 06755},
        {"another group of the user's", true, group_of::users_other, 02664},
        {"an attribute only root lists", true, group_of::user, 0644, false, false, true},
        {"a group the user is not in", true, group_of::stranger, 0664, false, false, false, false, true},
        {"another name", true, group_of::user, 0644, true, true, false, false, true},
        {"another user's", false, group_of::stranger, 0666, true, false, false, false, true},
        {"in a folder the user may not write", true, group_of::user, 0644, false, false, false, true, true},
    };
    struct before {
        fs::path path;
        file_status status;
        std::string list;
        std::string attributes;
    };
    std::vector<before> kept;
    const fs::path copies = top / "user data/save copies";
    // Where the file system keeps no such attributes, that case is a plain
    // file of the user's.
    write_bytes(top / "probe", "");
    const bool root_attributes_here = ::setxattr((top / "probe").c_str(), "trusted.pelkora-test", "1", 1, 0) == 0;
    fs::remove(top / "probe");
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            const passwd* account = ::getpwuid(user);
            const unsigned own_group = account ? account->pw_gid : ::getegid();
            ASSERT_EQ(::chmod(top.c_str(), 0777), 0);
            fs::create_directories(top / "closed");
            fs::create_directories(top / "user data");
            ASSERT_EQ(::chown((top / "user data").c_str(), user, own_group), 0);
            for (const auto& c : cases) {
                const fs::path path = top / (c.closed_folder ? "closed" : "") / c.name;
                write_bytes(path, "old text of " + c.name);
                const unsigned group = c.group == group_of::user ? own_group
                    : c.group == group_of::users_other           ? users_group
                                                                 : strangers_group;
                ASSERT_EQ(::chown(path.c_str(), c.users_own ? user : 0, group), 0);
                if (c.shared)
                    share(path);
                ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
                if (c.other_name)
                    fs::create_hard_link(path, top / (c.name + " too"));
                kept.push_back({path, status_of(path), access_list_of(path), attributes_of(path)});
                if (c.root_attribute && root_attributes_here) {
                    ASSERT_EQ(::setxattr(path.c_str(), "trusted.pelkora-test", "root's", 6, 0), 0)
                        << std::strerror(errno);
                }
            }
        },
        [&] {
            save_copy_folder::set(copies);
            std::vector<fs::path> paths;
            for (const before& file : kept)
                paths.push_back(file.path);
            return save_each(paths, "new text");
        },
        {users_group});
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(kept.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path& path = kept[i].path;
        EXPECT_EQ(read_bytes(path), "new text");
        if (c.other_name) {
            EXPECT_EQ(read_bytes(top / (c.name + " too")), "new text");
        }
        const file_status now = status_of(path);
        EXPECT_EQ(now.number == kept[i].status.number, c.in_place) << "the same file where written in place";
        EXPECT_EQ(now.owner, kept[i].status.owner);
        EXPECT_EQ(now.group, kept[i].status.group);
        EXPECT_EQ(now.mode, kept[i].status.mode);
        EXPECT_EQ(access_list_of(path), kept[i].list);
        EXPECT_EQ(attributes_of(path), kept[i].attributes);
    }
    EXPECT_TRUE(entries_of(top).filter(".~pk").isEmpty());
    EXPECT_TRUE(entries_of(top / "closed").filter(".~pk").isEmpty());
    EXPECT_TRUE(!fs::exists(copies) || fs::is_empty(copies)) << "each copy goes once the new text is on the disk";
}

#endif

#endif

} // namespace
