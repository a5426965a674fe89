#include "quobit/ui/editor/unbreakable_runs.h"

#include "quobit/ui/editor/character_metrics.h"
#include "support/random_layout_text.h"
#include "support/ui/layout_test_fonts.h"

#include <QChar>
#include <QTextLayout>
#include <QTextOption>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

bool is_breakable_space(QChar c)
{
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

// The places where the widgets' text layout ends its rows in `text`: laid
// out at words in a column one pixel wide, each row holds one piece that
// may not be broken (and the spaces after it). Only the places where
// something other than a space follows: a row may also end inside a run of
// spaces, which no run counts.
std::vector<qsizetype> widgets_places(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<qsizetype> places;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1);
        const qsizetype end = line.textStart() + line.textLength();
        if (end == text.size() || !is_breakable_space(text[end]))
            places.push_back(end);
    }
    layout.endLayout();
    return places;
}

std::vector<qsizetype> places_before_other_than_spaces(const QString& text)
{
    std::vector<qsizetype> places;
    for (const qsizetype place : unbreakable_runs::places_to_break(text)) {
        if (place == text.size() || !is_breakable_space(text[place]))
            places.push_back(place);
    }
    return places;
}

TEST(unbreakable_runs, the_places_to_break_are_the_widgets_layouts)
{
    // Where the Unicode line breaker and the widgets' layout differ: a space
    // before a closing mark breaks, Korean breaks at spaces only.
    const std::vector<QString> texts = {
        QStringLiteral("{ \"data\":\"QUJDREVGR0hJSktMTU5PUA\" }"),
        QStringLiteral("[ 0x3f2a ,0x99bc ,0x0001 ]"),
        QStringLiteral("a , b ; c : d ) e ] f ! g ( h { i [ j \u2014 k\u2014l \u2060m"),
        QString::fromUtf8("한국어를 공백 없이쓰면한줄이됩니다 (괄호)와 \"따옴표\"도"),
        QString::fromUtf8("中文没有空格，日本語の文章。ＡＢＣ１２３"),
        QStringLiteral("no\u00a0break\u202fspaces and\u3000ideographic ones"),
    };
    const QFont font = support::layout_test_font(0);
    for (const QString& text : texts)
        EXPECT_EQ(places_before_other_than_spaces(text), widgets_places(text, font)) << text.toStdString();
    support::random_layout_text random(99);
    for (int i = 0; i < 200; ++i) {
        const QString text = random.next_line();
        if (text.isEmpty())
            continue;
        ASSERT_EQ(places_before_other_than_spaces(text), widgets_places(text, font)) << "line " << i;
    }
}

TEST(unbreakable_runs, a_run_is_long_while_its_rest_is_wide)
{
    // Rows that start where less than the width asked for is left are left
    // to the word wrap: marks at a run's end take no room, so the rows
    // before them are.
    character_metrics metrics(support::layout_test_font(0));
    const qreal least_width = 2000;
    struct row {
        const char* what;
        QString text;
        qsizetype run_start;
        qsizetype run_end;
    };
    const QString letters = QString(600, QLatin1Char('q'));
    const QString korean = QString::fromUtf8("한국어").repeated(200);
    const std::vector<row> table = {
        {"letters between words", "head " + letters + " tail", 5, 605},
        {"letters ending in marks", "head " + letters + QString(700, QChar(0x0301)) + " tail", 5, 1305},
        {"Korean without spaces", korean + " end", 0, 600},
        {"a space before a comma ends it", letters + " ," + letters, 0, 600},
    };
    for (const row& r : table) {
        unbreakable_runs runs(r.text, least_width, metrics);
        ASSERT_FALSE(runs.empty()) << r.what;
        EXPECT_EQ(runs.long_run_end(r.run_start), r.run_end) << r.what;
        // Where less than the width is left of it, no long run.
        qreal left = 0;
        qsizetype last_long = r.run_end;
        while (left < least_width)
            left += metrics.at(r.text[--last_long].unicode()).advance;
        runs.rewind();
        EXPECT_EQ(runs.long_run_end(last_long), r.run_end) << r.what;
        EXPECT_EQ(runs.long_run_end(last_long + 1), -1) << r.what;
    }
    // Lines of words, or too short, have none.
    EXPECT_TRUE(unbreakable_runs(QStringLiteral("lorem ipsum ").repeated(300), least_width, metrics).empty());
    EXPECT_TRUE(unbreakable_runs(QString(100, QLatin1Char('q')), least_width, metrics).empty());
}

} // namespace
} // namespace quobit::ui::test
