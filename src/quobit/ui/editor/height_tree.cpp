#include "quobit/ui/editor/height_tree.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quobit::ui {

namespace {

std::size_t lowbit(std::size_t i)
{
    return i & (~i + 1);
}

} // namespace

void height_tree::assign(std::vector<double> heights)
{
    tree_ = std::move(heights);
    // Each node passes its sum on to its parent: a linear build.
    const std::size_t n = tree_.size();
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t parent = i + lowbit(i);
        if (parent <= n)
            tree_[parent - 1] += tree_[i - 1];
    }
}

std::vector<double> height_tree::take()
{
    // The build undone, from the top down.
    const std::size_t n = tree_.size();
    for (std::size_t i = n; i >= 1; --i) {
        const std::size_t parent = i + lowbit(i);
        if (parent <= n)
            tree_[parent - 1] -= tree_[i - 1];
    }
    return std::exchange(tree_, {});
}

double height_tree::at(std::size_t index) const
{
    return prefix(index + 1) - prefix(index);
}

void height_tree::set(std::size_t index, double height)
{
    add(index, height - at(index));
}

void height_tree::add(std::size_t index, double delta)
{
    for (std::size_t i = index + 1; i <= tree_.size(); i += lowbit(i))
        tree_[i - 1] += delta;
}

double height_tree::prefix(std::size_t index) const
{
    double sum = 0;
    for (std::size_t i = std::min(index, tree_.size()); i > 0; i -= lowbit(i))
        sum += tree_[i - 1];
    return sum;
}

std::size_t height_tree::find(double place) const
{
    const std::size_t n = tree_.size();
    if (n == 0)
        return 0;
    // The longest run of lines from the start whose heights sum to no more
    // than `place`: the line after it holds the place.
    std::size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    std::size_t count = 0;
    double left = place;
    for (; step > 0; step /= 2) {
        const std::size_t next = count + step;
        if (next <= n && tree_[next - 1] <= left) {
            count = next;
            left -= tree_[next - 1];
        }
    }
    return std::min(count, n - 1);
}

void height_tree::splice(std::size_t first, std::size_t removed, const std::vector<double>& heights)
{
    std::vector<double> all = take();
    first = std::min(first, all.size());
    removed = std::min(removed, all.size() - first);
    const auto at = all.begin() + std::ptrdiff_t(first);
    const auto end = all.erase(at, at + std::ptrdiff_t(removed));
    all.insert(end, heights.begin(), heights.end());
    assign(std::move(all));
}

} // namespace quobit::ui
