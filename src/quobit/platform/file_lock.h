#pragma once

#include <QString>

#include <system_error>

namespace quobit::platform {

// An exclusive lock on a file, held through the system's own file locking, so
// that of the programs (and objects) that ask for the lock of one file, one at
// a time holds it. The system lets the lock go when its holder's process ends,
// however it ends: a program that crashed leaves no lock behind. The lock is
// advisory: it keeps out no one who does not ask for it, and the file's bytes
// mean nothing.
//
// The file stays when the lock goes. A lock file removed while another holder
// waits to open it would let two holders lock two files of one name.
class file_lock {
public:
    file_lock() = default;
    // Lets the lock go.
    ~file_lock();
    file_lock(file_lock&& other) noexcept;
    file_lock& operator=(file_lock&& other) noexcept;
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    // Takes the lock of the file `path` (made when missing; its folder must
    // exist) without waiting. While someone else holds it: the error
    // std::errc::device_or_resource_busy, and nothing held. A lock already
    // held by this object is let go first. Only a regular file is a lock: a
    // link at `path` is neither followed nor locked (whoever laid it would
    // choose where the file is made), and a pipe is not waited on.
    std::error_code try_lock(const QString& path);
    bool is_held() const;
    void release();

private:
#if defined(_WIN32)
    using native_handle = void*;
    static constexpr native_handle none = nullptr;
#else
    using native_handle = int;
    static constexpr native_handle none = -1;
#endif
    native_handle handle_ = none;
};

} // namespace quobit::platform
