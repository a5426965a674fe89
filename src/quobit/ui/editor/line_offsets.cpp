/*
 * Converts between positions and offsets by summing line lengths. The first question fills the
 * tree through `lengths()`, and from then on the two handlers splice the lines each change
 * touches. Until then they do nothing, since the later build reads the model as it stands.
 */
#include "quobit/ui/editor/line_offsets.h"

#include "tmvc/range.h"

#include <algorithm>

namespace quobit::ui {

using tmvc::position;
using tmvc::range;

line_offsets::line_offsets(model_type& model) : model_(model)
{
    inserted_connection_ = model.inserted.connect([this](const range& r) { on_inserted(r); });
    erased_connection_ = model.erased.connect([this](const range& r) { on_erased(r); });
}

const height_tree& line_offsets::lengths() const
{
    if (!built_) {
        const auto& lines = model_.lines();
        auto line = lines.begin();
        lengths_.assign(lines.size(), [&] { return double((line++)->size() + 1); });
        built_ = true;
    }
    return lengths_;
}

void line_offsets::on_inserted(const range& r)
{
    if (!built_)
        return;
    std::size_t line = r.start.line;
    lengths_.splice(r.start.line, 1, r.end.line - r.start.line + 1,
                    [&] { return double(model_.line_length(line++) + 1); });
}

void line_offsets::on_erased(const range& r)
{
    if (!built_)
        return;
    lengths_.splice(r.start.line, r.end.line - r.start.line + 1, 1,
                    [&] { return double(model_.line_length(r.start.line) + 1); });
}

std::size_t line_offsets::size() const
{
    // The last line has no break: "ab" and "cd" sum to 6, but the size is 5.
    return std::size_t(lengths().total()) - 1;
}

std::size_t line_offsets::offset_of(const position& p) const
{
    const position at = model_.clamp(p);
    return std::size_t(lengths().prefix(at.line)) + at.column;
}

position line_offsets::position_of(std::size_t offset) const
{
    const double wanted = double(std::min(offset, size()));
    const std::size_t line = lengths().find(wanted);
    const auto column = std::size_t(wanted - lengths().prefix(line));
    return model_.clamp(position{line, column});
}

} // namespace quobit::ui
