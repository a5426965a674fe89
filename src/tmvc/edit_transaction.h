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
        basic_chars<char_type> chars = model_.chars_of_range(c);
        break_kinds kinds = history_.kinds_of(c);
        {
            typename history_type::tracked_edit tracked(history_);
            model_.erase(c);
        }
        auto step = std::make_unique<erase_modification<char_type>>(c, std::move(chars));
        step->kinds = std::move(kinds);
        group_->modifications.push_back(std::move(step));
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
        if (!r.empty()) {
            auto step = std::make_unique<insert_modification<char_type>>(r, model_.chars_of_range(r));
            step->kinds = history_.kinds_of(r);
            group_->modifications.push_back(std::move(step));
        }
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
    Model& model_;
    history_type& history_;
    std::unique_ptr<modification_group<char_type>> group_;
};

template <class Model, class History>
edit_transaction(Model&, History&) -> edit_transaction<Model>;

} // namespace tmvc
