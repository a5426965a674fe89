#pragma once

#include "quobit/text/text_document.h"
#include "quobit/ui/editor/height_tree.h"
#include "tmvc/position.h"

#include <boost/signals2/connection.hpp>

#include <cstddef>

namespace quobit::ui {

// Where each line of a text model starts in the whole text, counted in code
// units with a line break as one: the offsets that an input method and
// assistive technology exchange with the editor, whose document holds only
// the lines near the view.
//
// The lengths of the lines (each with its break) are kept in a tree, built
// at the first question and then kept in step with every change of the
// model, so that a question about a place in a text of millions of lines
// costs its logarithm.
class line_offsets {
public:
    using model_type = quobit::text::text_document::model_type;

    // `model` outlives this.
    explicit line_offsets(model_type& model);

    line_offsets(const line_offsets&) = delete;
    line_offsets& operator=(const line_offsets&) = delete;

    // The code units of the whole text.
    std::size_t size() const;
    // The offset of `p`, clamped to the text.
    std::size_t offset_of(const tmvc::position& p) const;
    // The position at `offset`, clamped to the text.
    tmvc::position position_of(std::size_t offset) const;

private:
    const height_tree& lengths() const;
    void on_inserted(const tmvc::range& r);
    void on_erased(const tmvc::range& r);

    const model_type& model_;
    mutable height_tree lengths_;
    mutable bool built_ = false;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
};

} // namespace quobit::ui
