#pragma once

// How the program's heap treats big buffers: a decoded file, a document's
// text in the widget, a tool output of the whole document. Both functions do
// what the system's C library needs, and nothing where it behaves so already.

namespace quobit {

// From now on every large heap block gets memory of its own, which grows
// without being copied and goes back to the system as soon as it is freed, as
// the Windows heap treats large blocks. glibc instead moves its threshold for
// that up to the largest block freed so far, so after one big file the text of
// the next is built in the shared heap, where every growth step leaves the old
// copy behind, resident. Called once, at start.
void give_large_blocks_their_own_memory() noexcept;

// Gives memory freed by the heap back to the system where the C library keeps
// it otherwise (glibc keeps freed small blocks resident): called after loading
// a big text, whose load buffers are gone by then.
void return_free_memory() noexcept;

} // namespace quobit
