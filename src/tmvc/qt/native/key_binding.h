#pragma once

// What a key press does in a text view: one table, checked in order, where
// the first entry that matches the key decides. Nothing else looks at the
// key's sequence or code.

#include "utf/qt_conversion.h"

#include <QChar>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <array>
#include <string>

namespace tmvc::qt::native {

enum class key_command {
    none, // not handled: the key goes to the parent widget
    nothing, // handled, does nothing (Insert with Shift or Control)
    cut,
    copy,
    paste,
    undo,
    redo,
    select_all,
    indent,
    unindent,
    delete_backward,
    delete_forward,
    new_line,
    toggle_overwrite,
    type, // types `key_binding::text`
    char_left,
    char_right,
    word_left,
    word_right,
    line_start,
    line_end,
    text_start,
    text_end,
    line_up,
    line_down,
    page_up,
    page_down,
};

// Where a visual move goes: the command takes the position the view finds
// there. Moves within and between lines are visual in a view that wraps
// lines; pages are in every view. A key bound to a visual move keeps the x
// the view remembers for vertical moves; every other key forgets it.
enum class visual_move { none, line_up, line_down, page_up, page_down, line_start, line_end };

struct key_binding {
    key_command command = key_command::none;
    visual_move visual = visual_move::none;
    // Moves extend the selection (Shift held).
    bool extend = false;
    // For `key_command::type`: the one character, as UTF-16 code units.
    std::wstring text;
};

namespace key_rules {

using K = QKeySequence;

inline bool shift(const QKeyEvent& e)
{
    return e.modifiers().testFlag(Qt::ShiftModifier);
}

inline bool control(const QKeyEvent& e)
{
    return e.modifiers().testFlag(Qt::ControlModifier);
}

inline bool alt(const QKeyEvent& e)
{
    return e.modifiers().testFlag(Qt::AltModifier);
}

template <K::StandardKey Key>
bool standard(const QKeyEvent& e)
{
    return e.matches(Key);
}

// A move and its selecting form.
template <K::StandardKey Move, K::StandardKey Select>
bool move(const QKeyEvent& e)
{
    return e.matches(Move) || e.matches(Select);
}

template <int Code>
bool code(const QKeyEvent& e)
{
    return e.key() == Code;
}

// The one character that a key types: the event text is a single printable
// code point (a surrogate pair counts as one) and neither Control nor Meta is
// held. Control with Alt is AltGr on Windows keyboards, which types.
inline std::wstring typed_text(const QKeyEvent& e)
{
    const Qt::KeyboardModifiers modifiers = e.modifiers();
    if (modifiers.testFlag(Qt::MetaModifier))
        return {};
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier))
        return {};
    const QList<uint> code_points = e.text().toUcs4();
    if (code_points.size() != 1 || !QChar::isPrint(static_cast<char32_t>(code_points.front())))
        return {};
    const auto c = static_cast<char32_t>(code_points.front());
    return utf::to_wstring(QString::fromUcs4(&c, 1));
}

inline bool types(const QKeyEvent& e)
{
    return !typed_text(e).empty();
}

struct rule {
    bool (*matches)(const QKeyEvent&);
    key_command command;
    visual_move visual = visual_move::none;
};

// In order: the clipboard and history shortcuts; the editing keys, whatever
// their modifiers; typing; then the moves, by standard sequence and last by
// key code. The moves to the start and end of the whole text come before
// every row that takes Home or End, which would otherwise claim Ctrl+Home
// and Ctrl+End for the line.
inline const auto& table()
{
    static const std::array rules{
        rule{standard<K::Cut>, key_command::cut},
        rule{standard<K::Copy>, key_command::copy},
        rule{standard<K::Paste>, key_command::paste},
        rule{standard<K::Undo>, key_command::undo},
        rule{standard<K::Redo>, key_command::redo},
        rule{[](const QKeyEvent& e) { return e.key() == Qt::Key_Tab && shift(e); }, key_command::unindent},
        rule{code<Qt::Key_Tab>, key_command::indent},
        rule{code<Qt::Key_Backtab>, key_command::unindent},
        rule{code<Qt::Key_Backspace>, key_command::delete_backward},
        rule{[](const QKeyEvent& e) { return e.key() == Qt::Key_Insert && !shift(e) && !control(e); },
             key_command::toggle_overwrite},
        rule{code<Qt::Key_Insert>, key_command::nothing},
        rule{code<Qt::Key_Delete>, key_command::delete_forward},
        rule{code<Qt::Key_Return>, key_command::new_line},
        rule{code<Qt::Key_Enter>, key_command::new_line},
        rule{types, key_command::type},
        rule{standard<K::SelectAll>, key_command::select_all},
        rule{move<K::MoveToNextWord, K::SelectNextWord>, key_command::word_right},
        rule{move<K::MoveToPreviousWord, K::SelectPreviousWord>, key_command::word_left},
        rule{move<K::MoveToStartOfDocument, K::SelectStartOfDocument>, key_command::text_start},
        rule{move<K::MoveToEndOfDocument, K::SelectEndOfDocument>, key_command::text_end},
        rule{move<K::MoveToStartOfLine, K::SelectStartOfLine>, key_command::line_start, visual_move::line_start},
        rule{move<K::MoveToEndOfLine, K::SelectEndOfLine>, key_command::line_end, visual_move::line_end},
        rule{move<K::MoveToPreviousLine, K::SelectPreviousLine>, key_command::line_up, visual_move::line_up},
        rule{move<K::MoveToNextLine, K::SelectNextLine>, key_command::line_down, visual_move::line_down},
        rule{move<K::MoveToStartOfBlock, K::SelectStartOfBlock>, key_command::line_start},
        rule{[](const QKeyEvent& e) { return e.key() == Qt::Key_Up && alt(e) && !control(e); },
             key_command::line_start},
        rule{move<K::MoveToEndOfBlock, K::SelectEndOfBlock>, key_command::line_end},
        rule{[](const QKeyEvent& e) { return e.key() == Qt::Key_Down && alt(e) && !control(e); },
             key_command::line_end},
        rule{move<K::MoveToPreviousPage, K::SelectPreviousPage>, key_command::page_up, visual_move::page_up},
        rule{move<K::MoveToNextPage, K::SelectNextPage>, key_command::page_down, visual_move::page_down},
        rule{code<Qt::Key_Home>, key_command::line_start},
        rule{code<Qt::Key_End>, key_command::line_end},
        rule{[](const QKeyEvent& e) { return e.key() == Qt::Key_Left && control(e); }, key_command::word_left},
        rule{code<Qt::Key_Left>, key_command::char_left},
        rule{code<Qt::Key_Up>, key_command::line_up},
        rule{[](const QKeyEvent& e) { return e.key() == Qt::Key_Right && control(e); }, key_command::word_right},
        rule{code<Qt::Key_Right>, key_command::char_right},
        rule{code<Qt::Key_Down>, key_command::line_down},
    };
    return rules;
}

} // namespace key_rules

// The binding of a key press: the first rule of the table that matches it.
inline key_binding bind_key(const QKeyEvent& event)
{
    key_binding binding;
    binding.extend = key_rules::shift(event);
    for (const key_rules::rule& r : key_rules::table()) {
        if (!r.matches(event))
            continue;
        binding.command = r.command;
        binding.visual = r.visual;
        if (r.command == key_command::type)
            binding.text = key_rules::typed_text(event);
        break;
    }
    return binding;
}

} // namespace tmvc::qt::native
