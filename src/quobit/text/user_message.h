/*
 * Carries the text of one message, moved in on construction, or empty when made without one.
 */
#pragma once

#include "quobit/text/log_message.h"

#include <string>
#include <utility>

namespace quobit::text {

// What the user sent.
class user_message : public log_message {
public:
    user_message() = default;
    explicit user_message(std::wstring text) : text(std::move(text)) {}

    std::wstring text;
};

} // namespace quobit::text
