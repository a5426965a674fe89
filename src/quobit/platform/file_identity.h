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

    // The identity of the file `path` leads to now; reads the file system. A
    // path through a link that the rule for shared folders does not follow
    // (see checked_path) is known by its text only: the file behind that
    // link is not the path's.
    static file_identity of(const QString& path);
    // The identity of the file at `resolved_path`, whose status is `status`.
    static file_identity of(const QString& resolved_path, const file_status& status);

    // Both lead to one existing file, or resolve to one path (a file that was
    // replaced by a new one under its name is still the file the user knows).
    // Both must be taken now: a number that a deleted file freed goes to a
    // later new file, which only the time it was made tells apart, and not
    // every file system keeps that time (see still_leads_to).
    bool same_file(const file_identity& other) const;
    // Both name one existing file: the same device and number, made at the
    // same time where both times are known.
    bool same_existing_file(const file_identity& other) const;

    // Whether `path`, which led to this identity's file when it was taken,
    // leads to the file `now` names today: it resolves to where `now` was
    // found, or it still leads to this very file and `now` is that file. A
    // file that another program renamed, or replaced under the path by a new
    // one, is no longer the path's, even where a new file got its number.
    // Reads the file system; `now` must be taken now.
    bool still_leads_to(const QString& path, const file_identity& now) const;

    // For tests: identities taken from now on know no time a file was made,
    // as on a file system that keeps none.
    static void hide_births_for_testing(bool hidden);
};

} // namespace quobit::platform
