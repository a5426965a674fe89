#pragma once

namespace quobit {

// Gives memory freed by the heap back to the system where the C library keeps
// it otherwise (glibc keeps freed large buffers resident): called after loading
// a big text, whose decode buffers are gone by then. Does nothing elsewhere.
void return_free_memory() noexcept;

} // namespace quobit
