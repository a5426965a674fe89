#pragma once

#include <cstdint>

namespace quobit::platform {

// What the system tells about a file, as a save has to keep it.
struct file_status {
    bool is_directory = false;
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
};

} // namespace quobit::platform
