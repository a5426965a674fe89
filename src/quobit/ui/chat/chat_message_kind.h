#pragma once

namespace quobit::ui {

// What a message of the chat log is; held as an int.
struct chat_message_kind {
    enum : int {
        user = 0, // the user's message: a bubble on the right
        agent = 1, // the agent's answer: plain text across the width
        thinking = 2, // the "Thinking..." indicator
    };
};

} // namespace quobit::ui
