#include "support/other_program_lock.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <utility>
#include <vector>

namespace support {

std::string to_string(lock_kind kind)
{
    switch (kind) {
    case lock_kind::posix_read:
        return "fcntl read lock";
    case lock_kind::posix_write:
        return "fcntl write lock";
    case lock_kind::flock_shared:
        return "flock -s";
    case lock_kind::flock_exclusive:
        return "flock -x";
    }
    return "?";
}

#if defined(__unix__) || defined(__APPLE__)

namespace {

// Runs in the child, a copy of a process that may have threads: system calls
// only. True once the lock is held.
bool take(int file, lock_kind kind)
{
    if (kind == lock_kind::flock_shared || kind == lock_kind::flock_exclusive)
        return ::flock(file, (kind == lock_kind::flock_shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
    // From the first byte on, with no end: the whole file, however long it
    // grows.
    struct flock whole {};
    whole.l_type = kind == lock_kind::posix_write ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return ::fcntl(file, F_SETLK, &whole) == 0;
}

bool take_all(const char* path, const std::vector<lock_kind>& kinds)
{
    bool writes = false;
    for (const lock_kind kind : kinds)
        writes |= kind == lock_kind::posix_write;
    const int file = ::open(path, (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (file < 0)
        return false;
    for (const lock_kind kind : kinds)
        if (!take(file, kind))
            return false;
    return true;
}

std::string names_of(const std::vector<lock_kind>& kinds)
{
    std::string names;
    for (const lock_kind kind : kinds)
        names += (names.empty() ? "" : " and ") + to_string(kind);
    return names;
}

} // namespace

bool other_program_lock::possible()
{
    return true;
}

other_program_lock::other_program_lock(const std::filesystem::path& path, lock_kind kind)
    : other_program_lock(path, std::vector<lock_kind>{kind})
{}

other_program_lock::other_program_lock(const std::filesystem::path& path, const std::vector<lock_kind>& kinds)
{
    int told[2] = {-1, -1};
    int go[2] = {-1, -1};
    if (::pipe(told) != 0 || ::pipe(go) != 0) {
        not_held_ = "no pipe to the child";
        return;
    }
    const std::string name = path.string();
    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
        ::close(told[0]);
        ::close(go[1]);
        const char held = take_all(name.c_str(), kinds) ? 'y' : 'n';
        if (::write(told[1], &held, 1) != 1 || held != 'y')
            _exit(1);
        // Until the parent says so, or ends.
        char any = 0;
        (void)!::read(go[0], &any, 1);
        _exit(0);
    }
    ::close(told[1]);
    ::close(go[0]);
    go_ = go[1];
    char held = 0;
    if (child_ < 0)
        not_held_ = "no child process";
    else if (::read(told[0], &held, 1) != 1 || held != 'y')
        not_held_ = "the child could not take the " + names_of(kinds) + " of " + name;
    ::close(told[0]);
}

other_program_lock::~other_program_lock()
{
    release();
}

void other_program_lock::release()
{
    if (go_ >= 0) {
        // A byte, not the pipe's end, which a later child holds a copy of.
        // A child that has ended already would end this process with the
        // write: only to one that holds the lock.
        const char any = 1;
        if (not_held_.empty())
            (void)!::write(go_, &any, 1);
        ::close(std::exchange(go_, -1));
    }
    if (child_ > 0) {
        int status = 0;
        ::waitpid(std::exchange(child_, -1), &status, 0);
    }
    if (not_held_.empty())
        not_held_ = "let go";
}

#else

bool other_program_lock::possible()
{
    return false;
}

other_program_lock::other_program_lock(const std::filesystem::path&, lock_kind)
    : not_held_("no child processes holding locks on this platform")
{}

other_program_lock::other_program_lock(const std::filesystem::path&, const std::vector<lock_kind>&)
    : not_held_("no child processes holding locks on this platform")
{}

other_program_lock::~other_program_lock() = default;

void other_program_lock::release() {}

#endif

} // namespace support
