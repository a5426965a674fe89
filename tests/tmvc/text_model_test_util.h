#pragma once

// Small helpers shared by the tmvc tests: building a model from lines and
// reading its lines back.

#include "tmvc/basic_simple_text_model.h"
#include "tmvc/simple_single_selection_model.h"
#include "tmvc/single_edit_controller.h"
#include "tmvc/undo_history.h"

#include <string>
#include <vector>

namespace tmvc::test {

using model = basic_simple_text_model<wchar_t>;

inline std::wstring join(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += L'\n';
        text += lines[i];
    }
    return text;
}

inline void fill(model& m, const std::vector<std::wstring>& lines)
{
    m.clear();
    m.insert({0, 0}, join(lines));
}

inline std::vector<std::wstring> lines_of(const model& m)
{
    std::vector<std::wstring> result;
    for (const auto& line : m.lines())
        result.emplace_back(line.begin(), line.end());
    return result;
}

// A model with its selection, history and controller, built in the order a
// text document builds them.
struct editor {
    model m;
    simple_single_selection_model<model> selection{m};
    undo_history history;
    single_edit_controller<model> controller{m, selection, history};

    editor() = default;
    explicit editor(const std::vector<std::wstring>& lines)
    {
        fill(m, lines);
        history.discard_steps();
        history.mark_saved();
        selection.set_selection({0, 0}, {0, 0});
    }

    void select(position anchor, position caret) { selection.set_selection(anchor, caret); }
    void place(position caret) { selection.set_selection(caret, caret); }
    std::vector<std::wstring> lines() const { return lines_of(m); }
};

} // namespace tmvc::test
