/*
 * Picks the user and group ids in the parent, lets `prepare` ready the files for them, then runs
 * the body through run_in_child, where root first gives up its rights; other platforms skip with a
 * reason.
 */
#include "support/without_write_rights.h"

#include "support/child_process.h"

#if defined(__unix__) || defined(__APPLE__)
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace support {

#if defined(__unix__) || defined(__APPLE__)

unprivileged_run run_without_rights(const std::function<void(unsigned user_id)>& prepare,
                                    const std::function<int()>& body, const std::vector<unsigned>& groups)
{
    const bool root = geteuid() == 0;
    uid_t user = geteuid();
    gid_t group = getegid();
    if (root) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            return {"running as root, and there is no user \"nobody\" to drop the rights to"};
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    }
    prepare(static_cast<unsigned>(user));

    const child_run run = run_in_child([&] {
        const std::vector<gid_t> members(groups.begin(), groups.end());
        // The order matters: once setuid has given up root, setgroups and setgid would be refused.
        // Setting the list also sheds root's own supplementary groups, even when `members` is
        // empty.
        if (root && (setgroups(members.size(), members.data()) != 0 || setgid(group) != 0 || setuid(user) != 0))
            return 125;
        return body();
    });
    if (!run.skipped.empty())
        return {run.skipped};
    // 125 is kept for a failed drop, so a body must not return it as its own result.
    if (run.exit_code == 125)
        return {"running as root, and the rights could not be dropped"};
    return {{}, run.exit_code};
}

#else

unprivileged_run run_without_rights(const std::function<void(unsigned)>&, const std::function<int()>&,
                                    const std::vector<unsigned>&)
{
    return {"no way to run as another user on this platform"};
}

#endif

} // namespace support
