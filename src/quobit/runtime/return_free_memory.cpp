/*
 * Holds one function whose body is malloc_trim where __GLIBC__ is defined and empty otherwise.
 */
#include "quobit/runtime/return_free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quobit {

void return_free_memory() noexcept
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quobit
