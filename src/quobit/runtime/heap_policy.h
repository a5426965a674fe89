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
//
// Small blocks freed by the million at once (the lines of a large erase, in
// the blocks that hold them by the thousand) stay with the heap for the next
// large edit instead of going back to the system at once: giving them back
// and touching them anew on the next Undo or paste costs a fault a page,
// which is most of what such an edit costs. `return_free_memory` still gives
// them back where a load asks for it.
void give_large_blocks_their_own_memory() noexcept;

// Gives memory freed by the heap back to the system where the C library keeps
// it otherwise (glibc keeps freed small blocks resident): called after loading
// a big text, whose load buffers are gone by then.
void return_free_memory() noexcept;

} // namespace quobit
