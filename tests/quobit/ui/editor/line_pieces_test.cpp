// The pieces of a long line start between grapheme clusters wherever one
// lies near, each found from the piece before it alone.

#include "quobit/ui/editor/line_pieces.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <vector>

namespace quobit::ui::test {
namespace {

struct line_case {
    const char* name;
    QString line;
};

QString repeated(const char16_t* unit, qsizetype length)
{
    const QString one = QString::fromUtf16(unit);
    return one.repeated(length / one.size() + 1).left(length);
}

// Lines of 300 000 units whose clusters are several units long, with and
// without spaces between them; the text cut where the repeats do not fit
// may end inside a cluster.
std::vector<line_case> cluster_lines()
{
    constexpr qsizetype length = 300000;
    return {
        {"families joined by ZWJ", repeated(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", length)},
        {"flags in a list", repeated(u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7,", length)},
        {"flags without a break", repeated(u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5", length)},
        {"hands with skin tones", repeated(u"\U0001F44B\U0001F3FD\U0001F44D\U0001F3FF", length)},
        {"hearts", repeated(u"\u2764\uFE0F", length)},
        {"keycaps", repeated(u"1\uFE0F\u20E32\uFE0F\u20E3#\uFE0F\u20E3", length)},
        {"marks on letters", repeated(u"e\u0301\u0323a\u0308", length)},
        {"Hangul jamo", repeated(u"\u1100\u1161\u11A8\u1112\u1173", length)},
        {"Indic conjuncts", repeated(u"\u0915\u094D\u0937\u093F", length)},
        {"words and emoji", repeated(u"\u4E2D\u6587 words \U0001F600 ", length)},
        // Halfwidth katakana and their voiced sound marks, which are letters
        // by their category, not marks: after a letter of odd length, and
        // in words.
        {"halfwidth kana with voiced marks", QStringLiteral("x") + repeated(u"\uFF76\uFF9E", length - 1)},
        {"halfwidth kana words",
         repeated(u"\uFF83\uFF9E\uFF70\uFF80\uFF8D\uFF9E\uFF70\uFF7D\uFF8A\uFF9F\uFF7F\uFF7A\uFF9D", length)},
        // A black flag and the tags that make it England, Scotland, Wales.
        {"subdivision flags",
         repeated(u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"
                  u"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"
                  u"\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F",
                  length)},
    };
}

TEST(line_pieces_test, pieces_of_cluster_lines_start_between_clusters)
{
    for (const line_case& c : cluster_lines()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> starts = line_pieces::starts_after_first(c.line);
        ASSERT_GT(starts.size(), 30u);
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, c.line);
        std::size_t before = 0;
        for (const std::size_t start : starts) {
            ASSERT_GT(start, before);
            ASSERT_LE(start - before, line_pieces::piece_units);
            // Cut back by no more than a cluster or a word.
            ASSERT_GE(start - before + 300, line_pieces::piece_units);
            clusters.setPosition(qsizetype(start));
            ASSERT_TRUE(clusters.isAtBoundary()) << "a piece starts at " << start;
            before = start;
        }
    }
}

TEST(line_pieces_test, a_cluster_starts_surely_only_where_one_starts)
{
    // Every place of the lines that is said to start a cluster does.
    for (const line_case& c : cluster_lines()) {
        SCOPED_TRACE(c.name);
        const QString line = c.line.left(4000);
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
        std::size_t sure = 0;
        for (std::size_t at = 1; at < std::size_t(line.size()); ++at) {
            if (!line_pieces::starts_cluster(line, at))
                continue;
            ++sure;
            clusters.setPosition(qsizetype(at));
            ASSERT_TRUE(clusters.isAtBoundary()) << "at " << at;
        }
        // Clusters are a dozen units long at most here: most are found.
        EXPECT_GT(sure, std::size_t(line.size()) / 16);
    }
}

TEST(line_pieces_test, clusters_start_where_the_toolkit_s_grapheme_rules_start_them)
{
    // Short clusters of many kinds, and all of them one after another: a
    // cluster is said to start at each place where QTextBoundaryFinder
    // starts one over the whole line, and nowhere else, and the nearest such
    // place before a column is the finder's.
    std::vector<line_case> cases = {
        {"letters with marks", QString::fromUtf16(u"e\u0301\u0323a\u0308 o\u0303\u20DD")},
        {"halfwidth kana with voiced marks", QString::fromUtf16(u"\uFF76\uFF9E\uFF8A\uFF9F\uFF70\uFF9E\uFF9E")},
        {"subdivision flags",
         QString::fromUtf16(u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067"
                            u"\U000E007F\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063"
                            u"\U000E0074\U000E007F\U0001F3F4\U000E007F")},
        {"flags, the last alone", QString::fromUtf16(u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EF")},
        {"emoji sequences",
         QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F44B\U0001F3FD\u2764\uFE0F"
                            u"1\uFE0F\u20E3\U0001F3F3\uFE0F\u200D\U0001F308")},
        {"joiners between letters", QString::fromUtf16(u"a\u200Db\u200Cc\u200D")},
        {"Hangul jamo and syllables", QString::fromUtf16(u"\u1100\u1161\u11A8\uAC00\u11A8\u1112\u1173\uAC01\u1161")},
        {"Indic conjuncts", QString::fromUtf16(u"\u0915\u094D\u0937\u093F\u0928\u094D\u200D\u0926\u0915\u094D")},
        {"Thai", QString::fromUtf16(u"\u0E01\u0E33\u0E19\u0E49\u0E33")},
        {"signs before letters", QString::fromUtf16(u"\u0600\u0661\u0662 \u0D4E\u0D15")},
        {"line breaks", QString::fromUtf16(u"a\r\nb\n\rc\r")},
    };
    QString all;
    for (const line_case& c : cases)
        all += c.line;
    cases.push_back({"all of them, twice", all + all});
    constexpr std::size_t reach = 6;
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString& line = c.line;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
        std::size_t before = 0;
        for (std::size_t at = 1; at <= std::size_t(line.size()); ++at) {
            clusters.setPosition(qsizetype(at));
            const bool starts = clusters.isAtBoundary();
            EXPECT_EQ(line_pieces::starts_cluster(line, at), starts) << "at " << at;
            before = starts ? at : before;
            const std::size_t nearest = before > 0 && at - before < reach ? before : line_pieces::none;
            EXPECT_EQ(line_pieces::cluster_start_before(line, at, 0, reach), nearest) << "before " << at;
        }
    }
}

TEST(line_pieces_test, a_line_of_one_cluster_is_cut_at_the_piece_s_length_off_a_surrogate_pair)
{
    const QString emoji = QString::fromUtf16(u"\U0001F600\u200D");
    const line_case cases[] = {
        {"marks on a letter", QStringLiteral("a") + QString(300000, QChar(0x0301))},
        {"joiners after a letter", QStringLiteral("a") + QString(300000, QChar(0x200D))},
        {"emoji joined by joiners", emoji.repeated(100000)},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = 0;
        for (const std::size_t start : line_pieces::starts_after_first(c.line)) {
            ASSERT_GE(start - before + 1, line_pieces::piece_units);
            ASSERT_FALSE(c.line[qsizetype(start)].isLowSurrogate()) << start;
            // Cut inside the cluster, so none starts after the cut either.
            for (const std::size_t at : {start + 1, start + 2, start + 3, start + 700})
                ASSERT_FALSE(line_pieces::starts_cluster(c.line, at, start)) << at;
            ASSERT_EQ(line_pieces::cluster_start_before(c.line, start + 700, start, 1024), line_pieces::none) << start;
            before = start;
        }
    }
}

TEST(line_pieces_test, an_edit_moves_only_the_pieces_after_it_and_a_piece_is_found_from_any_column)
{
    QString line = repeated(u"function(a,b){return a+b;} var x=\"abc\";", 200000);
    const std::vector<std::size_t> starts = line_pieces::starts_after_first(line);
    ASSERT_GT(starts.size(), 20u);
    for (const std::size_t column :
         {std::size_t(0), std::size_t(5000), starts[3], starts[3] + 1, starts[10] - 1, std::size_t(line.size())}) {
        const std::size_t start = line_pieces::piece_start(line, column);
        EXPECT_LE(start, column);
        EXPECT_TRUE(start == 0 || std::find(starts.begin(), starts.end(), start) != starts.end()) << column;
        EXPECT_TRUE(line_pieces::next_piece(line, start) > column || column == std::size_t(line.size())) << column;
    }
    // Text put in after the tenth piece's start, and a space with it.
    line.insert(qsizetype(starts[10] + 3), QStringLiteral("inserted text "));
    const std::vector<std::size_t> after = line_pieces::starts_after_first(line);
    ASSERT_GT(after.size(), 11u);
    for (std::size_t i = 0; i <= 10; ++i)
        EXPECT_EQ(after[i], starts[i]) << i;
    // Counted from a piece's start, the pieces after it are those of the
    // whole line.
    const QString part = line.mid(qsizetype(after[5]));
    const std::vector<std::size_t> of_part = line_pieces::starts_after_first(part);
    ASSERT_EQ(of_part.size(), after.size() - 6);
    for (std::size_t i = 0; i < of_part.size(); ++i)
        EXPECT_EQ(of_part[i] + after[5], after[i + 6]) << i;
}

} // namespace
} // namespace quobit::ui::test
