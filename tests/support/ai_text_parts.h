#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "support/fake_agent_impl.h"

#include <memory>
#include <string>

namespace support {

// What an AI text document is built from: a text document holding `text`,
// marked as saved, and a text agent with read access over a scripted back-end.
struct ai_text_parts {
    std::unique_ptr<quobit::text::text_document> text;
    std::unique_ptr<quobit::text::text_agent> agent;
};

ai_text_parts make_ai_text_parts(const std::wstring& text, fake_agent_script& script,
                                 quobit::async::event_queue& queue);

// Types `text` at the caret, one character (one undo step) at a time.
void type_text(quobit::text::text_document& doc, const std::wstring& text);

} // namespace support
