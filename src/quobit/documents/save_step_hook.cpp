#include "quobit/documents/save_step_hook.h"

#include <utility>

namespace quobit {

namespace {

// Saves run on the UI thread, and so do the tests that set the hook.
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
