/*
 * On Linux the test body runs inside `run_in_child`, after a small tmpfs has been mounted over
 * `folder` in a private mount namespace, laid out, and then filled or made read-only. A failed
 * mount travels back as a reserved exit code and becomes a reason to skip.
 */
#include "support/own_file_system.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdio>
#include <string>

namespace support {

#if defined(__linux__)

namespace {

// Reserved as an exit code: a `body` that returned it would be reported as skipped.
constexpr int cannot_mount = 124;

// Writes files of the size given until the file system takes no more.
void fill(const std::string& folder, std::size_t size)
{
    const std::string block(size, 'x');
    for (int i = 0;; ++i) {
        const std::string name = folder + "/fill" + std::to_string(size) + "-" + std::to_string(i);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // The first file grows until the space is gone; later ones only use up inodes, until
        // `open` fails. With size 0 nothing is written.
        while (size > 0 && ::write(fd, block.data(), block.size()) > 0) {}
        ::close(fd);
    }
}

} // namespace

child_run run_on_own_file_system(const std::string& folder, file_system_state state,
                                 const std::function<void()>& lay_out, const std::function<int()>& body)
{
    child_run run = run_in_child([&] {
        // Making the mounts private keeps the tmpfs from spreading to the namespace the child came
        // from, so this must precede the mount.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,nr_inodes=16,mode=0755") != 0)
            return cannot_mount;
        // The layout comes first because files could no longer be added afterwards.
        if (lay_out)
            lay_out();
        if (state == file_system_state::full) {
            fill(folder, 4096);
            fill(folder, 0);
        } else if (::mount("none", folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            std::perror("remount read-only");
            return cannot_mount;
        }
        return body();
    });
    // A run that already has a reason for skipping keeps it.
    if (run.skipped.empty() && run.exit_code == cannot_mount)
        return {"the system lets this test mount no file system of its own"};
    return run;
}

#else

child_run run_on_own_file_system(const std::string&, file_system_state, const std::function<void()>&,
                                 const std::function<int()>&)
{
    return {"no file system of its own can be mounted for a test on this platform"};
}

#endif

} // namespace support
