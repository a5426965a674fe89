#pragma once

#include <string>

namespace quobit::platform {

// One extended attribute of a file: what the system keeps beside its bytes
// under a name ("user.xdg.origin.url", the access list "system.posix_acl_access"
// and the like), which a file that replaces it must have too.
struct file_attribute {
    std::string name;
    std::string value;

    friend bool operator==(const file_attribute&, const file_attribute&) = default;
};

} // namespace quobit::platform
