#pragma once

#include "quobit/documents/text_action_info.h"

#include <vector>

namespace quobit::ui {

// The three built-in text actions, in the order in which they are offered:
// "Check Grammar", "Improve Text" and "Enrich Text", each with its resource
// icon (none when the resource is missing), a Ctrl shortcut and a toolbar
// entry. New records on every call. They are saved to the service for a user
// who has no actions there, and added by the action list editor.
std::vector<quobit::text_action_info> default_text_actions();

} // namespace quobit::ui
