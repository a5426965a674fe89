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
// Nor does taking one copy the model's list of lines, a pointer a line: a
// text of millions of lines would hold the window for that at every save.
// The snapshot's own list is filled later, a stretch of lines at a time
// (`detail::line_list_copy`): by the reader, on its thread, before it reads,
// and by the model for the stretches it is about to change or move before
// the reader got to them. So taking a snapshot and the first change after it
// cost what the change touches, not the length of the text.
//
// A snapshot is read from one thread at a time, and may outlive its model.

#include "tmvc/basic_line.h"
#include "tmvc/threads_for_units.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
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
        std::vector<line_storage> gone_lists;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--snapshots_ == 0) {
                gone.swap(kept_);
                gone_lists.swap(kept_lists_);
            }
        }
        basic_line<Char>::release_all(gone.data(), gone.data() + gone.size());
        for (line_storage& lines : gone_lists)
            basic_line<Char>::release_all(lines.data(), lines.data() + lines.size());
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

    // The same for a whole line list (the model going away). The list is
    // kept as it is, where it is: a snapshot may still copy from it.
    bool keep(line_storage&& lines)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (snapshots_ == 0)
            return false;
        kept_lists_.push_back(std::move(lines));
        return true;
    }

private:
    std::mutex mutex_;
    std::size_t snapshots_ = 0;
    line_storage kept_;
    // Whole lists of a model gone while a snapshot still copied from them.
    std::vector<line_storage> kept_lists_;
};

// The list of a snapshot's lines, filled from the model's list after the
// snapshot was taken, a stretch of lines at a time, by whichever side needs
// a stretch first: the reader before it reads, the model before it changes
// any line of the stretch or moves it. Neither waits for more than the one
// stretch the other may be copying at that moment.
template <class Char>
class line_list_copy {
public:
    using line_type = basic_line<Char>;
    static constexpr std::size_t lines_per_stretch = 8192;

    // `source` is the model's list, unchanged until each of its stretches
    // has been copied. The room is taken, not written: the pages are
    // touched by whoever copies into them.
    line_list_copy(const line_type* source, std::size_t size)
        : source_(source), size_(size), stretches_((size + lines_per_stretch - 1) / lines_per_stretch),
          states_(new std::atomic<unsigned char>[stretches_]), room_(std::allocator<line_type>().allocate(size))
    {
        for (std::size_t i = 0; i < stretches_; ++i)
            states_[i].store(to_copy, std::memory_order_relaxed);
    }
    line_list_copy(const line_list_copy&) = delete;
    line_list_copy& operator=(const line_list_copy&) = delete;

    // The copied lines read the blocks without owning them.
    ~line_list_copy()
    {
        for (std::size_t i = 0; i < stretches_; ++i) {
            if (states_[i].load(std::memory_order_acquire) != copied)
                continue;
            const std::size_t last = std::min(size_, (i + 1) * lines_per_stretch);
            for (std::size_t l = i * lines_per_stretch; l < last; ++l) {
                room_[l].block_ = nullptr;
                room_[l].~line_type();
            }
        }
        std::allocator<line_type>().deallocate(room_, size_);
    }

    std::size_t size() const { return size_; }

    // Copies what is still to be copied of lines `[first, size())`; returns
    // when all of them are.
    void copy_from(std::size_t first)
    {
        if (done_.load(std::memory_order_acquire) == stretches_)
            return;
        for (std::size_t i = first / lines_per_stretch; i < stretches_; ++i)
            copy_stretch(i);
    }

    // Copies one line's stretch.
    void copy_line(std::size_t line)
    {
        if (line < size_)
            copy_stretch(line / lines_per_stretch);
    }

    bool complete() const { return done_.load(std::memory_order_acquire) == stretches_; }

    // The whole list: copies the rest first, by threads when it is long.
    std::span<const line_type> lines()
    {
        if (!complete())
            for_parts_on_threads(stretches_, threads_for_lines(size_), [this](std::size_t from, std::size_t to) {
                for (std::size_t i = from; i < to; ++i)
                    copy_stretch(i);
            });
        return {room_, size_};
    }

    // The reader is gone: the model need copy nothing more.
    void abandon() { abandoned_.store(true, std::memory_order_release); }
    bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }

private:
    enum : unsigned char { to_copy, copying, copied };

    void copy_stretch(std::size_t i)
    {
        std::atomic<unsigned char>& state = states_[i];
        unsigned char seen = to_copy;
        if (state.compare_exchange_strong(seen, copying, std::memory_order_acq_rel)) {
            const std::size_t last = std::min(size_, (i + 1) * lines_per_stretch);
            for (std::size_t l = i * lines_per_stretch; l < last; ++l)
                ::new (static_cast<void*>(room_ + l)) line_type(source_[l].block_);
            state.store(copied, std::memory_order_release);
            state.notify_all();
            done_.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
        // The other side copies it now: a stretch's time at most.
        while (seen != copied) {
            state.wait(seen, std::memory_order_acquire);
            seen = state.load(std::memory_order_acquire);
        }
    }

    const line_type* const source_;
    const std::size_t size_;
    const std::size_t stretches_;
    const std::unique_ptr<std::atomic<unsigned char>[]> states_;
    line_type* const room_;
    std::atomic<std::size_t> done_ = 0;
    std::atomic<bool> abandoned_ = false;
};

} // namespace detail

template <class Char>
class basic_line_snapshot {
public:
    using line_type = basic_line<Char>;

    basic_line_snapshot(basic_line_snapshot&& other) noexcept
        : copy_(std::move(other.copy_)), keeper_(std::move(other.keeper_))
    {}
    basic_line_snapshot& operator=(basic_line_snapshot&& other) noexcept
    {
        if (this != &other) {
            let_go();
            copy_ = std::move(other.copy_);
            keeper_ = std::move(other.keeper_);
        }
        return *this;
    }
    basic_line_snapshot(const basic_line_snapshot&) = delete;
    basic_line_snapshot& operator=(const basic_line_snapshot&) = delete;
    ~basic_line_snapshot() { let_go(); }

    // The lines, as the model's `lines()` gave them when the snapshot was
    // taken. Read them only; they are not this snapshot's to change. The
    // first call copies the model's list of them where it has not been
    // copied yet: call it on the reading thread.
    std::span<const line_type> lines() const { return copy_->lines(); }
    std::size_t size() const { return copy_->size(); }

private:
    friend class basic_simple_text_model<Char>;

    // Reads the blocks of the lines of `copy`, counted by `keeper` from here on.
    basic_line_snapshot(std::shared_ptr<detail::line_list_copy<Char>> copy,
                        std::shared_ptr<detail::line_keeper<Char>> keeper)
        : copy_(std::move(copy))
    {
        keeper->snapshot_taken();
        keeper_ = std::move(keeper);
    }

    void let_go() noexcept
    {
        // The blocks are the model's or the keeper's: none is freed here.
        if (copy_)
            std::exchange(copy_, nullptr)->abandon();
        if (keeper_)
            std::exchange(keeper_, nullptr)->snapshot_gone();
    }

    std::shared_ptr<detail::line_list_copy<Char>> copy_;
    std::shared_ptr<detail::line_keeper<Char>> keeper_;
};

} // namespace tmvc
