#pragma once

// Model positions in a QTextEdit that mirrors a text model: one block per
// model line, one QChar per code unit. The document may hold a window of the
// model's lines (its layout a `line_window_layout`): its block 0 is then the
// layout's first line from the layout's first column on, and a position
// outside the window stands at the window's nearest end. Positions are placed by code units (the block's
// position plus the column), never by QTextCursor's character moves, which
// step over whole grapheme clusters (a base letter with its combining marks,
// an emoji with its surrogates and modifiers) and would land behind the
// wanted column.

#include "tmvc/position.h"
#include "tmvc/qt/native/line_window_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstddef>

namespace tmvc::qt::native {

// The document's layout where it places a window of a model's lines.
inline const line_window_layout* window_of(const QTextDocument& document)
{
    return dynamic_cast<const line_window_layout*>(document.documentLayout());
}

// The model line that the document holds as its first block: 0 unless it
// holds a window of the model's lines.
inline std::size_t first_line_of(const QTextDocument& document)
{
    const auto* window = window_of(document);
    return window ? window->first_line() : 0;
}

// The column of that line where the document's block 0 starts: 0 unless the
// window starts inside the line.
inline std::size_t first_column_of(const QTextDocument& document)
{
    const auto* window = window_of(document);
    return window ? window->first_column() : 0;
}

// The code units at the end of the last line held that the document's last
// block leaves out: 0 unless the window ends inside the line.
inline std::size_t cut_after_of(const QTextDocument& document)
{
    const auto* window = window_of(document);
    return window ? window->cut_after() : 0;
}

// Whether the document holds model line `line`, or some of it.
inline bool holds_line(const QTextDocument& document, std::size_t line)
{
    const std::size_t first = first_line_of(document);
    return line >= first && line - first < static_cast<std::size_t>(document.blockCount());
}

// Whether the document holds the model position `p`: its line, and its
// column where the document holds only part of the line.
inline bool holds_position(const QTextDocument& document, const position& p)
{
    if (!holds_line(document, p.line))
        return false;
    const std::size_t number = p.line - first_line_of(document);
    const std::size_t from = number == 0 ? first_column_of(document) : 0;
    const QTextBlock block = document.findBlockByNumber(static_cast<int>(number));
    return p.column >= from && p.column - from <= static_cast<std::size_t>(block.length() - 1);
}

// The document position of a model position, clamped to the document: a line
// past the last block is the document's end, one before the first block (or
// a column before the first block's start) its start, a column past a block's
// end is that block's end.
inline int document_position(const QTextDocument& document, const position& p)
{
    const std::size_t first = first_line_of(document);
    if (p.line < first)
        return 0;
    const auto blocks = static_cast<std::size_t>(document.blockCount());
    if (p.line - first >= blocks) {
        const QTextBlock last = document.lastBlock();
        return last.position() + last.length() - 1;
    }
    const std::size_t from = p.line == first ? first_column_of(document) : 0;
    const std::size_t column = p.column > from ? p.column - from : 0;
    const QTextBlock block = document.findBlockByNumber(static_cast<int>(p.line - first));
    const auto length = static_cast<std::size_t>(block.length() - 1);
    return block.position() + static_cast<int>(std::min(column, length));
}

// A document position between the halves of a surrogate pair moved behind
// the pair. The text layout shapes a long run of text in parts of a few
// thousand characters, whatever stands where it cuts, and then offers the
// middle of a pair as a place for the caret: a click there must not put
// the caret, and then the user's typing, between the halves of one
// character.
inline int whole_code_point(const QTextDocument& document, int document_position)
{
    if (document_position > 0 && document.characterAt(document_position).isLowSurrogate()
        && document.characterAt(document_position - 1).isHighSurrogate())
        return document_position + 1;
    return document_position;
}

// The model position of a document position: the line of its block and the
// offset in the block, from the line's first column held.
inline position model_position(const QTextDocument& document, int document_position)
{
    const QTextBlock block = document.findBlock(document_position);
    if (!block.isValid())
        return {first_line_of(document), first_column_of(document)};
    const std::size_t from = block.blockNumber() == 0 ? first_column_of(document) : 0;
    return {first_line_of(document) + static_cast<std::size_t>(block.blockNumber()),
            from + static_cast<std::size_t>(std::max(0, document_position - block.position()))};
}

// The caret and the anchor of a widget cursor as model positions.
inline position caret_of(const QTextCursor& cursor)
{
    if (!cursor.document())
        return {0, static_cast<std::size_t>(cursor.positionInBlock())};
    const QTextDocument& document = *cursor.document();
    const std::size_t from = cursor.blockNumber() == 0 ? first_column_of(document) : 0;
    return {first_line_of(document) + static_cast<std::size_t>(cursor.blockNumber()),
            from + static_cast<std::size_t>(cursor.positionInBlock())};
}

inline position anchor_of(const QTextCursor& cursor)
{
    return cursor.document() ? model_position(*cursor.document(), cursor.anchor()) : position{};
}

// A copy of the edit's cursor with its anchor at `from` and its position at
// `to`; a caret at `from` when the two are equal.
inline QTextCursor cursor_for_range(const QTextEdit* edit, const position& from, const position& to)
{
    QTextCursor cursor = edit->textCursor();
    const QTextDocument& document = *edit->document();
    cursor.setPosition(document_position(document, from), QTextCursor::MoveAnchor);
    cursor.setPosition(document_position(document, to), QTextCursor::KeepAnchor);
    return cursor;
}

// Makes a change over (from, to) of the edit's document: `change` gets a copy
// of the edit's cursor with its anchor at `from` and its position at `to`, all
// in one edit block of the document. Inside an edit block QTextCursor does not
// ask the document's layout where on its line the cursor stands (an x that
// only a later move up or down needs, and finds again then): neither placing
// the cursor nor the change lays out the lines at the range's ends, so a change
// far from the view lays out none of them.
template <class Change>
void change_range(QTextEdit* edit, const position& from, const position& to, Change&& change)
{
    QTextCursor cursor = edit->textCursor();
    struct edit_block {
        QTextCursor& cursor;
        explicit edit_block(QTextCursor& c) : cursor(c) { cursor.beginEditBlock(); }
        ~edit_block() { cursor.endEditBlock(); }
        edit_block(const edit_block&) = delete;
        edit_block& operator=(const edit_block&) = delete;
    } block(cursor);
    const QTextDocument& document = *edit->document();
    cursor.setPosition(document_position(document, from), QTextCursor::MoveAnchor);
    cursor.setPosition(document_position(document, to), QTextCursor::KeepAnchor);
    change(cursor);
}

} // namespace tmvc::qt::native
