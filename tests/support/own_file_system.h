#pragma once

#include "support/child_process.h"

#include <functional>
#include <string>

namespace support {

// How the file system that `run_on_own_file_system` lays down is left.
enum class file_system_state {
    // Neither a byte nor a new file or folder fits.
    full,
    // Mounted read-only.
    read_only,
};

// Runs `body` in a child process (run_in_child) over a small file system of
// its own, mounted on the folder `folder` (which must exist) where no other
// process sees it, laid out by `lay_out` (if given) and then left `state`:
// the failures of a full or read-only disk
// for tests, which no rights could bring about (tests run as root). The test's
// own files under `folder` are hidden from the body.
//
// Where the system lets the test mount nothing (no mount namespace of its
// own), nothing runs and `skipped` says why.
child_run run_on_own_file_system(const std::string& folder, file_system_state state,
                                 const std::function<void()>& lay_out, const std::function<int()>& body);

} // namespace support
