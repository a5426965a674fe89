#pragma once

#include <string>

class QWidget;

namespace quobit {
class ai_document;
}

namespace quobit::ui {

// Runs a text action with `prompt` on the selection of `document` through the
// agent that the document has at this moment (a new chat replaces it, so
// nobody keeps one). Without an agent it says why in a box over `parent`:
// "AI assistant session not available: " and the reason.
void start_text_action(quobit::ai_document& document, const std::wstring& prompt, QWidget* parent);

} // namespace quobit::ui
