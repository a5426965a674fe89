#pragma once

#include "quobit/documents/text_action_icon.h"

#include <QMetaType>

#include <optional>
#include <string>

namespace quobit {

// The editable fields of a text action, without the service's id: what the
// action dialogs produce and the text action list sends to the service. A
// default record has empty texts, no icon and asks for a toolbar entry (which
// an action without an icon never gets).
struct text_action_info {
    std::wstring name;
    std::wstring prompt;
    std::optional<text_action_icon> icon;
    // Key-sequence text; empty when none.
    std::wstring shortcut;
    bool display_in_toolbar = true;
};

} // namespace quobit

// The editable lists of the action dialogs keep one record per row in a QVariant.
Q_DECLARE_METATYPE(quobit::text_action_info)
