#pragma once

#include <string>

namespace quobit::ai::openai {

// An input item that carries a message to the model.
struct input_message {
    // Written unchanged; the back-end always sends "user".
    std::string role;
    // The text of the message.
    std::wstring content;
};

} // namespace quobit::ai::openai
