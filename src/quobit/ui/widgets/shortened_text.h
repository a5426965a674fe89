#pragma once

#include <QString>

#include <string_view>

namespace quobit::ui {

// `text` as it is when it holds at most `max_length` UTF-16 code units;
// otherwise its first `max_length` units, one fewer when the cut would split a
// surrogate pair, followed by "…". For showing texts from outside (document
// names, server messages) whose length nothing bounds: laying out megabytes
// of text freezes the window.
QString shortened_text(const QString& text, qsizetype max_length);

// Names longer than this are cut wherever they are laid out as a whole.
inline constexpr qsizetype max_displayed_name_length = 1000;

// A document name as shown: cut after `max_displayed_name_length` units.
// Only the part that is kept is converted.
QString shortened_name(std::wstring_view name);

// Messages (a server's or a file system's words, with the names in them)
// longer than this are cut wherever they are laid out as a whole.
inline constexpr qsizetype max_displayed_message_length = 2000;

// A message as shown: cut after `max_displayed_message_length` units. Only the
// part that is kept is converted.
QString shortened_message(std::wstring_view message);

} // namespace quobit::ui
