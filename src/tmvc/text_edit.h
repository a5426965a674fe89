#pragma once

// One change of a text and how positions move over it: the one engine behind
// everything that must follow edits (popups over the text, the agent's edit
// list, the undo steps rebased over a change that the history did not record).
//
// A change replaces the text from `start` to `removed_end` (positions of the
// text before it) by text that ends at `inserted_end` (positions of the text
// after it). An insertion removes nothing, an erase inserts nothing, an
// in-place replacement (overwrite typing) keeps the length.

#include "tmvc/position.h"
#include "tmvc/range.h"

namespace tmvc {

// Where a position standing exactly at the start of a change that inserts text
// goes: it stays before the new text, or moves past it.
enum class insert_gravity { stay, move };

struct text_edit {
    position start;
    position removed_end;
    position inserted_end;

    // Text was inserted and now occupies `inserted`.
    static constexpr text_edit insertion(const range& inserted)
    {
        return {inserted.start, inserted.start, inserted.end};
    }

    // `erased` (positions before the erase) was removed.
    static constexpr text_edit erasure(const range& erased) { return {erased.start, erased.end, erased.start}; }

    // The characters of `replaced` were replaced by as many others.
    static constexpr text_edit replacement(const range& replaced)
    {
        return {replaced.start, replaced.end, replaced.end};
    }

    // What the change removed, in positions of the text before it.
    constexpr range removed() const { return {start, removed_end}; }
    // What the change inserted, in positions of the text after it.
    constexpr range inserted() const { return {start, inserted_end}; }

    // The change that takes the text after this one back to the text before it.
    constexpr text_edit inverse() const { return {start, inserted_end, removed_end}; }

    friend constexpr bool operator==(const text_edit&, const text_edit&) = default;
};

// Where position `p` of the text before `edit` stands in the text after it.
// Positions before the change stay; positions at or after the end of the
// removed text move with the text that follows it; positions inside the
// removed text fall to the change's start. A position exactly at the start of
// a change that removes nothing stays or moves past the inserted text as
// `gravity` says.
constexpr position map_position(const position& p, const text_edit& edit, insert_gravity gravity = insert_gravity::stay)
{
    if (p < edit.start)
        return p;
    if (p == edit.start && (edit.removed_end != edit.start || gravity == insert_gravity::stay))
        return p;
    if (p < edit.removed_end)
        return edit.start;
    if (p.line == edit.removed_end.line)
        return {edit.inserted_end.line, edit.inserted_end.column + (p.column - edit.removed_end.column)};
    return {p.line - edit.removed_end.line + edit.inserted_end.line, p.column};
}

// Both ends of a normalised range mapped; the start with `start_gravity`, the
// end with `end_gravity`. An empty range keeps being empty: both of its ends
// follow the start's gravity.
constexpr range map_range(const range& r, const text_edit& edit, insert_gravity start_gravity,
                          insert_gravity end_gravity)
{
    const position start = map_position(r.start, edit, start_gravity);
    if (r.empty())
        return {start, start};
    return {start, map_position(r.end, edit, end_gravity)};
}

} // namespace tmvc
