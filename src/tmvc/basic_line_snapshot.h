#pragma once

// The lines of a text as they were when the snapshot was taken, for a reader
// on another thread (a save that encodes and writes them) while the text
// goes on changing.
//
// Taking one copies no characters: the snapshot reads the very line blocks
// of the text (`basic_simple_text_model::snapshot`). From then on the model
// changes none of those blocks in place and frees none: the first change of
// such a line gives the old block to the snapshots and goes on with a copy of
// it, so a change costs the length of the lines it changes, however long the
// text, and nobody waits for the reader. A line that the text drops is given
// to the snapshots too. What was given to them is freed with the last
// snapshot, on whichever thread it goes.
//
// A snapshot is read from one thread at a time, and may outlive its model.

#include "tmvc/basic_line.h"
#include "tmvc/threads_for_units.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tmvc {

template <class Char>
class basic_simple_text_model;

namespace detail {

// What the snapshots of one model share with it: how many are alive, and the
// blocks the model gave them since.
template <class Char>
class line_keeper {
public:
    using line_storage = std::vector<basic_line<Char>>;

    void snapshot_taken()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++snapshots_;
    }

    // The last snapshot frees what was kept for the snapshots, here.
    void snapshot_gone() noexcept
    {
        line_storage gone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--snapshots_ == 0)
                gone.swap(kept_);
        }
        basic_line<Char>::release_all(gone.data(), gone.data() + gone.size());
    }

    // Whether a snapshot is alive.
    bool in_use()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return snapshots_ != 0;
    }

    // Takes lines `[first, last)` from the model while a snapshot may read
    // them; false when none is alive any more (the lines are left as they
    // are, and the model may change them in place from now on).
    bool keep(basic_line<Char>* first, basic_line<Char>* last)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (snapshots_ == 0)
            return false;
        kept_.insert(kept_.end(), std::make_move_iterator(first), std::make_move_iterator(last));
        return true;
    }

    // The same for a whole line list (the model going away).
    bool keep(line_storage&& lines)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (snapshots_ == 0)
            return false;
        if (kept_.empty())
            kept_.swap(lines);
        else
            kept_.insert(kept_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
        return true;
    }

private:
    std::mutex mutex_;
    std::size_t snapshots_ = 0;
    line_storage kept_;
};

} // namespace detail

template <class Char>
class basic_line_snapshot {
public:
    using line_type = basic_line<Char>;
    using line_storage = std::vector<line_type>;

    basic_line_snapshot(basic_line_snapshot&& other) noexcept
        : lines_(std::move(other.lines_)), keeper_(std::move(other.keeper_))
    {}
    basic_line_snapshot& operator=(basic_line_snapshot&& other) noexcept
    {
        if (this != &other) {
            let_go();
            lines_ = std::move(other.lines_);
            keeper_ = std::move(other.keeper_);
        }
        return *this;
    }
    basic_line_snapshot(const basic_line_snapshot&) = delete;
    basic_line_snapshot& operator=(const basic_line_snapshot&) = delete;
    ~basic_line_snapshot() { let_go(); }

    // The lines, as the model's `lines()` gave them when the snapshot was
    // taken. Read them only; they are not this snapshot's to change.
    const line_storage& lines() const { return lines_; }
    std::size_t size() const { return lines_.size(); }

private:
    friend class basic_simple_text_model<Char>;

    // Reads the blocks of `lines`, counted by `keeper` from here on.
    //
    // A text of millions of lines takes a pointer a line of new memory, which
    // costs most where it is first written: threads write the room first,
    // each its part, as the model opens room for many lines, and then copy
    // the pointers into it.
    basic_line_snapshot(const line_storage& lines, std::shared_ptr<detail::line_keeper<Char>> keeper)
    {
        const std::size_t n = lines.size();
        const std::size_t threads = threads_for_lines(n);
        lines_.reserve(n);
        if (threads > 1) {
            auto* room = reinterpret_cast<std::byte*>(lines_.data());
            for_parts_on_threads(n * sizeof(line_type), threads,
                                 [room](std::size_t from, std::size_t to) { std::memset(room + from, 0, to - from); });
        }
        lines_.resize(n);
        keeper->snapshot_taken();
        keeper_ = std::move(keeper);
        try {
            for_parts_on_threads(n, threads, [&](std::size_t from, std::size_t to) {
                for (std::size_t i = from; i < to; ++i)
                    lines_[i].block_ = lines[i].block_;
            });
        } catch (...) {
            // No thread to be had: the lines are not this snapshot's to free.
            let_go();
            throw;
        }
    }

    void let_go() noexcept
    {
        // The blocks are the model's or the keeper's: none is freed here.
        for (line_type& line : lines_)
            line.block_ = nullptr;
        lines_.clear();
        if (keeper_)
            std::exchange(keeper_, nullptr)->snapshot_gone();
    }

    line_storage lines_;
    std::shared_ptr<detail::line_keeper<Char>> keeper_;
};

} // namespace tmvc
