#include "quobit/ui/editor/character_metrics.h"

#include <QChar>
#include <QFontMetricsF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

namespace quobit::ui {

namespace {

// Far enough to the right for any character.
constexpr qreal far_away = 1e9;
// Characters laid out in one layout: a layout costs about as much as a
// hundred characters in it.
constexpr std::size_t batch_size = 128;
// An advance not measured yet, and one about to be.
constexpr float unknown = -1;
constexpr float pending = -2;

// Characters that take no room and no font: format characters (joiners,
// direction marks) and controls. A lone half of a surrogate pair is not
// among them: the text layout draws it as the replacement character.
bool is_format(char32_t code_point)
{
    switch (QChar::category(code_point)) {
    case QChar::Other_Format:
    case QChar::Other_Control:
        return true;
    default:
        return code_point == QChar::LineSeparator || code_point == QChar::ParagraphSeparator;
    }
}

// Marks that join the character before them: no room of their own, but
// drawn in a font, which may make the row taller.
bool is_joining_mark(char32_t code_point)
{
    const QChar::Category category = QChar::category(code_point);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

// Characters of no script of their own take that of the text around them,
// and so the fonts of that script: laid out after a letter of the font's own.
bool takes_neighbours_script(char32_t code_point)
{
    const QChar::Script script = QChar::script(code_point);
    return script == QChar::Script_Common || script == QChar::Script_Inherited;
}

bool is_regional_indicator(char32_t code_point)
{
    return code_point >= 0x1F1E6 && code_point <= 0x1F1FF;
}

bool is_skin_tone(char32_t code_point)
{
    return code_point >= 0x1F3FB && code_point <= 0x1F3FF;
}

// Pictographs that an emoji sequence is made of: those of the planes of
// emoji and of symbols, dingbats and arrows.
bool is_pictograph(char32_t code_point)
{
    if (code_point >= 0x1F000 && code_point <= 0x1FAFF)
        return !is_regional_indicator(code_point) && !is_skin_tone(code_point);
    return (code_point >= 0x2300 && code_point <= 0x23FF) || (code_point >= 0x2600 && code_point <= 0x27BF)
        || (code_point >= 0x2B00 && code_point <= 0x2BFF);
}

// What may follow an emoji within its sequence and changes nothing of its
// width: the emoji presentation selector, a keycap and tags.
bool is_emoji_modifier(char32_t code_point)
{
    return code_point == 0xFE0F || code_point == 0x20E3 || (code_point >= 0xE0020 && code_point <= 0xE007F);
}

// The code point at `at` of `text`, and its length in code units.
std::pair<char32_t, qsizetype> code_point_at(QStringView text, qsizetype at)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text[at + 1].unicode()), 2};
    return {unit, 1};
}

// No emoji sequence is longer: a family of four with skin tones is 19 code
// units. A longer run of joined emoji is taken a sequence at a time.
constexpr qsizetype longest_sequence = 32;
// Emoji sequences measured in one layout.
constexpr std::size_t sequence_batch = 64;

// Starts laying out `layout` on rows that are never wrapped.
void begin_unwrapped(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
}

// The next row of `layout`, as long as its text.
QTextLine next_row(QTextLayout& layout)
{
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(far_away);
    }
    return line;
}

} // namespace

character_metrics::row_metrics character_metrics::row_metrics::of(const QTextLine& line)
{
    return {line.ascent(), line.descent(), line.leading()};
}

character_metrics::row_metrics character_metrics::row_metrics::combined(const row_metrics& other) const
{
    const qreal top = std::max(ascent, other.ascent);
    return {top, std::max(descent, other.descent), std::max(leading + ascent, other.leading + other.ascent) - top};
}

qreal character_metrics::row_metrics::step() const
{
    return qCeil(ascent + descent + leading);
}

qreal character_metrics::row_metrics::height() const
{
    return qCeil(ascent + descent + std::max<qreal>(0, leading));
}

character_metrics::character_metrics(const QFont& font) : font_(font), own_(QRawFont::fromFont(font))
{
    average_width_ = std::max<qreal>(1, QFontMetricsF(font).averageCharWidth());
    QTextLayout letter(QStringLiteral("x"), font);
    begin_unwrapped(letter);
    rows_.push_back(row_metrics::of(next_row(letter)));
    letter.endLayout();
    // Lowercase and capitals, digits, punctuation and spaces.
    const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog; "
                                         "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS, 0123456789.");
    measure(words);
    float one_by_one = 0;
    for (const QChar c : words)
        one_by_one += at(c.unicode()).advance;
    QTextLayout line(words, font);
    begin_unwrapped(line);
    const qreal together = next_row(line).naturalTextWidth();
    line.endLayout();
    if (one_by_one > 0 && together > 0)
        kerning_ = std::clamp(float(together / one_by_one), 0.9f, 1.1f);
    // Measured again when met, kerned.
    for (std::unique_ptr<page>& p : pages_)
        p.reset();
    beyond_.clear();
}

bool character_metrics::knows(char32_t code_point) const
{
    if (code_point > 0xFFFF)
        return beyond_.count(code_point) != 0;
    const page* p = pages_[code_point >> 8].get();
    return p && p->advances[code_point & 0xFF] != unknown;
}

character_metrics::character character_metrics::at(char32_t code_point) const
{
    if (code_point > 0xFFFF) {
        const auto found = beyond_.find(code_point);
        return found == beyond_.end() ? character{unknown, 0} : found->second;
    }
    const page* p = pages_[code_point >> 8].get();
    if (!p)
        return {unknown, 0};
    return {p->advances[code_point & 0xFF], p->rows[code_point & 0xFF]};
}

qsizetype character_metrics::emoji_sequence(QStringView text)
{
    if (text.isEmpty() || !may_start_emoji(text[0].unicode()))
        return 0;
    text = text.first(std::min(text.size(), longest_sequence));
    const auto [first, first_length] = code_point_at(text, 0);
    if (is_regional_indicator(first)) {
        if (first_length == text.size())
            return 0;
        const auto [second, second_length] = code_point_at(text, first_length);
        return is_regional_indicator(second) ? first_length + second_length : 0;
    }
    if (!is_pictograph(first))
        return 0;
    qsizetype length = first_length;
    bool joined = false;
    while (length < text.size()) {
        const auto [next, next_length] = code_point_at(text, length);
        if (is_skin_tone(next) || is_emoji_modifier(next)) {
            joined = joined || is_skin_tone(next);
            length += next_length;
            continue;
        }
        if (next != 0x200D || length + 1 == text.size())
            break;
        const auto [after, after_length] = code_point_at(text, length + 1);
        if (!is_pictograph(after))
            break;
        joined = true;
        length += 1 + after_length;
    }
    return joined ? length : 0;
}

character_metrics::character character_metrics::sequence_at(QStringView sequence) const
{
    const auto found = sequences_.find(std::u16string_view(sequence.utf16(), std::size_t(sequence.size())));
    return found == sequences_.end() ? character{unknown, 0} : found->second;
}

void character_metrics::measure_sequences(QStringView text)
{
    std::vector<std::u16string> batch;
    for (qsizetype at = 0; at < text.size() && sequences_.size() < most_sequences;) {
        const qsizetype length = emoji_sequence(text.sliced(at));
        if (length == 0) {
            ++at;
            continue;
        }
        std::u16string sequence(text.utf16() + at, std::size_t(length));
        at += length;
        if (sequences_.count(sequence) != 0)
            continue;
        sequences_.emplace(sequence, character{pending, 0});
        batch.push_back(std::move(sequence));
        if (batch.size() == sequence_batch) {
            lay_out_sequences(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        lay_out_sequences(batch);
}

void character_metrics::lay_out_sequences(const std::vector<std::u16string>& batch)
{
    // Each on a row of its own after one of the font's letters, as its
    // characters are (`lay_out_batch`).
    QString text = QStringLiteral("x");
    for (const std::u16string& sequence : batch) {
        text += QChar(QChar::LineSeparator);
        text += QStringView(sequence.data(), qsizetype(sequence.size()));
    }
    QTextLayout layout(text, font_);
    begin_unwrapped(layout);
    next_row(layout);
    for (const std::u16string& sequence : batch) {
        const QTextLine line = next_row(layout);
        sequences_[sequence] =
            line.isValid() ? character{float(line.naturalTextWidth()), row_index(row_metrics::of(line))} : character{};
    }
    layout.endLayout();
}

void character_metrics::put_kerned(char32_t code_point, character measured)
{
    if (own_.isValid() && own_.supportsCharacter(code_point))
        measured.advance *= kerning_;
    put(code_point, measured);
}

void character_metrics::put(char32_t code_point, character measured)
{
    if (code_point > 0xFFFF) {
        beyond_[code_point] = measured;
        return;
    }
    std::unique_ptr<page>& p = pages_[code_point >> 8];
    if (!p) {
        p = std::make_unique<page>();
        p->advances.fill(unknown);
        p->rows.fill(0);
    }
    p->advances[code_point & 0xFF] = measured.advance;
    p->rows[code_point & 0xFF] = measured.row;
}

void character_metrics::measure(QStringView text)
{
    std::vector<char32_t> batch;
    const auto* unit = text.utf16();
    const auto* const end = unit + text.size();
    while (unit != end) {
        char32_t c = *unit++;
        if (QChar::isHighSurrogate(c) && unit != end && QChar::isLowSurrogate(*unit))
            c = QChar::surrogateToUcs4(char16_t(c), *unit++);
        if (knows(c))
            continue;
        if (is_format(c)) {
            put(c, {});
            continue;
        }
        // White space at a row's end takes no room in the row: a space is
        // as wide as the font says.
        if (QChar::isSpace(c)) {
            put_kerned(c, {float(QFontMetricsF(font_).horizontalAdvance(QString::fromUcs4(&c, 1))), 0});
            continue;
        }
        put(c, {pending, 0});
        batch.push_back(c);
        if (batch.size() == batch_size) {
            lay_out_batch(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        lay_out_batch(batch);
    measure_sequences(text);
}

void character_metrics::lay_out_batch(std::vector<char32_t>& batch)
{
    // Each character on a row of its own after one of the font's letters:
    // a character of no script of its own is measured in the letters'
    // script, as it mostly stands among them.
    std::stable_partition(batch.begin(), batch.end(), takes_neighbours_script);
    QString text = QStringLiteral("x");
    for (const char32_t c : batch) {
        text += QChar(QChar::LineSeparator);
        if (c > 0xFFFF) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
    }
    QTextLayout layout(text, font_);
    begin_unwrapped(layout);
    next_row(layout);
    for (const char32_t c : batch) {
        const QTextLine line = next_row(layout);
        if (!line.isValid()) {
            put(c, {});
            continue;
        }
        const float advance = is_joining_mark(c) ? 0 : float(line.naturalTextWidth());
        put_kerned(c, {advance, row_index(row_metrics::of(line))});
    }
    layout.endLayout();
}

std::uint8_t character_metrics::row_index(const row_metrics& metrics)
{
    const auto found = std::find(rows_.begin(), rows_.end(), metrics);
    if (found != rows_.end())
        return std::uint8_t(found - rows_.begin());
    // More kinds of rows than a text has fonts: the last kind stands for the
    // rest.
    if (rows_.size() == 256)
        return 255;
    rows_.push_back(metrics);
    return std::uint8_t(rows_.size() - 1);
}

} // namespace quobit::ui
