#pragma once

#include <string>
#include <vector>

namespace quobit::ai::openai {

// A "message" entry of a Responses reply's "output".
struct message_item {
    // As received.
    std::string role;
    // The "text" of each "output_text" part of the content, in order.
    std::vector<std::wstring> texts;
};

} // namespace quobit::ai::openai
