/*
 * Runs a function in a forked child and reports its exit code, or why it could not.
 */
#include "support/child_process.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace support {

#if defined(__unix__) || defined(__APPLE__)

child_run run_in_child(const std::function<int()>& body)
{
    // Unwritten stdio output would otherwise be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return {"no process could be started to run the body in"};
    if (child == 0)
        _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {{}, -1};
    // Only the low eight bits survive, so a body returning 256 gives 0.
    return {{}, WEXITSTATUS(status)};
}

#else

child_run run_in_child(const std::function<int()>&)
{
    return {"no way to run a copy of the process on this platform"};
}

#endif

} // namespace support
