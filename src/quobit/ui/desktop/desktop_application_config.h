#pragma once

#include "quobit/runtime/application_config.h"

namespace quobit::ui::desktop {

// The configuration of the desktop program: the command-line options of the
// core, nothing of its own.
class desktop_application_config : public application_config {};

} // namespace quobit::ui::desktop
