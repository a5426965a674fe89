#pragma once

// The "data" value of a text action on the service: the icon, the shortcut and
// the toolbar flag, which the service stores without looking at them.
//
//     {"icon": {"base64": "...", "format": "svg"},   only with an icon
//      "display_in_toolbar": true,                    always
//      "shortcut": "Ctrl+K"}                          always
//
// Reading is tolerant: every field is read by itself, whatever is missing or of
// another type gives that field's default, and other keys are ignored. "data"
// never makes a reply fail.

#include "quobit/documents/text_action_icon.h"
#include "quobit/documents/text_action_info.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quobit {

nlohmann::json make_action_data(const text_action_info& info);

// An icon when "icon" is an object with the strings "base64" and "format".
std::optional<text_action_icon> read_action_icon(const nlohmann::json& data);
// "shortcut" when it is a string, else empty.
std::wstring read_action_shortcut(const nlohmann::json& data);
// "display_in_toolbar" when it is a boolean, else true. Only meaningful for an
// action with an icon: one without is never shown in the toolbar.
bool read_action_display_in_toolbar(const nlohmann::json& data);

} // namespace quobit
