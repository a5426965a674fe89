#pragma once

#include "quobit/platform/file_status.h"

#include <QString>

#include <cstdint>

namespace quobit::platform {

// Which file a path leads to, whichever of its names or links the path takes:
// two paths that lead to one file have equal identities. A file that exists
// is known by its device and number (and, where the system keeps it, the
// time it was made); any path is also known by where it resolves, which is
// all there is for a file that does not exist yet.
struct file_identity {
    // The path as the system resolves it; empty where that failed.
    QString resolved_path;
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool birth_known = false;
    std::int64_t birth_seconds = 0;
    std::uint32_t birth_nanoseconds = 0;

    // The identity of the file `path` leads to now; reads the file system.
    static file_identity of(const QString& path);
    // The identity of the file at `resolved_path`, whose status is `status`.
    static file_identity of(const QString& resolved_path, const file_status& status);

    // Both lead to one existing file, or resolve to one path (a file that was
    // replaced by a new one under its name is still the file the user knows).
    bool same_file(const file_identity& other) const;
};

} // namespace quobit::platform
