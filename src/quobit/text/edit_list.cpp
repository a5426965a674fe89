#include "quobit/text/edit_list.h"

#include "tmvc/text_edit.h"

#include <algorithm>

namespace quobit::text {

namespace {

using tmvc::position;

// Where `p` moves when text is inserted to occupy [b, e): a position at b
// moves past the new text.
position shift_by_insertion(const position& p, const position& b, const position& e)
{
    return tmvc::map_position(p, tmvc::text_edit::insertion({b, e}), tmvc::insert_gravity::move);
}

// Where `p` moves when [b, e) is erased.
position shift_by_erasure(const position& p, const position& b, const position& e)
{
    return tmvc::map_position(p, tmvc::text_edit::erasure({b, e}));
}

// The index in `text`, which starts at `start`, of the position `p` inside it:
// the number of characters walked from `start` until the walk stands on `p`.
std::size_t index_in(const std::wstring& text, const position& start, const position& p)
{
    position walk = start;
    std::size_t index = 0;
    while (walk != p && index < text.size()) {
        if (text[index] == L'\n')
            walk = {walk.line + 1, 0};
        else
            ++walk.column;
        ++index;
    }
    return index;
}

// An old text gathered piece by piece, with the kinds of its line breaks as
// long as every piece brings those of its own.
class old_text_builder {
public:
    // The characters [i, j) of `text`, whose breaks are of `kinds`.
    void add_part(const std::wstring& text, const tmvc::break_kinds& kinds, std::size_t i, std::size_t j)
    {
        if (j <= i)
            return;
        const auto breaks_before = [&text](std::size_t at) {
            return static_cast<std::size_t>(
                std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), L'\n'));
        };
        const bool known = kinds.size() == breaks_before(text.size());
        const std::size_t first = known ? breaks_before(i) : 0;
        const std::size_t last = known ? breaks_before(j) : 0;
        add(text.substr(i, j - i),
            known ? tmvc::break_kinds(kinds.begin() + static_cast<std::ptrdiff_t>(first),
                                      kinds.begin() + static_cast<std::ptrdiff_t>(last))
                  : tmvc::break_kinds(),
            known);
    }

    void add(const std::wstring& piece, const tmvc::break_kinds& kinds, bool known = true)
    {
        text_ += piece;
        known_ =
            known_ && known && kinds.size() == static_cast<std::size_t>(std::count(piece.begin(), piece.end(), L'\n'));
        if (known_)
            kinds_.insert(kinds_.end(), kinds.begin(), kinds.end());
    }

    std::wstring take_text() { return std::move(text_); }
    tmvc::break_kinds take_kinds() { return known_ ? std::move(kinds_) : tmvc::break_kinds(); }

private:
    std::wstring text_;
    tmvc::break_kinds kinds_;
    bool known_ = true;
};

} // namespace

void edit_list::add_insertion(const tmvc::range& inserted)
{
    const position& b = inserted.start;
    const position& e = inserted.end;
    bool grown = false;
    for (entry& item : entries_) {
        if (b < item.range.start) {
            item.range.start = shift_by_insertion(item.range.start, b, e);
            item.range.end = shift_by_insertion(item.range.end, b, e);
        } else if (b <= item.range.end) {
            // Inside the entry or at either end: the new text joins it.
            item.range.end = shift_by_insertion(item.range.end, b, e);
            grown = true;
        }
    }
    if (!grown)
        entries_.emplace_back(inserted, std::wstring());
}

void edit_list::add_erasure(const tmvc::range& erased, std::wstring&& text, tmvc::break_kinds kinds)
{
    const position& b = erased.start;
    const position& e = erased.end;

    std::vector<entry> before;
    std::vector<entry> touched;
    std::vector<entry> after;
    for (entry& item : entries_) {
        if (item.range.end < b) {
            before.push_back(std::move(item));
        } else if (item.range.start > e) {
            item.range.start = shift_by_erasure(item.range.start, b, e);
            item.range.end = shift_by_erasure(item.range.end, b, e);
            after.push_back(std::move(item));
        } else {
            touched.push_back(std::move(item));
        }
    }

    std::vector<entry> result = std::move(before);
    if (touched.empty()) {
        result.emplace_back(tmvc::range{b, b}, std::move(text), std::move(kinds));
    } else {
        std::stable_sort(touched.begin(), touched.end(),
                         [](const entry& x, const entry& y) { return x.range.start < y.range.start; });

        // The erased characters that stood in the document before the turn join
        // the old text, between the old texts of the entries they separated.
        old_text_builder old;
        position cursor = b;
        for (const entry& item : touched) {
            if (cursor < item.range.start)
                old.add_part(text, kinds, index_in(text, b, cursor), index_in(text, b, item.range.start));
            old.add(item.old_text, item.old_kinds);
            cursor = std::max(cursor, item.range.end);
        }
        if (cursor < e)
            old.add_part(text, kinds, std::min(index_in(text, b, cursor), text.size()), text.size());

        const position start = std::min(touched.front().range.start, b);
        const position end = shift_by_erasure(touched.back().range.end, b, e);
        result.emplace_back(tmvc::range{start, end}, old.take_text(), old.take_kinds());
    }
    for (entry& item : after)
        result.push_back(std::move(item));
    entries_ = std::move(result);
}

void edit_list::add_replacement(const tmvc::range& erased, std::wstring text, const tmvc::range& inserted,
                                tmvc::break_kinds kinds)
{
    add_erasure(erased, std::move(text), std::move(kinds));
    add_insertion(inserted);
}

bool edit_list::remove_entry(const tmvc::range& range)
{
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const entry& item) { return item.range == range; });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    return true;
}

void edit_list::clear()
{
    std::vector<entry>().swap(entries_);
}

} // namespace quobit::text
