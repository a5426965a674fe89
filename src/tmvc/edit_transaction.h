#pragma once

// Gathers the edits of one command into one undo step: every erase and insert
// made through it goes into a modification group, which its destruction
// pushes onto the history (an empty group is dropped). It records whatever
// the controller's `recording` flag says.

#include "tmvc/basic_chars.h"
#include "tmvc/erase_modification.h"
#include "tmvc/insert_modification.h"
#include "tmvc/modification_group.h"
#include "tmvc/undo_history.h"

#include <memory>
#include <string>

namespace tmvc {

template <class Model>
class edit_transaction {
public:
    using char_type = typename Model::char_type;
    using history_type = basic_undo_history<char_type>;

    edit_transaction(Model& model, history_type& history)
        : model_(model), history_(history), group_(std::make_unique<modification_group<char_type>>())
    {}

    edit_transaction(const edit_transaction&) = delete;
    edit_transaction& operator=(const edit_transaction&) = delete;

    // Commits: the gathered edits become one undo step. Also runs while an
    // exception passes, so what was done is still undoable.
    ~edit_transaction()
    {
        if (!group_->modifications.empty())
            history_.push_modification(std::move(group_));
    }

    // Erases through the model with its signals; nothing for an empty range.
    void erase(const range& r)
    {
        const range c = model_.clamp(r);
        if (c.empty())
            return;
        erase_known(c, model_.chars_of_range(c));
    }

    // The same for a range whose text the caller holds already, as
    // `chars_of_range` gives it: the undo step takes `held` over instead of
    // copying the range out of the model, which for a text of many megabytes
    // costs more than the erase. A `held` that is not the range's text is
    // not trusted: the step copies the range then.
    void erase(const range& r, basic_chars<char_type>&& held)
    {
        const range c = model_.clamp(r);
        if (c.empty())
            return;
        if (!model_.range_holds(c, held.data(), held.data() + held.size()))
            held = model_.chars_of_range(c);
        erase_known(c, std::move(held));
    }

    // Inserts through the model with its signals and returns the range the
    // text now occupies; nothing for an empty text.
    range insert(const position& at, const char_type* first, const char_type* last)
    {
        range r;
        {
            typename history_type::tracked_edit tracked(history_);
            r = model_.insert(at, first, last);
        }
        if (!r.empty())
            record_insert(r, model_.chars_of_range(r));
        return r;
    }

    // The same for a text that the undo step takes over: one that the model
    // puts in unit for unit (no carriage return, no paragraph separator) is
    // recorded as it is, without being copied out of the model again.
    range insert(const position& at, basic_chars<char_type>&& text)
    {
        const char_type* first = text.data();
        const char_type* last = first + text.size();
        const bool as_is = Model::inserted_as_is(first, last);
        range r;
        {
            typename history_type::tracked_edit tracked(history_);
            r = model_.insert(at, first, last);
        }
        if (!r.empty())
            record_insert(r, as_is ? std::move(text) : model_.chars_of_range(r));
        return r;
    }

    range insert(const position& at, const std::basic_string<char_type>& text)
    {
        return insert(at, text.data(), text.data() + text.size());
    }

    Model& model() const { return model_; }
    history_type& history() const { return history_; }
    const modification_group<char_type>& group() const { return *group_; }

private:
    // Erases the clamped, non-empty range `c`, whose text is `chars`.
    void erase_known(const range& c, basic_chars<char_type>&& chars)
    {
        break_kinds kinds = history_.kinds_of(c);
        {
            typename history_type::tracked_edit tracked(history_);
            model_.erase(c);
        }
        auto step = std::make_unique<erase_modification<char_type>>(c, std::move(chars));
        step->kinds = std::move(kinds);
        group_->modifications.push_back(std::move(step));
    }

    void record_insert(const range& r, basic_chars<char_type>&& chars)
    {
        auto step = std::make_unique<insert_modification<char_type>>(r, std::move(chars));
        step->kinds = history_.kinds_of(r);
        group_->modifications.push_back(std::move(step));
    }

    Model& model_;
    history_type& history_;
    std::unique_ptr<modification_group<char_type>> group_;
};

template <class Model, class History>
edit_transaction(Model&, History&) -> edit_transaction<Model>;

} // namespace tmvc
