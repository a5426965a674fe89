/*
 * Creates the pipe for its owner's reading and writing only; a path that already exists makes it
 * fail.
 */
#include "support/named_pipe.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace support {

bool make_named_pipe(const std::filesystem::path& path)
{
#if defined(__unix__) || defined(__APPLE__)
    return ::mkfifo(path.c_str(), S_IRUSR | S_IWUSR) == 0;
#else
    (void)path;
    return false;
#endif
}

} // namespace support
