#pragma once

namespace quobit {

// The answer to a question asked before documents are closed or the program
// exits. The values are fixed.
enum class close_action {
    save = 0, // save first, then go on
    discard = 1, // go on without saving
    cancel = 2, // stop; nothing is closed
};

} // namespace quobit
