/*
 * Copies the text word by word, split at white space, and adds break places to the long words on
 * the way.
 */
#include "quobit/ui/widgets/breakable_text.h"

namespace quobit::ui {

namespace {

constexpr QChar zero_width_space(0x200B);

bool is_separator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Whether a line may break between `before` and `after` without splitting a
// character.
bool may_split(QChar before, QChar after)
{
    return !(before.isHighSurrogate() && after.isLowSurrogate()) && !after.isMark();
}

// Appends the word `text[begin, end)`, with breaks where it is long.
void append_word(QString& out, const QString& text, qsizetype begin, qsizetype end)
{
    if (end - begin <= max_unbroken_length) {
        out += QStringView(text).sliced(begin, end - begin);
        return;
    }
    qsizetype unbroken = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text.at(i);
        out += c;
        // A zero-width space already in the text counts as a break and restarts the count.
        unbroken = c == zero_width_space ? 0 : unbroken + 1;
        // No break goes at a word's end. Where a split is not allowed the count runs on, so the
        // break follows at the next allowed place.
        if (i + 1 == end || !may_split(c, text.at(i + 1)))
            continue;
        // A word of 65 letters gets breaks after letters 30 and 60.
        if (is_separator(c) || unbroken >= max_unbroken_length) {
            out += zero_width_space;
            unbroken = 0;
        }
    }
}

} // namespace

QString breakable_text(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / max_unbroken_length + 8);
    qsizetype word = 0;
    // Runs one step past the end, so the last word is appended too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        append_word(out, text, word, i);
        if (i < text.size())
            out += text.at(i);
        word = i + 1;
    }
    return out;
}

} // namespace quobit::ui
