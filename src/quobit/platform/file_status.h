#pragma once

#include <cstdint>

namespace quobit::platform {

// What a name in the file system stands for.
enum class file_kind { regular, directory, named_pipe, device, socket, link, other };

// What the system tells about a file, as a save has to keep it.
struct file_status {
    file_kind kind = file_kind::regular;
    std::uint64_t size = 0;
    // The owner and group ids (0 where the platform has none).
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // Every mode bit: the rights of owner, group and others together with
    // set-user-id, set-group-id and sticky (07777 on POSIX systems).
    std::uint32_t mode = 0;
    // The number of names the file has in the file system; more than one
    // means that replacing it under one name leaves the others on the old text.
    std::uint64_t link_count = 1;
    // The device the file lies on and its number there: together they name
    // the file, whichever of its names or links leads to it.
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    // When the file was made, where the system keeps it: a number that a
    // deleted file freed goes to a later new file, which is made at another
    // time.
    bool birth_known = false;
    std::int64_t birth_seconds = 0;
    std::uint32_t birth_nanoseconds = 0;

    bool is_directory() const { return kind == file_kind::directory; }
};

} // namespace quobit::platform
