#pragma once

// The text that a QTextEdit shows for a text model: one QChar per code unit,
// '\n' between lines, so that a model column is a position in the widget's
// block.
//
// QTextDocument turns U+FDD0 and U+FDD1 (its frame markers) into block breaks
// wherever they are inserted, which would shift every line after them; a
// wchar_t above U+FFFF (a whole code point, which the model counts as one
// unit) would need two QChars. Both are shown as U+FFFD so that the widget
// keeps one unit per model unit; the model keeps the original character.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tmvc::qt::native {

inline char16_t widget_unit(wchar_t c)
{
    const auto unit = static_cast<std::uint32_t>(c);
    if (unit > 0xFFFF || unit == 0xFDD0 || unit == 0xFDD1)
        return u'\uFFFD';
    return static_cast<char16_t>(unit);
}

inline QString to_widget_text(std::wstring_view text)
{
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (wchar_t c : text)
        *out++ = widget_unit(c);
    return result;
}

// The whole text of a model (lines joined by '\n'), built straight from its
// line buffers.
template <class Model>
QString model_widget_text(const Model& model)
{
    std::size_t size = model.line_count() - 1;
    for (const auto& line : model.lines())
        size += line->size();
    QString result(static_cast<qsizetype>(size), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    bool first = true;
    for (const auto& line : model.lines()) {
        if (!first)
            *out++ = u'\n';
        first = false;
        for (auto c : *line)
            *out++ = widget_unit(c);
    }
    return result;
}

} // namespace tmvc::qt::native
