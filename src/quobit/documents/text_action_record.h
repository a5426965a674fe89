#pragma once

#include <string>

namespace quobit {

// The flat cached form of one text action. A default record is what a reader
// starts from: id 0, empty texts, shown in the toolbar.
struct text_action_record {
    // The action's identifier on the service.
    int id = 0;
    std::wstring name;
    std::wstring prompt;
    // Base64 image data of the icon and its format name; both empty when the
    // action has no icon.
    std::string icon_base64;
    std::string icon_format;
    std::wstring shortcut;
    bool display_in_toolbar = true;

    bool operator==(const text_action_record&) const = default;
};

} // namespace quobit
