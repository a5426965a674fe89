#pragma once

// Small helpers shared by the tmvc tests: building a model from lines and
// reading its lines back.

#include "tmvc/basic_simple_text_model.h"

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
        result.emplace_back(line->begin(), line->end());
    return result;
}

} // namespace tmvc::test
