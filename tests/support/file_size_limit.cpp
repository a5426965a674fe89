/*
 * Sets a process-wide limit on file size in the constructor and takes it back in the destructor,
 * where the platform has one.
 */
#include "support/file_size_limit.h"

#if defined(__unix__) || defined(__APPLE__)
#include <csignal>
#include <sys/resource.h>
#endif

namespace support {

#if defined(__unix__) || defined(__APPLE__)

file_size_limit::file_size_limit(std::uint64_t bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    previous_limit_ = limit.rlim_cur;
    // Ignored before the limit drops, so no write can meet the new limit with the signal still
    // deadly.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes; the hard one stays, so the old value can be restored.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::signal(SIGXFSZ, previous_handler_);
        return;
    }
    active_ = true;
}

file_size_limit::~file_size_limit()
{
    if (!active_)
        return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previous_limit_);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous_handler_);
}

#else

file_size_limit::file_size_limit(std::uint64_t) {}
file_size_limit::~file_size_limit() = default;

#endif

} // namespace support
