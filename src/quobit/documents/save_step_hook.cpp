#include "quobit/documents/save_step_hook.h"

#include <utility>

namespace quobit {

namespace {

// A test sets the hook before its saves start and clears it once they have
// ended; the saves, on their workers, only call it.
save_step_hook::hook_type& hook()
{
    static save_step_hook::hook_type installed;
    return installed;
}

} // namespace

void save_step_hook::set_for_testing(hook_type installed)
{
    hook() = std::move(installed);
}

void save_step_hook::reached(save_step step)
{
    if (hook())
        hook()(step);
}

} // namespace quobit
