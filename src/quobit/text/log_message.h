#pragma once

namespace quobit::text {

// An entry of an agent's chat log. Entries are told apart by their dynamic type.
class log_message {
public:
    virtual ~log_message() = default;
};

} // namespace quobit::text
