#pragma once

#include "tmvc/break_kind_keeper.h"
#include "tmvc/range.h"

#include <string>
#include <vector>

namespace quobit::text {

// The agent's changes to the document during one turn: which stretches of the
// current text are the agent's work and which text each one replaced. Edits
// that overlap or touch are folded into one entry; no operation splits an
// entry. No two entries overlap or touch.
class edit_list {
public:
    struct entry {
        entry(const tmvc::range& range, std::wstring&& old_text, tmvc::break_kinds&& old_kinds = {})
            : range(range), old_text(std::move(old_text)), old_kinds(std::move(old_kinds))
        {}

        // Where the agent's text now stands; empty for a pure deletion.
        tmvc::range range;
        // What stood there before the agent first changed it in this turn, with
        // '\n' line ends; empty for a pure insertion.
        std::wstring old_text;
        // The kinds of the line breaks in `old_text`, where the text's owner
        // keeps them; empty where they are not all known.
        tmvc::break_kinds old_kinds;
    };

    // After the agent inserted text that now occupies `inserted`.
    void add_insertion(const tmvc::range& inserted);

    // After the agent erased `erased` (positions of the text before the erasure),
    // which held `text`, whose line breaks were of `kinds`.
    void add_erasure(const tmvc::range& erased, std::wstring&& text, tmvc::break_kinds kinds = {});

    // After the agent replaced `erased`, which held `text`, with the text that
    // now occupies `inserted` (starting at the erased range's start).
    void add_replacement(const tmvc::range& erased, std::wstring text, const tmvc::range& inserted,
                         tmvc::break_kinds kinds = {});

    // Forgets the entry that stands exactly over `range` (the user accepted or
    // rejected it); a later edit there makes a new entry. False when there is
    // none.
    bool remove_entry(const tmvc::range& range);

    const std::vector<entry>& entries() const { return entries_; }

    // Forgets every entry and releases the storage.
    void clear();

private:
    std::vector<entry> entries_;
};

} // namespace quobit::text
