#pragma once

#include <cstddef>
#include <vector>

namespace quobit::ui {

// The heights of a text's lines, one entry per line, kept as a Fenwick tree
// (binary indexed tree): the sum of the heights above a line (its place), a
// new height of one line and the line at a given place each take O(log n),
// so a text of millions of lines is placed without a walk over it.
//
// Heights are whole pixels held as doubles: sums stay exact far past any
// place a text reaches. A change of the number of lines rebuilds the tree in
// O(n) (`splice`), with no second copy of the heights.
class height_tree {
public:
    height_tree() = default;

    // The heights of `heights`, in that order.
    void assign(std::vector<double> heights);
    // The heights in order (the tree is left empty).
    std::vector<double> take();

    std::size_t size() const { return tree_.size(); }
    bool empty() const { return tree_.empty(); }

    // The height of line `index`.
    double at(std::size_t index) const;
    void set(std::size_t index, double height);
    // The sum of the heights of the lines before `index` (0 for the first,
    // the total for `size()`).
    double prefix(std::size_t index) const;
    double total() const { return prefix(tree_.size()); }
    // The line at `place`: the last whose prefix is not past it; 0 above the
    // first line, the last line under the last. Heights must be positive.
    std::size_t find(double place) const;

    // Lines `first` to `first + removed` give way to `heights`.
    void splice(std::size_t first, std::size_t removed, const std::vector<double>& heights);

private:
    void add(std::size_t index, double delta);

    // tree_[i - 1] holds the sum of the heights of lines (i - lowbit(i), i].
    std::vector<double> tree_;
};

} // namespace quobit::ui
