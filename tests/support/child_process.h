#pragma once

#include <functional>
#include <string>

namespace support {

// What came of running a test body in a child process.
struct child_run {
    // Why the body could not run that way; empty when it ran.
    std::string skipped;
    // The body's result, or -1 when the child did not end by itself.
    int exit_code = -1;
};

// Runs `body` in a child process, a copy of this one, which ends with the
// body's result without running any destructor or exit handler of this
// process: what the body leaves on the disk is what a process that dies at
// that point leaves. What it writes to stderr shows in the test output.
// Where the platform has no such way, nothing runs and `skipped` says why.
child_run run_in_child(const std::function<int()>& body);

} // namespace support
