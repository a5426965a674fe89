#pragma once

#include "quobit/documents/text_action_icon.h"

#include <optional>
#include <string>
#include <utility>

namespace quobit {

// One saved text action as the service knows it. Only the text action list
// builds actions, from the service's answers or its own cache, and it keeps one
// invariant: an action without an icon is never shown in the toolbar.
//
// There are no setters: a confirmed change is move-assigned onto the existing
// object, so the object keeps its address and every pointer that menus and
// dialogs hold to it stays valid.
class text_action {
public:
    text_action(int id, std::wstring name, std::wstring prompt, std::optional<text_action_icon> icon,
                std::wstring shortcut, bool display_in_toolbar)
        : id_(id), name_(std::move(name)), prompt_(std::move(prompt)), icon_(std::move(icon)),
          shortcut_(std::move(shortcut)), display_in_toolbar_(display_in_toolbar)
    {}

    int get_id() const { return id_; }
    const std::wstring& get_name() const { return name_; }
    const std::wstring& get_prompt() const { return prompt_; }
    // Absent when the action has no icon.
    const std::optional<text_action_icon>& get_icon() const { return icon_; }
    // Key-sequence text; empty when none.
    const std::wstring& get_shortcut() const { return shortcut_; }
    bool get_display_in_toolbar() const { return display_in_toolbar_; }

private:
    int id_;
    std::wstring name_;
    std::wstring prompt_;
    std::optional<text_action_icon> icon_;
    std::wstring shortcut_;
    bool display_in_toolbar_;
};

} // namespace quobit
