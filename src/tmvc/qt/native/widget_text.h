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
#include <QTextCursor>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tmvc::qt::native {

inline char16_t widget_unit(wchar_t c)
{
    const auto unit = static_cast<std::uint32_t>(c);
    if (unit > 0xFFFF || unit == 0xFDD0 || unit == 0xFDD1)
        return u'\uFFFD';
    return static_cast<char16_t>(unit);
}

// Copies the code units [first, last) of a model as the widget shows them to
// `out`; returns the end of the copy. UTF-16 units are copied in bulk and
// the rare frame markers replaced after.
template <class Unit>
char16_t* copy_widget_units(const Unit* first, const Unit* last, char16_t* out)
{
    const auto count = static_cast<std::size_t>(last - first);
    if (count == 0)
        return out;
    if constexpr (sizeof(Unit) == sizeof(char16_t)) {
        std::memcpy(out, first, count * sizeof(char16_t));
        for (char16_t* unit = out; unit != out + count; ++unit)
            if ((*unit & 0xFFFE) == 0xFDD0)
                *unit = u'\uFFFD';
    } else {
        std::transform(first, last, out, [](Unit unit) { return widget_unit(static_cast<wchar_t>(unit)); });
    }
    return out + count;
}

// The widget's text for code units of a model (a wide or UTF-16 string).
template <class Text>
QString to_widget_text(const Text& text)
{
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    copy_widget_units(text.data(), text.data() + text.size(), reinterpret_cast<char16_t*>(result.data()));
    return result;
}

// Inserts the whole text of a model (lines joined by '\n') at the cursor, in
// pieces of at most `piece_size` units taken straight from the line buffers,
// so that no second copy of a large text is ever built.
template <class Model>
void insert_model_text(QTextCursor& cursor, const Model& model, std::size_t piece_size = 1 << 16)
{
    QString piece(static_cast<qsizetype>(piece_size), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(piece.data());
    char16_t* out = begin;
    const auto flush = [&] {
        if (out != begin)
            cursor.insertText(QString::fromRawData(reinterpret_cast<const QChar*>(begin), out - begin));
        out = begin;
    };
    bool first = true;
    for (const auto& line : model.lines()) {
        if (!first) {
            if (static_cast<std::size_t>(out - begin) == piece_size)
                flush();
            *out++ = u'\n';
        }
        first = false;
        auto unit = line.begin();
        while (unit != line.end()) {
            if (static_cast<std::size_t>(out - begin) == piece_size)
                flush();
            const auto room = static_cast<std::ptrdiff_t>(piece_size) - (out - begin);
            const auto stop = unit + std::min<std::ptrdiff_t>(room, line.end() - unit);
            for (; unit != stop; ++unit)
                *out++ = widget_unit(*unit);
        }
    }
    flush();
}

} // namespace tmvc::qt::native
