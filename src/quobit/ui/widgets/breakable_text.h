#pragma once

#include <QString>

namespace quobit::ui {

// Words longer than this get places where a line may break.
inline constexpr qsizetype max_unbroken_length = 30;

// `text` with a zero-width space (U+200B) put into every word longer than
// `max_unbroken_length` UTF-16 units: after each "/" or "\" in it, and after
// every `max_unbroken_length` units that have no such place. Never inside a
// surrogate pair or before a combining mark; shorter words and the spaces
// between words stay as they are.
//
// A label wraps only between words: a long path or a file name near the file
// system's limit (255 bytes) would otherwise make a message box wider than
// the screen, its buttons out of reach.
QString breakable_text(const QString& text);

} // namespace quobit::ui
