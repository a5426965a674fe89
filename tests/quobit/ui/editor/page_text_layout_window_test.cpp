// The page layout over a document that holds a window of a text's lines: it
// places every line of the text where a layout over a document holding the
// whole text places it (laid out or estimated), whatever changes the lines
// inside the window, outside it or across it, and only the window's lines are
// laid out, drawn and hit.

#include "quobit/ui/editor/page_text_layout.h"

#include "quobit/ui/editor/line_pieces.h"

#include "tmvc/qt/native/line_source.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

const QMarginsF page_margins(50, 100, 50, 0);

// The text's lines, as a text model gives them to the layout.
class string_lines : public tmvc::qt::native::line_source {
public:
    QStringList lines;

    std::size_t line_count() const override { return std::size_t(lines.size()); }
    std::size_t line_length(std::size_t index) const override { return std::size_t(lines[qsizetype(index)].size()); }
    QStringView line_text(std::size_t index, QString&) const override { return lines[qsizetype(index)]; }
};

QString line_of(int i)
{
    // Short lines, lines that wrap, tabs and wide characters.
    switch (i % 4) {
    case 0:
        return QStringLiteral("line %1").arg(i);
    case 1:
        return QStringLiteral("lorem ipsum dolor sit amet %1 ").repeated(8);
    case 2:
        return QStringLiteral("a\tb\tc\t%1").arg(i);
    default:
        return QString::fromUtf16(u"\u6F22\u5B57\u304B\u306A").repeated(30);
    }
}

void set_up(QTextDocument& document, page_text_layout*& layout)
{
    layout = new page_text_layout(&document);
    layout->set_margins(page_margins);
    document.setDocumentLayout(layout);
    QFont font = QApplication::font();
    font.setPixelSize(15);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPageSize(QSizeF(800, -1));
}

class page_text_layout_window_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5000; ++i)
            source.lines.append(line_of(i));
        set_up(whole_document, whole);
        whole_document.setPlainText(source.lines.join(QLatin1Char('\n')));
        set_up(window_document, window);
        show_window(1000, 1100);
    }

    // The window's document holds lines [first, end) of the source.
    void show_window(int first, int end)
    {
        window->begin_window_change();
        window->show_lines_of(source, std::size_t(first));
        QTextCursor all(&window_document);
        all.select(QTextCursor::Document);
        all.insertText(source.lines.mid(first, end - first).join(QLatin1Char('\n')));
        window->end_window_change();
        measured();
    }

    // The lines that the window's layout guessed from their lengths are
    // measured on later turns of the event loop.
    void measured()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->measuring(); }, 20000));
    }

    // Both layouts place every line alike.
    ::testing::AssertionResult placed_alike()
    {
        if (window->line_count() != whole->line_count())
            return ::testing::AssertionFailure() << window->line_count() << " lines against " << whole->line_count();
        for (int line = 0; line <= whole->line_count(); ++line)
            if (window->block_top(line) != whole->block_top(line))
                return ::testing::AssertionFailure()
                    << "line " << line << " at " << window->block_top(line) << " against " << whole->block_top(line);
        if (window->documentSize() != whole->documentSize())
            return ::testing::AssertionFailure() << "another size";
        return ::testing::AssertionSuccess();
    }

    // The same change of the source and of the whole text: lines [first,
    // first + removed) give way to `added`, told to the window's layout as
    // a change outside the window.
    void replace_outside(int first, int removed, const QStringList& added)
    {
        // In an edit block: the cursor left after the text does not lay out
        // the line it stands in.
        QTextCursor cursor(&whole_document);
        cursor.beginEditBlock();
        const QTextBlock from = whole_document.findBlockByNumber(first);
        const QTextBlock to = whole_document.findBlockByNumber(first + removed - 1);
        cursor.setPosition(from.position());
        cursor.setPosition(to.position() + to.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(added.join(QLatin1Char('\n')));
        cursor.endEditBlock();
        source.lines.remove(first, removed);
        for (qsizetype i = 0; i < added.size(); ++i)
            source.lines.insert(first + i, added[i]);
        window->begin_window_change();
        window->lines_replaced(std::size_t(first), std::size_t(removed), std::size_t(added.size()));
        if (std::size_t(first) < window->first_line())
            window->set_first_line(window->first_line() + std::size_t(added.size()) - std::size_t(removed));
        window->end_window_change();
    }

    // The window's lines laid out in both (each laid out moves those under
    // it: again until none does).
    void lay_out_window_lines()
    {
        const int first = int(window->first_line());
        const int end = first + window_document.blockCount();
        while (window->lay_out_range(window->block_top(first), window->block_top(end)))
            ;
        while (whole->lay_out_range(whole->block_top(first), whole->block_top(end)))
            ;
    }

    string_lines source;
    QTextDocument whole_document;
    QTextDocument window_document;
    page_text_layout* whole = nullptr;
    page_text_layout* window = nullptr;
};

TEST_F(page_text_layout_window_test, every_line_is_placed_as_in_the_whole_text_and_only_the_window_is_laid_out)
{
    EXPECT_EQ(window->first_line(), 1000u);
    EXPECT_EQ(window_document.blockCount(), 100);
    ASSERT_TRUE(placed_alike());

    // The window's lines laid out, in both: alike again, and nothing else
    // laid out in the window's layout.
    // Above the window there is nothing to lay out.
    EXPECT_FALSE(window->lay_out_range(0, window->block_top(1000)));
    lay_out_window_lines();
    EXPECT_TRUE(window->is_laid_out(1000));
    EXPECT_TRUE(window->is_laid_out(1099));
    EXPECT_FALSE(window->is_laid_out(999));
    EXPECT_FALSE(window->is_laid_out(1100));
    EXPECT_TRUE(placed_alike());
    const QTextBlock first = window_document.firstBlock();
    EXPECT_EQ(window->blockBoundingRect(first).top(), window->block_top(1000));

    // A point over a line outside the window hits the window's nearest end.
    EXPECT_EQ(window->hitTest(QPointF(100, window->block_top(10) + 2), Qt::FuzzyHit), 0);
    EXPECT_EQ(window->hitTest(QPointF(100, window->block_top(3000) + 2), Qt::FuzzyHit),
              window_document.characterCount() - 1);
    EXPECT_EQ(window->hitTest(QPointF(100, window->block_top(10) + 2), Qt::ExactHit), -1);
    const int hit = window->hitTest(QPointF(60, window->block_top(1004) + 2), Qt::FuzzyHit);
    EXPECT_EQ(window_document.findBlock(hit).blockNumber(), 4);

    // Drawing over the whole text lays out only the window's lines (the
    // others are drawn from their text).
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, 900, window->documentSize().height());
    window->draw(&painter, context);
    EXPECT_FALSE(window->is_laid_out(0));
    EXPECT_FALSE(window->is_laid_out(4999));
}

TEST_F(page_text_layout_window_test, changes_outside_inside_and_of_the_window_keep_every_place)
{
    lay_out_window_lines();

    // Outside it, above and below.
    // Lines of one row: the whole text's layout lays a small change out at
    // once, the window's estimates it, alike.
    replace_outside(10, 20, {QStringLiteral("new"), line_of(4), QStringLiteral("short")});
    EXPECT_FALSE(window->measuring());
    EXPECT_EQ(window->first_line(), 983u);
    EXPECT_TRUE(placed_alike());
    replace_outside(3000, 1, QStringList(50, line_of(1)));
    EXPECT_FALSE(window->measuring());
    EXPECT_TRUE(placed_alike());

    // Inside it, as the editor's document changes: in both documents.
    const auto edit_both = [&](int line, const std::function<void(QTextCursor&)>& change) {
        QTextCursor in_window(&window_document);
        in_window.setPosition(window_document.findBlockByNumber(line - int(window->first_line())).position());
        QTextCursor in_whole(&whole_document);
        in_whole.setPosition(whole_document.findBlockByNumber(line).position());
        change(in_window);
        change(in_whole);
    };
    edit_both(1000, [](QTextCursor& c) { c.insertText(QStringLiteral("one\ntwo\nthree ").repeated(3)); });
    EXPECT_TRUE(placed_alike());
    edit_both(1010, [](QTextCursor& c) {
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 4);
        c.removeSelectedText();
    });
    EXPECT_TRUE(placed_alike());
    EXPECT_EQ(window_document.findBlockByNumber(1010 - 983).text(), whole_document.findBlockByNumber(1010).text());

    // The window moves: other lines in the document, every place as it was.
    source.lines.clear();
    for (QTextBlock block = whole_document.begin(); block.isValid(); block = block.next())
        source.lines.append(block.text());
    const std::size_t first = window->first_line();
    const int held = window_document.blockCount();
    window->begin_window_change();
    window->set_first_line(first + 30);
    QTextCursor start(&window_document);
    start.setPosition(window_document.findBlockByNumber(30).position(), QTextCursor::KeepAnchor);
    start.removeSelectedText();
    QTextCursor end(&window_document);
    end.movePosition(QTextCursor::End);
    end.insertText(QLatin1Char('\n') + source.lines.mid(qsizetype(first) + held, 30).join(QLatin1Char('\n')));
    window->end_window_change();
    EXPECT_TRUE(placed_alike());
    EXPECT_EQ(window_document.firstBlock().text(), source.lines[qsizetype(first) + 30]);
}

TEST_F(page_text_layout_window_test, many_lines_given_at_once_are_measured_on_later_turns_and_every_move_is_told)
{
    lay_out_window_lines();
    // Lines of wide characters, far more than are measured at once, below
    // the window and above it: guessed from their lengths at first.
    double told = 0;
    const boost::signals2::scoped_connection telling =
        window->corrected.connect([&](qreal, qreal old_height, qreal new_height) { told += new_height - old_height; });
    for (const int at : {3000, 10}) {
        SCOPED_TRACE(at);
        told = 0;
        replace_outside(at, 1, QStringList(3000, line_of(3)));
        EXPECT_TRUE(window->measuring());
        const double guessed = window->documentSize().height();
        measured();
        EXPECT_TRUE(placed_alike());
        EXPECT_EQ(window->documentSize().height() - guessed, told);
    }
    // A new font measures every line again, on later turns too.
    QFont font = window_document.defaultFont();
    font.setPixelSize(18);
    window_document.setDefaultFont(font);
    whole_document.setDefaultFont(font);
    EXPECT_TRUE(window->measuring());
    measured();
    lay_out_window_lines();
    EXPECT_TRUE(placed_alike());
}

TEST_F(page_text_layout_window_test, a_row_found_in_a_line_outside_the_window_starts_between_clusters)
{
    // Lines without a place to break for long stretches, made of clusters
    // of several code units each, and one where a space carries a mark.
    struct cluster_case {
        const char* name;
        const char16_t* cluster;
        int repeats;
    };
    const cluster_case cases[] = {
        {"families joined by ZWJ", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 3000},
        {"flags", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5", 5000},
        {"skin tones", u"\U0001F44D\U0001F3FD\U0001F44B\U0001F3FF", 5000},
        {"combining marks", u"e\u0301\u0323a\u0308", 6000},
        {"Hangul jamo", u"\u1100\u1161\u11A8\u1112\u1173", 6000},
        {"a mark on a space", u"xy \u20DD\u0301", 6000},
        // Long enough that the start of no cluster is known from the line's
        // start.
        {"families, 300 000 units", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 27273},
        {"flags in a list", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7,", 33334},
        {"flags, 300 000 units", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5", 25000},
        {"hands with skin tones", u"\U0001F44B\U0001F3FD\U0001F44D\U0001F3FF", 37500},
        {"hearts", u"\u2764\uFE0F", 150000},
        {"keycaps", u"1\uFE0F\u20E3#\uFE0F\u20E3", 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = QString::fromUtf16(c.cluster).repeated(c.repeats);
        replace_outside(3000, 1, QStringList{line});
        measured();
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
        const qreal top = window->line_top(3000);
        const qreal height = window->line_top(3001) - top;
        ASSERT_GT(height, 100);
        for (int step = 0; step <= 400; ++step) {
            const std::size_t column = window->column_at(3000, top + height * step / 400);
            ASSERT_LE(column, std::size_t(line.size()));
            clusters.setPosition(qsizetype(column));
            ASSERT_TRUE(clusters.isAtBoundary()) << "column " << column << " at step " << step;
            // Where the window would cut the line there.
            for (const std::size_t cut : {window->piece_start(3000, column), window->piece_end(3000, column)}) {
                clusters.setPosition(qsizetype(cut));
                ASSERT_TRUE(clusters.isAtBoundary()) << "a cut at " << cut << " at step " << step;
            }
        }
    }
}

TEST_F(page_text_layout_window_test, a_long_line_held_in_part_finds_a_row_where_it_places_it)
{
    // Ideographs, words and emoji: rows laid out are taller per code unit
    // than the line's estimate, so the parts left out above and under the
    // window are given other heights as the window moves.
    const QString line = QString::fromUtf16(u"\u4E2D\u6587 words \U0001F600 ").repeated(16000);
    const std::size_t length = std::size_t(line.size());
    constexpr std::size_t at = 3000;
    replace_outside(int(at), 1, QStringList{line});
    measured();
    // The window around the view's top `y`, as the editor moves it: from
    // the row found 900 px above to the row found 1500 px under.
    const auto hold_around = [&](qreal y) {
        const std::size_t from = window->column_at(at, y - 900);
        const std::size_t to = window->column_at(at, y + 1500);
        window->begin_window_change();
        window->set_window(at, from, at, length - to);
        QTextCursor all(&window_document);
        all.select(QTextCursor::Document);
        all.insertText(line.mid(qsizetype(from), qsizetype(to - from)));
        window->end_window_change();
    };
    // From a place to the row found there, and back: the row starts at or
    // above the place, the row found from its top is the same row, and it
    // lies in the window exactly where the place does.
    const auto consistent = [&](qreal y) -> ::testing::AssertionResult {
        const std::size_t head = window->first_column();
        const std::size_t end = length - window->cut_after();
        const qreal block_top = window->column_top(at, head);
        // The first column left out under the window is placed under the
        // window's rows.
        const qreal block_bottom = window->column_top(at, end + 1);
        const std::size_t column = window->column_at(at, y);
        const qreal top = window->column_top(at, column);
        const std::size_t again = window->column_at(at, top);
        if (top > y + 0.01 || window->column_top(at, again) != top)
            return ::testing::AssertionFailure() << "at y " << y << " the row at column " << column << ", at y " << top
                                                 << ", where the row at column " << again << " is found";
        const bool above = y < block_top;
        const bool under = y >= block_bottom;
        if (above != (column < head) || (!above && !under && column > end) || (under && column < end))
            return ::testing::AssertionFailure() << "at y " << y << " column " << column << ", the window holds "
                                                 << head << " to " << end << " from y " << block_top;
        return ::testing::AssertionSuccess();
    };
    const qreal middle = (window->line_top(at) + window->line_top(at + 1)) / 2;
    // Down through the line, the windows overlapping, then back up past
    // where it started.
    std::vector<qreal> views;
    for (int step = 0; step < 6; ++step)
        views.push_back(middle + 1000 * step);
    for (int step = 5; step >= -6; --step)
        views.push_back(middle + 1000 * step);
    for (const qreal view : views) {
        SCOPED_TRACE(view);
        hold_around(view);
        ASSERT_GT(window->first_column(), 0u);
        ASSERT_GT(window->cut_after(), 0u);
        for (qreal y = view - 3000; y < view + 3600; y += 3)
            ASSERT_TRUE(consistent(y));
        const qreal line_height = window->line_top(at + 1) - window->line_top(at);
        for (int step = 0; step < 200; ++step)
            ASSERT_TRUE(consistent(window->line_top(at) + line_height * step / 200));
    }
}

TEST_F(page_text_layout_window_test, a_long_line_held_from_any_piece_has_the_rows_of_the_whole_line)
{
    // Words, minified code and base64: the window's block, from one piece's
    // start to another's, breaks into the rows that the whole line breaks
    // into there, each as far under the block's first as in the whole line.
    const auto of_length = [](const QString& unit, qsizetype length) {
        return unit.repeated(length / unit.size() + 1).left(length);
    };
    QString base64;
    for (int i = 0; i < 6000; ++i)
        base64 += QChar(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37 + i / 7) % 64]);
    struct rows_case {
        const char* name;
        QString line;
    };
    constexpr qsizetype length = 120000;
    const rows_case cases[] = {
        {"words", of_length(QString::fromUtf16(u"\u4E2D\u6587 words \U0001F600 lorem ipsum "), length)},
        {"minified code",
         of_length(QStringLiteral("function f(a,b){return a.map(x=>x*b).filter(Boolean)};var q=[1,2,3];"), length)},
        {"base64", of_length(base64, length)},
    };
    constexpr int at = 3000;
    for (const rows_case& c : cases) {
        SCOPED_TRACE(c.name);
        replace_outside(at, 1, QStringList{c.line});
        measured();
        const QTextBlock whole_block = whole_document.findBlockByNumber(at);
        (void)whole->blockBoundingRect(whole_block);
        const QTextLayout& whole_rows = *whole_block.layout();
        ASSERT_GT(whole_rows.lineCount(), 100);
        const std::vector<std::size_t> starts = line_pieces::starts_after_first(c.line);
        ASSERT_GT(starts.size(), 8u);
        for (const std::size_t first : {std::size_t(0), std::size_t(3), starts.size() - 4}) {
            const std::size_t from = starts[first];
            const std::size_t to = starts[first + 3];
            ASSERT_EQ(window->piece_start(std::size_t(at), from + 10), from);
            ASSERT_EQ(window->piece_end(std::size_t(at), to - 10), to);
            window->begin_window_change();
            window->set_window(std::size_t(at), from, std::size_t(at), std::size_t(c.line.size()) - to);
            QTextCursor all(&window_document);
            all.select(QTextCursor::Document);
            all.insertText(c.line.mid(qsizetype(from), qsizetype(to - from)));
            window->end_window_change();
            const QTextBlock block = window_document.firstBlock();
            (void)window->blockBoundingRect(block);
            const QTextLayout& rows = *block.layout();
            int whole_row = whole_rows.lineForTextPosition(int(from)).lineNumber();
            ASSERT_EQ(whole_rows.lineAt(whole_row).textStart(), int(from));
            const qreal whole_top = whole_rows.lineAt(whole_row).y();
            for (int row = 0; row < rows.lineCount(); ++row, ++whole_row) {
                ASSERT_LT(whole_row, whole_rows.lineCount());
                const QTextLine held = rows.lineAt(row);
                const QTextLine same = whole_rows.lineAt(whole_row);
                ASSERT_EQ(held.textStart() + int(from), same.textStart()) << "row " << row << " from " << from;
                ASSERT_EQ(held.textLength(), same.textLength()) << "row " << row << " from " << from;
                ASSERT_NEAR(held.y(), same.y() - whole_top, 0.01) << "row " << row << " from " << from;
                // A place in the row is found in it, the window's first
                // row too.
                const std::size_t start = from + std::size_t(held.textStart());
                for (const std::size_t column : {start, start + std::size_t(held.textLength()) / 2}) {
                    ASSERT_EQ(window->column_at(std::size_t(at), window->column_top(std::size_t(at), column)), start)
                        << "row " << row << " from " << from << ", column " << column;
                }
            }
            ASSERT_EQ(whole_rows.lineAt(whole_row).textStart(), int(to));
        }
        // Back to a window of whole lines.
        window->begin_window_change();
        window->set_window(1000, 0, 1099, 0);
        QTextCursor all(&window_document);
        all.select(QTextCursor::Document);
        all.insertText(source.lines.mid(1000, 100).join(QLatin1Char('\n')));
        window->end_window_change();
    }
}

TEST_F(page_text_layout_window_test, a_row_in_a_line_without_cluster_boundaries_starts_near_the_place_asked_for)
{
    // Lines that are one cluster by the rules, or none a character's, far
    // longer than is looked back for the start of one: a row found in them
    // starts at the place that the line's height per code unit gives, or a
    // little before it, never between the halves of a surrogate pair.
    struct boundless_case {
        const char* name;
        QString line;
    };
    constexpr qsizetype length = 200000;
    const QString emoji = QString::fromUtf16(u"\U0001F600\u200D");
    const boundless_case cases[] = {
        {"marks on a letter", QStringLiteral("a") + QString(length - 1, QChar(0x0301))},
        {"joiners after a letter", QStringLiteral("a") + QString(length - 1, QChar(0x200D))},
        {"lone halves of surrogate pairs", QStringLiteral("a") + QString(length - 1, QChar(0xDC01))},
        {"emoji joined by joiners", emoji.repeated(length / emoji.size())},
    };
    constexpr std::size_t near = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replace_outside(3000, 1, QStringList{c.line});
        measured();
        const qreal top = window->line_top(3000);
        const qreal height = window->line_top(3001) - top;
        const auto units = double(c.line.size());
        for (int step = 1; step < 100; ++step) {
            const qreal y = top + height * step / 100;
            const std::size_t column = window->column_at(3000, y);
            const auto wanted = std::size_t((y - top) * units / height);
            ASSERT_LE(column, wanted + 1) << "at step " << step;
            ASSERT_GE(column + near, wanted) << "at step " << step;
            ASSERT_FALSE(c.line[qsizetype(column)].isLowSurrogate() && c.line[qsizetype(column) - 1].isHighSurrogate())
                << "column " << column << " at step " << step;
        }
    }
}

TEST_F(page_text_layout_window_test, a_line_guessed_from_its_length_is_measured_before_it_is_held_in_part)
{
    // A letter under 400 000 marks is one row; guessed from its length it is
    // thousands. Held in part before the lines given are measured, its
    // parts left out are placed by its height per code unit as measured.
    const QString line = QStringLiteral("a") + QString(399999, QChar(0x0301));
    replace_outside(3000, 1, QStringList{line});
    ASSERT_TRUE(window->measuring());
    ASSERT_GT(window->line_top(3001) - window->line_top(3000), 100 * window->row_height());
    window->begin_window_change();
    window->set_window(3000, 100000, 3000, std::size_t(line.size()) - 100100);
    QTextCursor all(&window_document);
    all.select(QTextCursor::Document);
    all.insertText(line.mid(100000, 100));
    window->end_window_change();
    EXPECT_LT(window->line_top(3001) - window->line_top(3000), 3 * window->row_height());
}

TEST_F(page_text_layout_window_test, a_run_of_lines_given_at_once_is_placed_as_its_lines_once_measured)
{
    lay_out_window_lines();
    // A paste of 100 000 lines under the window (more than a run takes),
    // short lines with lines that wrap among them: one estimate for them all
    // at first, every place found where it is, then each line measured.
    QStringList added;
    for (int i = 0; i < 100000; ++i)
        added.append(i % 7 == 3 ? line_of(1) : QStringLiteral("pasted %1").arg(i));
    double told = 0;
    const boost::signals2::scoped_connection telling =
        window->corrected.connect([&](qreal, qreal old_height, qreal new_height) { told += new_height - old_height; });
    replace_outside(3000, 1, added);
    EXPECT_TRUE(window->measuring());
    const double guessed = window->documentSize().height();
    for (const int line : {0, 2999, 3000, 3001, 50000, 102998, 103000, 104998}) {
        EXPECT_EQ(int(window->line_at(window->line_top(std::size_t(line)))), line) << line;
        EXPECT_LT(window->line_top(std::size_t(line)), window->line_top(std::size_t(line) + 1)) << line;
    }
    measured();
    EXPECT_TRUE(placed_alike());
    EXPECT_EQ(window->documentSize().height() - guessed, told);
    // All of it again, then a narrower page before it is measured: the run
    // is estimated anew for the new column, then measured at it.
    replace_outside(3000, 100000, added);
    EXPECT_TRUE(window->measuring());
    window_document.setPageSize(QSizeF(560, -1));
    whole_document.setPageSize(QSizeF(560, -1));
    measured();
    lay_out_window_lines();
    EXPECT_TRUE(placed_alike());
    // And taken away again.
    replace_outside(3000, 100000, {line_of(0)});
    lay_out_window_lines();
    EXPECT_TRUE(placed_alike());
}

} // namespace
} // namespace quobit::ui::test
