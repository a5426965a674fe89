#include "quobit/ui/editor/character_metrics.h"

#include "support/ui/layout_test_fonts.h"

#include <QTextLayout>
#include <QTextOption>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

// `text` laid out on one row, as the widgets' layout lays it out.
QTextLine one_row(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1e6);
    layout.endLayout();
    return line;
}

class character_metrics_test : public ::testing::TestWithParam<int> {};

TEST_P(character_metrics_test, characters_are_as_wide_and_their_rows_as_tall_as_laid_out)
{
    // Whatever font draws them: the font itself, a fallback font (CJK,
    // emoji) or none (a box); spaces included, marks taking no room, lone
    // halves of surrogate pairs as much as what stands for them.
    const QFont font = support::layout_test_font(GetParam());
    character_metrics metrics(font);
    const std::vector<QString> texts = {
        QStringLiteral("lorem ipsum dolor sit amet, consectetur"),
        QStringLiteral("WIDE CAPITALS AND 0123456789"),
        QString::fromUtf8("中文和日本語の文章、カタカナ。"),
        QString::fromUtf8("한국어 문장은 띄어 씁니다"),
        QString::fromUtf8("ＡＢＣ１２３ｘｙｚ"),
        QString::fromUtf8("smile 😀 wave 👋 party 🎉"),
        QString::fromUtf8("ne\u0301e, cafe\u0301 and \u00e9t\u00e9"),
        // A script of its own, which no font may have.
        QString::fromUtf8("कखगघङचछ"),
        QString::fromUtf8("שלום עולם"),
        // Lone halves of surrogate pairs, which the layout draws as the
        // replacement character.
        QStringLiteral("lone ") + QChar(0xDC01) + QChar(0xDC02) + QStringLiteral(" halves ") + QChar(0xD83D)
            + QStringLiteral(" here ") + QChar(0xD800),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        metrics.measure(text);
        double width = 0;
        character_metrics::row_metrics row;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            const character_metrics::character drawn = metrics.at(c);
            ASSERT_GE(drawn.advance, 0) << "U+" << std::hex << unsigned(c);
            width += drawn.advance;
            row = row.combined(metrics.row(drawn.row));
        }
        QTextLayout layout(text, font);
        const QTextLine line = one_row(layout);
        // Kerning and shaping take a little off or put a little on.
        EXPECT_NEAR(width, line.naturalTextWidth(), line.naturalTextWidth() * 0.03);
        EXPECT_EQ(row.step(), character_metrics::row_metrics::of(line).step());
    }
}

TEST_P(character_metrics_test, emoji_sequences_are_as_wide_as_drawn_together)
{
    // An emoji font draws each of these as one picture; without one, each
    // character is a box. Either way a sequence is as wide as laid out.
    struct row {
        const char* what;
        std::u16string text;
        // The code units of the sequence that starts it.
        qsizetype sequence;
    };
    const std::vector<row> table = {
        {"a family", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 x", 11},
        {"a flag", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 4},
        {"a hand with a skin tone", u"\U0001F44B\U0001F3FD\U0001F44D", 4},
        {"a heart on fire", u"\u2764\uFE0F\u200D\U0001F525!", 5},
        {"a rainbow flag", u"\U0001F3F3\uFE0F\u200D\U0001F308", 6},
        {"a skin tone on a hand of the basic plane", u"\u270B\U0001F3FB", 3},
        // Not sequences: their characters are measured one by one.
        {"an emoji alone", u"\U0001F600\U0001F600", 0},
        {"an emoji with its presentation selector", u"\u2764\uFE0F", 0},
        {"a lone regional indicator", u"\U0001F1E9x", 0},
        {"a joiner after a letter", u"a\u200D\U0001F600", 0},
        {"a joiner at the end", u"\U0001F600\u200D", 0},
        {"a lone half of a pair", u"\xD83C", 0},
    };
    const QFont font = support::layout_test_font(GetParam());
    character_metrics metrics(font);
    for (const row& r : table) {
        SCOPED_TRACE(r.what);
        const QStringView text(r.text);
        ASSERT_EQ(character_metrics::emoji_sequence(text), r.sequence);
        if (r.sequence == 0)
            continue;
        const QStringView sequence = text.first(r.sequence);
        EXPECT_LT(metrics.sequence_at(sequence).advance, 0);
        metrics.measure(text);
        const character_metrics::character drawn = metrics.sequence_at(sequence);
        QTextLayout layout(sequence.toString(), font);
        const QTextLine line = one_row(layout);
        EXPECT_NEAR(drawn.advance, line.naturalTextWidth(), 0.5);
        EXPECT_EQ(metrics.row(drawn.row).step(), character_metrics::row_metrics::of(line).step());
    }
}

INSTANTIATE_TEST_SUITE_P(fonts, character_metrics_test, ::testing::Range(0, support::layout_test_font_count),
                         [](const auto& info) { return support::layout_test_font_name(info.param); });

} // namespace
} // namespace quobit::ui::test
