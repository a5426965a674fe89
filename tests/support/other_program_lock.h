#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// The locks that other programs hold on a whole file while they have it
// open.
enum class lock_kind {
    // fcntl's (and lockf's) locks, the ones an office suite or a file server
    // holds: a reader's shared one and a writer's exclusive one.
    posix_read,
    posix_write,
    // flock's (flock(1) -s and -x).
    flock_shared,
    flock_exclusive,
};

std::string to_string(lock_kind kind);

// Another program that holds a lock of kind `kind` on the whole file `path`
// for as long as the object lives: a child process, so that the lock is of
// another process to the system as it would be to a user.
class other_program_lock {
public:
    other_program_lock(const std::filesystem::path& path, lock_kind kind);
    // One program that holds each of `kinds`, through one opening of the
    // file.
    other_program_lock(const std::filesystem::path& path, const std::vector<lock_kind>& kinds);
    // Lets the lock go, and waits for the child to end.
    ~other_program_lock();
    other_program_lock(const other_program_lock&) = delete;
    other_program_lock& operator=(const other_program_lock&) = delete;

    // Why no lock is held: the platform has no such locks, or the child could
    // not take it. Empty while the lock is held.
    const std::string& not_held() const { return not_held_; }
    // Whether the platform has such locks and child processes to hold them.
    static bool possible();

    void release();

private:
    std::string not_held_;
    int child_ = -1;
    int go_ = -1;
};

} // namespace support
