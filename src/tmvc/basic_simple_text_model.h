#pragma once

// The text of one document as lines of code units, with change signals.
//
// Every line is a block of its own (`basic_line`; lines made by the million
// at once lie side by side in shared slabs, `basic_line_slab`), so inserting
// or removing lines moves one pointer per line, never the characters of
// untouched lines, and an edit inside one line costs the length of that line,
// not of the document. No line ever holds a line break; the model always has
// at least one line.
//
// Positions that lie outside the text are clamped to it (the line to the last
// line, the column to the line's length) and a range whose end lies before its
// start is treated as empty at its start, so no operation can read or write
// outside the lines.
//
// A snapshot of the lines (`snapshot`) lets another thread read the text as
// it was while it goes on changing: taking it copies nothing on this thread,
// and from then on a change copies only the lines it changes, and the part
// of the list of lines it moves that the reader has not copied yet
// (basic_line_snapshot.h).

#include "tmvc/basic_chars.h"
#include "tmvc/basic_line.h"
#include "tmvc/basic_line_slab.h"
#include "tmvc/basic_line_snapshot.h"
#include "tmvc/basic_line_splitter.h"
#include "tmvc/position.h"
#include "tmvc/range.h"
#include "tmvc/shared_line_runs.h"
#include "tmvc/threads_for_units.h"

#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tmvc {

template <class Char>
class basic_simple_text_model {
public:
    using char_type = Char;
    using string_type = std::basic_string<Char>;
    using line_type = basic_line<Char>;
    using line_storage = std::vector<line_type>;
    using snapshot_type = basic_line_snapshot<Char>;
    using signal_type = boost::signals2::signal<void(const range&)>;

    // In every emission the range is normalised and lies inside the text that
    // the listeners see at that moment (for the erase signals: the text before
    // the erase).
    signal_type before_insert;
    signal_type inserted;
    signal_type inserted_late; // after every `inserted` listener: the selection follows here
    signal_type before_erase;
    signal_type erased;
    signal_type erased_late; // after every `erased` listener: the selection follows here
    signal_type before_replace;
    signal_type replaced;

    basic_simple_text_model() { lines_.emplace_back(); }

    // A code unit that an insert turns into a line break or drops: '\n',
    // U+2029, '\r'. No line holds one.
    static bool is_line_break(Char c) { return c == Char('\n') || c == Char(0x2029) || c == Char('\r'); }

    basic_simple_text_model(const basic_simple_text_model&) = delete;
    basic_simple_text_model& operator=(const basic_simple_text_model&) = delete;

    // A snapshot still reading the lines, or still to copy the list of
    // them, keeps them, the list where it is.
    ~basic_simple_text_model()
    {
        if (!shared_.empty() || !copies_.empty())
            keeper_->keep(std::move(lines_));
    }

    // The lines as they are now, to be read on another thread while the text
    // goes on changing. Copies nothing here: no character is copied, then or
    // later but those of the lines a change changes, once each, and the list
    // of the lines is copied by the reader, but for the stretches of it that
    // a change here moves first.
    snapshot_type snapshot()
    {
        if (!keeper_)
            keeper_ = std::make_shared<detail::line_keeper<Char>>();
        auto copy = std::make_shared<detail::line_list_copy<Char>>(lines_.data(), lines_.size());
        snapshot_type taken(copy, keeper_);
        copies_.push_back(std::move(copy));
        shared_.share_all(lines_.size());
        return taken;
    }

    // The lines. Callers read line counts, lengths and characters; every
    // change goes through the operations below.
    const line_storage& lines() const { return lines_; }

    std::size_t line_count() const { return lines_.size(); }
    std::size_t line_length(std::size_t line) const { return lines_.at(line).size(); }
    const line_type& line(std::size_t index) const { return lines_.at(index); }

    // The end of the text: the end of the last line.
    position end_position() const { return {lines_.size() - 1, lines_.back().size()}; }

    // The nearest position inside the text.
    position clamp(const position& p) const
    {
        if (p.line >= lines_.size())
            return end_position();
        return {p.line, std::min(p.column, lines_[p.line].size())};
    }

    // Both ends clamped; a range whose end lies before its start becomes the
    // empty range at its (clamped) start.
    range clamp(const range& r) const
    {
        const position start = clamp(r.start);
        const position end = clamp(r.end);
        return end < start ? range{start, start} : range{start, end};
    }

    bool contains(const position& p) const { return clamp(p) == p; }

    // The code unit at a column of a line. A line or column outside the text
    // throws std::out_of_range.
    Char char_at(std::size_t line, std::size_t column) const { return lines_.at(line).at(column); }

    // The characters of the range, every line break inside it as '\n'.
    string_type text_of_range(const range& r) const { return text_of_range_as<string_type>(r); }

    // The same in a string of another unit type (a wide string of a model of
    // 16-bit units), copied once, unit by unit.
    template <class Text>
    Text text_of_range_as(const range& r) const
    {
        Text result;
        copy_range(clamp(r), result);
        return result;
    }

    // The same as `basic_chars`, for an undo step: a range of many megabytes
    // is copied by threads, each into its part of the result.
    basic_chars<Char> chars_of_range(const range& r) const
    {
        const range_units units = units_of_range(r);
        basic_chars<Char> result;
        result.resize(units.size);
        copy_units(units, result.data());
        return result;
    }

    // How the units of a range lie, as `chars_of_range` gives them: how many
    // there are, and where every `lines_per_mark`-th line of the range starts
    // among them, so that a thread finds the start of its part quickly.
    struct range_units {
        range r; // clamped
        std::size_t size = 0;
        std::vector<std::size_t> marks;
    };

    // Every line's length is read from its own heap block, so a range of
    // millions of lines is counted by threads, each its stretches of lines.
    range_units units_of_range(const range& r) const
    {
        range_units units{clamp(r)};
        const range& c = units.r;
        const std::size_t lines = c.end.line - c.start.line + 1;
        units.marks.resize((lines + lines_per_mark - 1) / lines_per_mark);
        for_parts_on_threads(units.marks.size(), threads_for_lines(lines), [&](std::size_t from, std::size_t to) {
            for (std::size_t mark = from; mark < to; ++mark) {
                const std::size_t first = c.start.line + mark * lines_per_mark;
                const std::size_t last = std::min(first + lines_per_mark, c.end.line + 1);
                std::size_t size = 0;
                for (std::size_t l = first; l < last; ++l) {
                    const std::size_t start = l == c.start.line ? c.start.column : 0;
                    const std::size_t end = l == c.end.line ? c.end.column : lines_[l].size() + 1;
                    size += end - start;
                }
                units.marks[mark] = size;
            }
        });
        // From the units of each stretch to where it starts.
        for (std::size_t& mark : units.marks)
            units.size += std::exchange(mark, units.size);
        return units;
    }

    // Writes the units to `out`, which has room for `units.size`: by threads,
    // each into its part, when they are many megabytes. The text must not
    // have changed since `units` was made.
    void copy_units(const range_units& units, Char* out) const
    {
        for_parts_on_threads(units.size, threads_for_units(units.size), [&](std::size_t from, std::size_t to) {
            copy_part_of_range(units.r, units.marks, from, to, out);
        });
    }

    // True when the range holds exactly `[first, last)`, each line break as
    // '\n': `chars_of_range(r)` compared without being copied.
    bool range_holds(const range& r, const Char* first, const Char* last) const
    {
        const range c = clamp(r);
        for (std::size_t l = c.start.line; l <= c.end.line; ++l) {
            const line_type& line = lines_[l];
            const std::size_t from = l == c.start.line ? c.start.column : 0;
            const std::size_t to = l == c.end.line ? c.end.column : line.size();
            const auto length = static_cast<std::ptrdiff_t>(to - from);
            if (last - first < length || !std::equal(line.begin() + from, line.begin() + to, first))
                return false;
            first += length;
            if (l != c.end.line) {
                if (first == last || *first != Char('\n'))
                    return false;
                ++first;
            }
        }
        return first == last;
    }

    // What an insert of `[first, last)` puts into the text, each line break as
    // '\n' and without carriage returns: the `chars_of_range` of the inserted
    // range, found without reading the lines.
    static basic_chars<Char> chars_as_inserted(const Char* first, const Char* last)
    {
        if (inserted_as_is(first, last))
            return copy_of_chars(first, last);
        basic_chars<Char> result;
        result.reserve(static_cast<std::size_t>(last - first));
        for (; first != last; ++first) {
            if (*first == Char(0x2029))
                result.push_back(Char('\n'));
            else if (*first != Char('\r'))
                result.push_back(*first);
        }
        return result;
    }

    // True when an insert puts `[first, last)` into the text unit for unit:
    // it holds no carriage return and no paragraph separator. A text of many
    // megabytes (a whole document put back by a rejection) is read by
    // threads, a part each.
    static bool inserted_as_is(const Char* first, const Char* last)
    {
        const auto size = static_cast<std::size_t>(last - first);
        std::atomic<bool> as_is = true;
        for_parts_on_threads(size, threads_for_units(size), [first, &as_is](std::size_t from, std::size_t to) {
            if (std::any_of(first + from, first + to, [](Char c) { return c == Char('\r') || c == Char(0x2029); }))
                as_is = false;
        });
        return as_is;
    }

    // The whole text: the lines joined by '\n', no break after the last line.
    string_type text() const { return text_of_range({{0, 0}, end_position()}); }

    // Splits the text into lines, emits `before_insert` and splices the lines
    // in at `at`; returns the range the text now occupies. Emits neither
    // `inserted` nor `inserted_late`: the caller does, right afterwards,
    // unless the range is empty (then nothing changed and nothing was emitted).
    range insert_into_lines(const position& at, const string_type& text)
    {
        return insert_into_lines(at, text.data(), text.data() + text.size());
    }

    range insert_into_lines(const position& at, const Char* first, const Char* last)
    {
        return insert_into_lines(at, first, last, nullptr);
    }

    // `insert_into_lines`; with `chars`, also gives what the text put in, as
    // `chars_as_inserted` does, for an undo step.
    //
    // A text of many megabytes (a large paste, the Undo of a large delete) is
    // split by threads straight into the line list, and its copy for the step
    // is made by others meanwhile (`insert_on_threads`).
    range insert_into_lines(const position& at, const Char* first, const Char* last, basic_chars<Char>* chars)
    {
        const position p = clamp(at);
        if (first == last)
            return {p, p};
        if (std::none_of(first, last, [](Char c) { return is_line_break(c); })) {
            // Typing: the units go straight into the line.
            if (chars)
                *chars = chars_as_inserted(first, last);
            const range result{p, {p.line, p.column + static_cast<std::size_t>(last - first)}};
            before_insert(result);
            writable_line(p.line).insert(p.column, first, last);
            return result;
        }
        const auto size = static_cast<std::size_t>(last - first);
        const std::size_t threads = threads_for_units(size);
        if (threads < 2) {
            if (chars)
                *chars = chars_as_inserted(first, last);
            return insert_lines_into_lines(p, split_lines(first, last));
        }
        return insert_on_threads(p, first, last, threads, chars);
    }

    // Splices `pieces` in at `at` as `insert_into_lines` splices the lines of
    // a text: the first piece continues the line at `at`, each further piece
    // is a line of its own, and the rest of the line at `at` follows the last
    // piece. The pieces hold no line break, and there is at least one. An
    // already split text (a decoded file) is spliced in without being copied.
    range insert_lines_into_lines(const position& at, line_storage&& pieces)
    {
        std::vector<line_storage> parts;
        parts.push_back(std::move(pieces));
        return insert_parts_into_lines(at, std::move(parts));
    }

    // `insert_into_lines`, then `inserted` and `inserted_late`; nothing at all
    // for an empty text (or one made only of carriage returns).
    range insert(const position& at, const string_type& text)
    {
        return insert(at, text.data(), text.data() + text.size());
    }

    range insert(const position& at, const Char* first, const Char* last)
    {
        if (first == last) {
            const position p = clamp(at);
            return {p, p};
        }
        return after_insert(insert_into_lines(at, first, last));
    }

    // `insert`, also giving what the text put in for an undo step: the
    // `chars_of_range` of the range it returns.
    range insert_recorded(const position& at, const Char* first, const Char* last, basic_chars<Char>& chars)
    {
        chars.clear();
        if (first == last) {
            const position p = clamp(at);
            return {p, p};
        }
        return after_insert(insert_into_lines(at, first, last, &chars));
    }

    // `insert_lines_into_lines`, then `inserted` and `inserted_late`; nothing
    // at all when nothing was inserted.
    range insert_lines(const position& at, line_storage&& pieces)
    {
        return after_insert(insert_lines_into_lines(at, std::move(pieces)));
    }

    // Removes the range from the line storage; emits nothing.
    void erase_from_lines(const range& r)
    {
        const range c = clamp(r);
        if (c.empty())
            return;
        line_type& start_line = writable_line(c.start.line);
        if (c.start.line == c.end.line) {
            start_line.erase(c.start.column, c.end.column);
            return;
        }
        copy_for_snapshots_from(c.start.line + 1);
        const line_type& end_line = lines_[c.end.line];
        start_line.truncate(c.start.column);
        start_line.append(end_line.begin() + c.end.column, end_line.end());
        const auto from = lines_.begin() + static_cast<std::ptrdiff_t>(c.start.line + 1);
        const auto to = lines_.begin() + static_cast<std::ptrdiff_t>(c.end.line + 1);
        if (!keep_lines(c.start.line + 1, c.end.line + 1))
            line_type::release_all(std::to_address(from), std::to_address(to));
        lines_.erase(from, to);
    }

    // `before_erase`, `erase_from_lines`, `erased`, `erased_late`; nothing for
    // an empty range.
    void erase(const range& r)
    {
        const range c = clamp(r);
        if (c.empty())
            return;
        before_erase(c);
        erase_from_lines(c);
        erased(c);
        erased_late(c);
    }

    // Replaces code units of one line in place, as many as `[first, last)`
    // holds from `at` on, cut at the line's end: `before_replace`, the
    // change, `replaced`. Returns the replaced range. A text holding a line
    // break (which no line may hold) replaces nothing; nothing changed,
    // nothing is emitted and the range is empty.
    range replace(const position& at, const Char* first, const Char* last)
    {
        const position p = clamp(at);
        const auto count = std::min(static_cast<std::size_t>(last - first), lines_[p.line].size() - p.column);
        const range r{p, {p.line, p.column + count}};
        if (r.empty() || std::any_of(first, first + count, [](Char c) { return is_line_break(c); }))
            return {p, p};
        before_replace(r);
        std::copy(first, first + count, writable_line(p.line).begin() + p.column);
        replaced(r);
        return r;
    }

    range replace(const position& at, const string_type& text)
    {
        return replace(at, text.data(), text.data() + text.size());
    }

    // Erases the whole text as `erase` does; nothing for one empty line.
    void clear() { erase({{0, 0}, end_position()}); }

private:
    range after_insert(const range& r)
    {
        if (!r.empty()) {
            inserted(r);
            inserted_late(r);
        }
        return r;
    }

    // Pre-counts the range's length so that `out` is allocated once; `r` is
    // clamped and normalised.
    template <class Out>
    void copy_range(const range& r, Out& out) const
    {
        out.reserve(units_of_range(r).size);
        for (std::size_t l = r.start.line; l <= r.end.line; ++l) {
            const line_type& line = lines_[l];
            const std::size_t from = l == r.start.line ? r.start.column : 0;
            const std::size_t to = l == r.end.line ? r.end.column : line.size();
            out.insert(out.end(), line.begin() + from, line.begin() + to);
            if (l != r.end.line)
                out.push_back(Char('\n'));
        }
    }

    // `insert_lines_into_lines` of the pieces of all `parts`, one after the
    // other, as they stand: the lines of a large text, split by threads, go
    // into the line list without being joined into one list first.
    range insert_parts_into_lines(const position& at, std::vector<line_storage>&& parts)
    {
        const position p = clamp(at);
        std::erase_if(parts, [](const line_storage& part) { return part.empty(); });
        if (parts.empty())
            return {p, p};
        std::size_t count = 0;
        for (const auto& part : parts)
            count += part.size();
        const std::size_t k = count - 1;
        const range result{p, {p.line + k, parts.back().back().size() + (k == 0 ? p.column : 0)}};
        if (result.empty())
            return result; // nothing but carriage returns
        before_insert(result);

        line_type& first_piece = parts.front().front();
        if (k == 0) {
            writable_line(p.line).insert(p.column, first_piece.begin(), first_piece.end());
            return result;
        }
        if (lines_.size() == 1 && lines_.front().empty() && parts.size() == 1) {
            // Into an empty text: the pieces become the lines.
            copy_for_snapshots_from(0);
            keep_lines(0, 1);
            lines_ = std::move(parts.front());
            return result;
        }
        const std::size_t old_size = lines_.size();
        copy_for_snapshots_from(p.line + 1);
        reserve_for(k);
        const line_type tail = continue_line(p, first_piece);
        // The lines after the one at `at` move down once, and the other
        // pieces become the new lines in between.
        lines_.resize(old_size + k);
        std::move_backward(lines_.begin() + static_cast<std::ptrdiff_t>(p.line + 1),
                           lines_.begin() + static_cast<std::ptrdiff_t>(old_size), lines_.end());
        open_marks(p.line, k);
        auto out = lines_.begin() + static_cast<std::ptrdiff_t>(p.line + 1);
        out = std::move(parts.front().begin() + 1, parts.front().end(), out);
        for (auto part = parts.begin() + 1; part != parts.end(); ++part)
            out = std::move(part->begin(), part->end(), out);
        lines_[p.line + k].append(tail.begin(), tail.end());
        return result;
    }

    // The threaded `insert_into_lines` of a text of many megabytes that holds
    // at least one unit that may break a line.
    //
    // The line list grows by a pointer a line, and the lines take the text
    // again: a paste of millions of short lines takes that much new memory,
    // which costs most where it is first written. So threads write it, each
    // into its own part: the room in the line list, then the lines of their
    // parts of the text, side by side in slabs of their own, each line
    // straight into its place in the list (no list of its own to be moved in
    // afterwards). This thread only waits.
    range insert_on_threads(const position& p, const Char* first, const Char* last, std::size_t threads,
                            basic_chars<Char>* chars)
    {
        // Nothing below changes a line's units before the text has been read
        // whole, so the threads may read it even where it is the model's own.
        std::future<basic_chars<Char>> copied;
        if (chars)
            copied = std::async(std::launch::async, [first, last] { return chars_as_inserted(first, last); });
        const std::vector<const Char*> ends = detail::ends_of_parts(first, last, threads);
        const auto start_of = [&](std::size_t part) { return part == 0 ? first : ends[part - 1]; };
        std::vector<std::size_t> breaks(ends.size());
        for_parts_on_threads(ends.size(), ends.size(), [&](std::size_t part, std::size_t) {
            breaks[part] = static_cast<std::size_t>(
                std::count_if(start_of(part), ends[part], basic_line_splitter<Char>::is_break));
        });
        std::size_t k = 0;
        for (std::size_t& b : breaks)
            k += std::exchange(b, k); // from here on: the breaks before the part
        if (k == 0) {
            // Carriage returns, but no break: one piece, put into its line.
            if (chars)
                *chars = copied.get();
            return insert_lines_into_lines(p, split_lines(first, last));
        }
        const auto last_break = std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(first),
                                             basic_line_splitter<Char>::is_break)
                                    .base();
        const auto last_piece =
            static_cast<std::size_t>(std::count_if(last_break, last, [](Char c) { return c != Char('\r'); }));
        const range result{p, {p.line + k, last_piece}};
        before_insert(result);

        open_lines_after(p.line, k, threads);
        // The pieces of the text: the first continues the line at `p`, the
        // others take the lines after it, just opened.
        line_type first_piece;
        for_parts_on_threads(ends.size(), ends.size(), [&](std::size_t part, std::size_t) {
            const bool last_part = part + 1 == ends.size();
            std::size_t piece = breaks[part];
            std::vector<Char> scratch;
            basic_line_slab<Char> slab;
            for (const Char* from = start_of(part);;) {
                const Char* to = from;
                std::size_t returns = 0;
                for (; to != ends[part] && !basic_line_splitter<Char>::is_break(*to); ++to)
                    returns += *to == Char('\r');
                if (to == ends[part] && !last_part)
                    break; // the part ended with a break
                line_type line;
                if (returns == 0) {
                    line = slab.make(from, to);
                } else {
                    scratch.clear();
                    std::copy_if(from, to, std::back_inserter(scratch), [](Char c) { return c != Char('\r'); });
                    line = slab.make(scratch.data(), scratch.data() + scratch.size());
                }
                (piece == 0 ? first_piece : lines_[p.line + piece]) = std::move(line);
                if (to == ends[part])
                    break;
                ++piece;
                from = to + 1;
            }
        });
        if (chars)
            *chars = copied.get();
        const line_type tail = continue_line(p, first_piece);
        lines_[p.line + k].append(tail.begin(), tail.end());
        return result;
    }

    // Cuts the line at `at` and continues it with `piece` (which is left
    // empty); returns what followed the cut, which ends the last new line.
    line_type continue_line(const position& at, line_type& piece)
    {
        line_type& line = writable_line(at.line);
        line_type tail(line.begin() + at.column, line.end());
        line.truncate(at.column);
        if (line.empty())
            line = std::move(piece);
        else
            line.append(piece.begin(), piece.end());
        return tail;
    }

    // Opens `count` empty lines after line `at`, which move nothing but the
    // lines' pointers. New room in the line list is first written by threads,
    // each its part; the room beyond the list's end is its own memory, not
    // yet lines, written as bytes (`resize` then makes the lines there).
    void open_lines_after(std::size_t at, std::size_t count, std::size_t threads)
    {
        const std::size_t old_size = lines_.size();
        const std::size_t new_size = old_size + count;
        open_marks(at, count);
        const auto write_room = [threads](line_storage& list, std::size_t from, std::size_t to) {
            auto* room = reinterpret_cast<std::byte*>(list.data());
            for_parts_on_threads((to - from) * sizeof(line_type), threads, [&](std::size_t a, std::size_t b) {
                std::memset(room + from * sizeof(line_type) + a, 0, b - a);
            });
        };
        if (lines_.capacity() >= new_size) {
            copy_for_snapshots_from(at + 1);
            write_room(lines_, old_size, new_size);
            lines_.resize(new_size);
            std::move_backward(lines_.begin() + static_cast<std::ptrdiff_t>(at + 1),
                               lines_.begin() + static_cast<std::ptrdiff_t>(old_size), lines_.end());
            return;
        }
        copy_for_snapshots_from(0);
        line_storage grown;
        grown.reserve(std::max(new_size, lines_.capacity() * 2));
        write_room(grown, 0, new_size);
        grown.resize(new_size);
        for_parts_on_threads(old_size, threads, [&](std::size_t from, std::size_t to) {
            for (std::size_t l = from; l < to; ++l)
                grown[l <= at ? l : l + count] = std::move(lines_[l]);
        });
        lines_.swap(grown);
    }

    void reserve_for(std::size_t count)
    {
        if (lines_.capacity() < lines_.size() + count) {
            copy_for_snapshots_from(0);
            lines_.reserve(std::max(lines_.size() + count, lines_.capacity() * 2));
        }
    }

    // Lines `[from, end)` of the list are about to change or move: the
    // snapshots that have not yet copied them from the list copy them now,
    // here. A snapshot that has copied all of its list, or is gone, is
    // forgotten.
    void copy_for_snapshots_from(std::size_t from)
    {
        for_live_copies([from](auto& copy) { copy.copy_from(from); });
    }

    // The same for line `l` alone.
    void copy_line_for_snapshots(std::size_t l)
    {
        for_live_copies([l](auto& copy) { copy.copy_line(l); });
    }

    // `f` on each snapshot's copy still wanted, then the finished ones forgotten.
    template <class F>
    void for_live_copies(F f)
    {
        if (copies_.empty())
            return;
        for (const auto& copy : copies_)
            if (!copy->abandoned())
                f(*copy);
        forget_copied();
    }

    void forget_copied()
    {
        std::erase_if(copies_, [](const auto& copy) { return copy->abandoned() || copy->complete(); });
    }

    // Line `l`, to be changed in place. A block that a snapshot reads is
    // given to the snapshots first, and the line goes on in a copy of it.
    line_type& writable_line(std::size_t l)
    {
        if (!shared_.contains(l))
            return lines_[l];
        if (keeper_->in_use()) {
            line_type copy = lines_[l].clone();
            copy_line_for_snapshots(l);
            if (keeper_->keep(&lines_[l], &lines_[l] + 1)) {
                lines_[l] = std::move(copy);
                shared_.remove(l);
                return lines_[l];
            }
        }
        stop_sharing();
        return lines_[l];
    }

    // Lines `[from, to)` are about to leave the list: gives them to the
    // snapshots while one may read any of them. False when none may: they
    // are the caller's to free.
    bool keep_lines(std::size_t from, std::size_t to)
    {
        if (shared_.empty())
            return false;
        if (!keeper_->keep(lines_.data() + from, lines_.data() + to)) {
            stop_sharing();
            return false;
        }
        shared_.close(from, to);
        return true;
    }

    // `count` new lines after line `at`: none is a snapshot's.
    void open_marks(std::size_t at, std::size_t count) { shared_.open(at + 1, count); }

    // No snapshot reads any of the lines now, nor copies their list.
    void stop_sharing()
    {
        shared_.clear();
        copies_.clear();
    }

    static constexpr std::size_t lines_per_mark = 4096;

    // Units `[from, to)` of the range `c` (as `chars_of_range` gives it) into
    // `out + from`; `marks` as `chars_of_range` makes them.
    void copy_part_of_range(const range& c, const std::vector<std::size_t>& marks, std::size_t from, std::size_t to,
                            Char* out) const
    {
        const auto mark =
            static_cast<std::size_t>(std::upper_bound(marks.begin(), marks.end(), from) - marks.begin()) - 1;
        std::size_t l = c.start.line + mark * lines_per_mark;
        std::size_t skip = from - marks[mark]; // units of the range before the part, from line `l` on
        std::size_t left = to - from;
        out += from;
        for (; left > 0; ++l) {
            const line_type& line = lines_[l];
            const std::size_t first = (l == c.start.line ? c.start.column : 0) + skip;
            const std::size_t last = l == c.end.line ? c.end.column : line.size();
            if (first < last) {
                const std::size_t n = std::min(last - first, left);
                out = std::copy(line.begin() + first, line.begin() + first + n, out);
                left -= n;
                skip = 0;
            } else {
                skip = first - last;
            }
            if (left == 0 || l == c.end.line)
                break;
            if (skip == 0) {
                *out++ = Char('\n');
                --left;
            } else {
                --skip;
            }
        }
    }

    line_storage lines_;
    // Shared with the snapshots taken of the lines while any is alive.
    std::shared_ptr<detail::line_keeper<Char>> keeper_;
    // The lines whose blocks a snapshot may read; empty while none is.
    detail::shared_line_runs shared_;
    // The snapshots still to copy the list of lines, from `lines_` as it was
    // when each was taken: a stretch of the list changes or moves only once
    // each of them has copied it.
    std::vector<std::shared_ptr<detail::line_list_copy<Char>>> copies_;
};

using simple_text_model = basic_simple_text_model<wchar_t>;

// The characters of a range of a model, line breaks as '\n'.
template <class Char>
std::basic_string<Char> text_of_range(const basic_simple_text_model<Char>& model, const range& r)
{
    return model.text_of_range(r);
}

} // namespace tmvc
