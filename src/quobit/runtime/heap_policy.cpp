#include "quobit/runtime/heap_policy.h"

// Any header of the C library defines __GLIBC__ where glibc is used; without
// one the test below would always fail.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quobit {

namespace {

#if defined(__GLIBC__)
// glibc's own starting threshold; fixing it stops the threshold from moving.
constexpr int large_block_bytes = 128 * 1024;
// Free room at the top of a heap kept for reuse: as much as one thread's
// heap holds, so that the threads' heaps, which hold the lines of large
// edits, are not given back block by block as those lines go.
constexpr int kept_free_bytes = 64 * 1024 * 1024;
#endif

} // namespace

void give_large_blocks_their_own_memory() noexcept
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, large_block_bytes);
    mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
#endif
}

void return_free_memory() noexcept
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quobit
