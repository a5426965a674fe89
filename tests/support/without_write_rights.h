#pragma once

#include <functional>
#include <string>
#include <vector>

namespace support {

// What came of running a test body as a user without the test's own rights.
struct unprivileged_run {
    // Why the body could not run that way; empty when it ran.
    std::string skipped;
    // The body's result when it ran.
    int exit_code = -1;
};

// Runs `body` in a child process as a user who is not the owner of the test's
// files and has no special rights over them: as root, the child drops to the
// user "nobody" (root may write anywhere, so a permission test would prove
// nothing); as anyone else, the child keeps the user, which file modes alone
// then restrict. The child ends with the body's result and runs no
// destructors or exit handlers of this process; what the body writes to
// stderr shows in the test output.
//
// `prepare` runs in this process first, with the user id the body will have,
// so that the test can hand the files to it (make a folder readable by
// others, say).
//
// As root, the child is also a member of `groups` (group ids) besides its
// own group; as anyone else, it keeps the user's groups.
//
// Where the platform has no such way, nothing runs and `skipped` says why.
unprivileged_run run_without_rights(const std::function<void(unsigned user_id)>& prepare,
                                    const std::function<int()>& body, const std::vector<unsigned>& groups = {});

} // namespace support
