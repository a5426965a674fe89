#include "quobit/ui/editor/page_text_layout.h"

#include "support/random_layout_text.h"
#include "support/repeated_text.h"
#include "support/ui/hidden_cjk_fonts.h"
#include "support/ui/layout_test_fonts.h"
#include "utf/qt_conversion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>
#include <QTextOption>

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <tuple>
#include <vector>

namespace quobit::ui::test {
namespace {

// The widget's own layout counts in 1/64 px in 32 bits: no line past this.
constexpr double fixed_point_limit = 2147483647.0 / 64;

const QMarginsF page_margins(50, 100, 50, 0);

QFont editor_font(int pixels = 15)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// A document set up as the editor sets up its own: font, wrap mode and tabs
// in the default text option, and a page as wide as the viewport.
void set_up(QTextDocument& document, const QString& text, qreal page, const QFont& font)
{
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setPageSize(QSizeF(page, -1));
}

// The widget's own layout over `text`, with the page's margins as its frame's.
void set_up_oracle(QTextDocument& oracle, const QString& text, qreal page, const QFont& font = editor_font())
{
    set_up(oracle, text, page, font);
    QTextFrameFormat frame = oracle.rootFrame()->frameFormat();
    frame.setLeftMargin(page_margins.left());
    frame.setTopMargin(page_margins.top());
    frame.setRightMargin(page_margins.right());
    oracle.rootFrame()->setFrameFormat(frame);
}

// The page's layout over `text`, with the page's margins.
page_text_layout* set_up_page(QTextDocument& document, const QString& text, qreal page,
                              const QFont& font = editor_font())
{
    auto* layout = new page_text_layout(&document);
    layout->set_margins(page_margins);
    document.setDocumentLayout(layout);
    set_up(document, text, page, font);
    return layout;
}

bool laid_out(const QTextBlock& block)
{
    return block.layout() && block.layout()->lineCount() > 0;
}

// ---- the widget's own layout as the oracle -----------------------------------

struct sample {
    const char* what;
    std::wstring text;
};

std::vector<sample> samples()
{
    const std::wstring words = support::repeated(L"lorem ipsum dolor sit amet ", 40);
    return {
        {"a table of tab-separated fields",
         support::repeated(support::repeated(L"field\t12345\tsome text\t", 6) + L"end\n", 5)},
        {"capitals", support::repeated(L"WWWW MMMM QQQQ ", 60) + L"\nSHORT"},
        {"CJK without spaces", support::repeated(L"\x65E5\x672C\x8A9E\x306E\x6587\x7AE0", 80) + L"\n\x4E2D\x6587"},
        {"emoji", support::repeated(L"smile \xD83D\xDE00 wave \xD83D\xDC4B ", 40)},
        {"line separators", L"first half\x2028second half\nnext line\x2028\x2028after two"},
        {"a long line of words and empty lines", L"\n\n" + words + L"\n\n\nlast"},
        {"one word longer than the column", std::wstring(600, L'x') + L" tail"},
        {"nothing", L""},
    };
}

// Every block of `text` placed as the widget's layout places it on a page of
// `page` px in `font`: its top and height, each of its rows' place, width
// and text, and what a click on each row hits. (The height of a row's own
// glyphs is not compared: a row broken anywhere in a long run with taller
// glyphs further on steps down as far as the widget's row, which counted
// them, while its glyphs keep their own.)
void expect_placed_as_the_widget(const QString& text, qreal page, const QFont& font, const std::string& what)
{
    QTextDocument oracle;
    set_up_oracle(oracle, text, page, font);
    QTextDocument document;
    page_text_layout* layout = set_up_page(document, text, page, font);

    ASSERT_EQ(document.blockCount(), oracle.blockCount()) << what;
    QTextBlock mine = document.begin();
    for (QTextBlock theirs = oracle.begin(); theirs.isValid(); theirs = theirs.next(), mine = mine.next()) {
        const QRectF expected = oracle.documentLayout()->blockBoundingRect(theirs);
        const QRectF got = layout->blockBoundingRect(mine);
        const std::string where = what + " block " + std::to_string(theirs.blockNumber());
        const QTextLayout& a = *theirs.layout();
        const QTextLayout& b = *mine.layout();
        ASSERT_EQ(b.lineCount(), a.lineCount()) << where;
        for (int i = 0; i < a.lineCount(); ++i) {
            const QTextLine x = a.lineAt(i);
            const QTextLine y = b.lineAt(i);
            ASSERT_EQ(y.textStart(), x.textStart()) << where << " row " << i;
            ASSERT_EQ(y.textLength(), x.textLength()) << where << " row " << i;
            ASSERT_EQ(y.y(), x.y()) << where << " row " << i;
            ASSERT_EQ(y.x(), x.x()) << where << " row " << i;
            ASSERT_EQ(y.width(), x.width()) << where << " row " << i;
            ASSERT_EQ(y.naturalTextWidth(), x.naturalTextWidth()) << where << " row " << i;
        }
        ASSERT_EQ(got.top(), expected.top()) << where;
        ASSERT_EQ(got.left(), expected.left()) << where;
        ASSERT_EQ(got.width(), expected.width()) << where;
        ASSERT_EQ(got.height(), expected.height()) << where;
        // Clicks on each row's start, middle and end, and beside it.
        for (int i = 0; i < a.lineCount(); ++i) {
            const QTextLine row = a.lineAt(i);
            const qreal y = expected.top() + row.y() + row.height() / 2;
            for (const qreal x : {row.naturalTextRect().left() + 1, row.naturalTextWidth() / 2,
                                  row.naturalTextRect().right() - 1, qreal(-20), row.width() + 20}) {
                const QPointF at(expected.left() + x, y);
                for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit})
                    ASSERT_EQ(layout->hitTest(at, accuracy), oracle.documentLayout()->hitTest(at, accuracy))
                        << where << " row " << i << " at x " << x << " accuracy " << accuracy;
            }
        }
    }
    // The same height of text; the room under it comes on top.
    const qreal text_height = layout->blockBoundingRect(document.lastBlock()).bottom();
    EXPECT_EQ(text_height, oracle.documentLayout()->blockBoundingRect(oracle.lastBlock()).bottom()) << what;
    EXPECT_EQ(layout->documentSize().height(), text_height) << what;
    EXPECT_EQ(layout->documentSize().width(), page) << what;
}

class page_text_layout_oracle_test : public ::testing::TestWithParam<std::tuple<sample, qreal>> {};

TEST_P(page_text_layout_oracle_test, every_line_is_where_the_widgets_layout_puts_it)
{
    const auto& [s, page] = GetParam();
    expect_placed_as_the_widget(utf::to_qstring(s.text), page, editor_font(), s.what);
}

INSTANTIATE_TEST_SUITE_P(texts, page_text_layout_oracle_test,
                         ::testing::Combine(::testing::ValuesIn(samples()), ::testing::Values(800.0, 300.0)));

// Random lines, with the places where the Unicode line breaker and the
// widget's layout differ, runs without a place to break, CJK, Korean, emoji
// and taller scripts at the end of a run, in the fonts users have.
class page_text_layout_random_test : public ::testing::TestWithParam<int> {};

TEST_P(page_text_layout_random_test, random_lines_are_where_the_widgets_layout_puts_them)
{
    const int font = GetParam();
    support::random_layout_text random(std::uint32_t(4711 + font));
    QString text;
    for (int i = 0; i < 120; ++i)
        text += (i ? QStringLiteral("\n") : QString()) + random.next_line();
    for (const qreal page : {800.0, 430.0})
        expect_placed_as_the_widget(text, page, support::layout_test_font(font),
                                    support::layout_test_font_name(font) + " on a page of "
                                        + std::to_string(int(page)));
}

INSTANTIATE_TEST_SUITE_P(fonts, page_text_layout_random_test, ::testing::Range(0, support::layout_test_font_count),
                         [](const auto& info) { return support::layout_test_font_name(info.param); });

// ---- lines without a place to break ---------------------------------------------

// `length` letters and digits with no place to break between them, as in a
// base64 blob without its '/' or a hex dump.
std::wstring unbreakable(std::size_t length, std::size_t seed = 0)
{
    static const std::wstring alphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring run(length, L' ');
    for (std::size_t i = 0; i < length; ++i)
        run[i] = alphabet[(i * 37 + seed * 11 + i / 7) % alphabet.size()];
    return run;
}

std::vector<sample> unbreakable_samples()
{
    const std::wstring words = support::repeated(L"lorem ipsum dolor ", 12);
    const std::wstring hebrew = support::repeated(L"\x05E9\x05DC\x05D5\x05DD\x05E2\x05D5\x05DC\x05DD", 300);
    const std::wstring arabic = support::repeated(L"\x0645\x0631\x062D\x0628\x0627\x0628\x0627\x0644\x0639", 250);
    const std::wstring cjk = support::repeated(L"\x65E5\x672C\x8A9E\x306E\x6587\x7AE0", 20);
    // Mathematical bold capitals: letters outside the Basic Multilingual
    // Plane, two code units each, with no place to break between them.
    std::wstring bold;
    for (int i = 0; i < 1500; ++i)
        bold += std::wstring{L'\xD835', wchar_t(0xDC00 + i % 26)};
    return {
        {"a run among words", words + unbreakable(3000) + L" " + words},
        {"a run at the line's start", unbreakable(3000) + L" tail"},
        {"a run at the line's end", L"head " + unbreakable(3000)},
        {"a run and nothing else", unbreakable(3001)},
        {"runs between tabs", L"a\t" + unbreakable(2000, 1) + L"\tb\t" + unbreakable(1500, 2) + L"\t\tc"},
        {"CJK around a run", cjk + unbreakable(2000) + cjk},
        {"a right-to-left run", hebrew + L" \x05E9\x05DC\x05D5\x05DD " + hebrew},
        {"an Arabic run", arabic + L" " + words},
        {"surrogate pairs in a run", bold + unbreakable(700) + bold},
        {"a run of digits", std::wstring(4000, L'7') + L" end"},
        {"spaces after a run", unbreakable(3000) + std::wstring(300, L' ') + L"x"},
        {"runs between line separators", unbreakable(1500) + L"\x2028" + unbreakable(1500, 3) + L"\x2028\x2028x"},
        {"a run after a hyphen", L"well-" + unbreakable(2000) + L"-done"},
        {"a data URI", L"src=\"data:image/png;base64," + unbreakable(3000) + L"\" alt"},
        {"a letter with many combining marks", L"e" + std::wstring(700, L'\x0301') + L" word " + words},
        {"a run held together by no-break spaces", support::repeated(unbreakable(40) + L"\x00A0", 60) + L" end"},
        {"runs and words by turns", support::repeated(unbreakable(500) + L" a b c " + unbreakable(40) + L" ", 8)},
    };
}

// The width of `text` laid out on one row.
qreal natural_width(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// A line is broken into the very rows that the widget's word wrap breaks it
// into, runs without a place to break included: a bare QTextLayout with the
// widget's wrap mode, font, column and tab stops is the oracle.
class page_text_layout_unbreakable_test : public ::testing::TestWithParam<std::tuple<sample, qreal>> {};

TEST_P(page_text_layout_unbreakable_test, every_row_is_the_one_the_widgets_wrap_makes)
{
    const auto& [s, wanted_column] = GetParam();
    const QFont font = editor_font();
    // A column of 0 stands for the width of 40 digits exactly, so that
    // rows of a run of digits fill it to the last pixel.
    const qreal column = wanted_column > 0 ? wanted_column : natural_width(QString(40, QLatin1Char('7')), font);
    const QString text = utf::to_qstring(s.text);

    QTextDocument document;
    page_text_layout* layout = set_up_page(document, text, column + page_margins.left() + page_margins.right(), font);

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int number = block.blockNumber();
        QTextLayout oracle(block.text(), font);
        QTextOption option = document.defaultTextOption();
        option.setTextDirection(block.textDirection());
        oracle.setTextOption(option);
        oracle.beginLayout();
        for (QTextLine line = oracle.createLine(); line.isValid(); line = oracle.createLine())
            line.setLineWidth(column);
        oracle.endLayout();

        layout->blockBoundingRect(block);
        const QTextLayout& mine = *block.layout();
        ASSERT_EQ(mine.lineCount(), oracle.lineCount()) << s.what << " at " << column << " block " << number;
        for (int i = 0; i < oracle.lineCount(); ++i) {
            ASSERT_EQ(mine.lineAt(i).textStart(), oracle.lineAt(i).textStart())
                << s.what << " at " << column << " block " << number << " row " << i;
            ASSERT_EQ(mine.lineAt(i).textLength(), oracle.lineAt(i).textLength())
                << s.what << " at " << column << " block " << number << " row " << i;
        }
        EXPECT_EQ(mine.textOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere) << s.what;
    }
}

INSTANTIATE_TEST_SUITE_P(texts, page_text_layout_unbreakable_test,
                         ::testing::Combine(::testing::ValuesIn(unbreakable_samples()),
                                            ::testing::Values(700.0, 300.0, 0.0, 37.0)));

// ---- a tall text -----------------------------------------------------------------

// A document of `lines` lines "ab" and a last line "end", in a font
// whose rows take it past the widget's largest coordinate, on the editor's
// page.
class page_text_layout_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        layout = new page_text_layout(&document);
        layout->set_margins(page_margins);
        document.setDocumentLayout(layout);
        const QFont large = editor_font(300);
        document.setDefaultFont(large);
        lines = int(fixed_point_limit / layout->row_height()) + 1000;
        set_up(document, utf::to_qstring(support::repeated(L"ab\n", std::size_t(lines)) + L"end"), 800, large);
    }

    QTextDocument document;
    page_text_layout* layout = nullptr;
    int lines = 0;
};

TEST_F(page_text_layout_test, lines_far_past_the_widgets_coordinates_are_placed_and_hit)
{
    // Places and hits agree for lines before and past the widget's largest
    // coordinate, and nothing but what was asked for is laid out.
    const qreal row = layout->row_height();
    ASSERT_GT(row, 300);
    const QSizeF size = layout->documentSize();
    EXPECT_DOUBLE_EQ(size.height(), 100 + (lines + 1) * row);
    EXPECT_GT(size.height(), fixed_point_limit);

    for (const int number : {0, 1, lines / 2, lines - 1, lines}) {
        const QTextBlock block = document.findBlockByNumber(number);
        const QRectF rect = layout->blockBoundingRect(block);
        EXPECT_DOUBLE_EQ(rect.top(), 100 + number * row) << number;
        EXPECT_DOUBLE_EQ(rect.left(), 50) << number;
        EXPECT_DOUBLE_EQ(rect.height(), row) << number;
        // The start of the line, and past its end.
        EXPECT_EQ(layout->hitTest(QPointF(51, rect.center().y()), Qt::FuzzyHit), block.position()) << number;
        EXPECT_EQ(layout->hitTest(QPointF(1e6, rect.center().y()), Qt::FuzzyHit), block.position() + block.length() - 1)
            << number;
        EXPECT_EQ(layout->hitTest(QPointF(1e6, rect.center().y()), Qt::ExactHit), -1) << number;
    }
    // Above and under the text.
    EXPECT_EQ(layout->hitTest(QPointF(60, 10), Qt::FuzzyHit), 0);
    EXPECT_EQ(layout->hitTest(QPointF(60, size.height() + 10), Qt::FuzzyHit), document.characterCount() - 1);
    EXPECT_EQ(layout->hitTest(QPointF(60, size.height() + 10), Qt::ExactHit), -1);
    EXPECT_FALSE(laid_out(document.findBlockByNumber(lines / 4)));
    EXPECT_LE(layout->layouts_made(), 10u);
}

TEST_F(page_text_layout_test, the_last_line_is_drawn_where_it_is)
{
    // Drawn as the editor draws it, scrolled to the end: the last row's
    // glyphs are there, in the text's colour, with the caret after them.
    const QRectF last = layout->blockBoundingRect(document.lastBlock());
    QImage image(800, int(layout->row_height()) * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(0, -last.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, last.top(), image.width(), image.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        context.cursorPosition = document.characterCount() - 1;
        layout->draw(&painter, context);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 1000);
    // Nothing left of the margin.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.pixel(x, y), QColor(Qt::white).rgb()) << x << "," << y;
}

TEST_F(page_text_layout_test, an_edit_lays_out_again_only_the_lines_it_changed)
{
    struct row {
        const char* what;
        int at_line;
        QString typed;
        int lines_after;
        int rows_after;
    };
    const std::vector<row> table = {
        {"a character", 10, QStringLiteral("x"), 0, 1},
        {"a new line", 10, QStringLiteral("\n"), 1, 1},
        {"a line that wraps, far down", lines - 5, QString(40, QLatin1Char('w')), 0, 0},
        {"a line separator", 20, QString(QChar(0x2028)), 0, 2},
    };
    for (const row& r : table) {
        const int count = document.blockCount();
        const QTextBlock changed = document.findBlockByNumber(r.at_line);
        const QTextBlock other = document.findBlockByNumber(r.at_line - 5);
        const QTextBlock under = document.findBlockByNumber(r.at_line + 5);
        layout->blockBoundingRect(other);
        layout->blockBoundingRect(under);
        const qreal under_top = layout->block_top(r.at_line + 5);
        const std::uint64_t made = layout->layouts_made();

        QTextCursor cursor(changed);
        cursor.insertText(r.typed);
        // Only the changed lines were laid out again, at once; the others
        // keep their layouts and places.
        EXPECT_EQ(layout->layouts_made(), made + 1 + r.lines_after) << r.what;
        EXPECT_TRUE(laid_out(other)) << r.what;
        EXPECT_TRUE(laid_out(under)) << r.what;
        EXPECT_EQ(document.blockCount(), count + r.lines_after) << r.what;
        const QTextBlock now = document.findBlockByNumber(r.at_line);
        const int rows = now.layout()->lineCount();
        if (r.rows_after > 0)
            EXPECT_EQ(rows, r.rows_after) << r.what;
        else
            EXPECT_GT(rows, 1) << r.what;
        const qreal row_height = layout->row_height();
        EXPECT_DOUBLE_EQ(layout->block_top(r.at_line + 5 + r.lines_after),
                         under_top + (rows - 1 + r.lines_after) * row_height)
            << r.what;
    }
}

TEST_F(page_text_layout_test, enter_and_its_undo_change_one_line_and_move_the_lines_under_it_by_a_row)
{
    // Every line is one row: before and after each edit every line is
    // where the count of lines above it puts it, however far down.
    const qreal row = layout->row_height();
    const auto expect_rows = [&](int count, const std::vector<int>& numbers, const char* what, int at) {
        ASSERT_EQ(document.blockCount(), count) << what << " " << at;
        for (const int number : numbers)
            EXPECT_DOUBLE_EQ(layout->block_top(number), 100 + number * row) << what << " " << at << " " << number;
        EXPECT_DOUBLE_EQ(layout->block_top(count - 1) + layout->block_height(count - 1), 100 + count * row)
            << what << " " << at;
        EXPECT_DOUBLE_EQ(layout->documentSize().height(), 100 + count * row) << what << " " << at;
        EXPECT_EQ(layout->block_at(100 + (count - 1) * row + 1), count - 1) << what << " " << at;
    };
    const int count = document.blockCount();
    for (const int at : {10, lines / 2, lines - 3}) {
        const QTextBlock above = document.findBlockByNumber(at - 2);
        const QTextBlock under = document.findBlockByNumber(at + 2);
        layout->blockBoundingRect(above);
        layout->blockBoundingRect(under);
        QTextCursor cursor(document.findBlockByNumber(at));
        cursor.movePosition(QTextCursor::NextCharacter);
        const std::uint64_t made = layout->layouts_made();

        // Enter between "a" and "b": the line and the new one laid out.
        cursor.insertText(QStringLiteral("\n"));
        EXPECT_EQ(layout->layouts_made(), made + 2) << at;
        EXPECT_TRUE(laid_out(above)) << at;
        EXPECT_TRUE(laid_out(under)) << at;
        EXPECT_EQ(document.findBlockByNumber(at + 1).text(), QStringLiteral("b")) << at;
        expect_rows(count + 1, {0, at - 1, at, at + 1, at + 2, at + 3, count - 1, count}, "enter", at);

        // The lines joined again.
        cursor.deletePreviousChar();
        EXPECT_EQ(layout->layouts_made(), made + 3) << at;
        EXPECT_TRUE(laid_out(under)) << at;
        expect_rows(count, {0, at - 1, at, at + 1, at + 2, count - 1}, "joined", at);
    }
}

TEST_F(page_text_layout_test, a_new_width_or_font_clears_only_the_lines_laid_out)
{
    const QTextBlock far = document.findBlockByNumber(lines - 1);
    layout->blockBoundingRect(far);
    layout->blockBoundingRect(document.firstBlock());
    ASSERT_TRUE(laid_out(far));
    const std::uint64_t made = layout->layouts_made();
    const qreal row = layout->row_height();

    document.setPageSize(QSizeF(600, -1));
    EXPECT_FALSE(laid_out(far));
    EXPECT_EQ(layout->layouts_made(), made);
    // The same page again changes nothing.
    layout->blockBoundingRect(far);
    document.setPageSize(QSizeF(600, -1));
    EXPECT_TRUE(laid_out(far));

    QFont smaller = document.defaultFont();
    smaller.setPixelSize(100);
    document.setDefaultFont(smaller);
    EXPECT_FALSE(laid_out(far));
    EXPECT_LT(layout->row_height(), row / 2);
    EXPECT_DOUBLE_EQ(layout->blockBoundingRect(far).top(), 100 + (lines - 1) * layout->row_height());
}

TEST(page_text_layout_width_test, a_new_width_gives_every_line_the_place_of_a_layout_made_at_it)
{
    // Mostly short lines, and every length from none to 300 characters among
    // them, so that some widths change the estimate of a few lines and some
    // of many; a few lines are laid out before each new width.
    std::wstring text;
    for (int i = 0; i <= 300; ++i)
        text += support::repeated(L"word ", 20) + L"\n" + std::wstring(std::size_t(i), L'x') + L"\n";
    text += L"end";
    const QString content = utf::to_qstring(text);
    QTextDocument document;
    page_text_layout* layout = set_up_page(document, content, 800);

    for (const qreal page : {790.0, 780.0, 400.0, 800.0, 801.0, 120.0, 2000.0, 800.0}) {
        layout->blockBoundingRect(document.findBlockByNumber(1));
        layout->blockBoundingRect(document.findBlockByNumber(document.blockCount() / 2));
        document.setPageSize(QSizeF(page, -1));

        QTextDocument fresh;
        auto* made_anew = new page_text_layout(&fresh);
        made_anew->set_margins(page_margins);
        fresh.setDocumentLayout(made_anew);
        set_up(fresh, content, page, editor_font());
        ASSERT_EQ(fresh.blockCount(), document.blockCount());
        for (int number = 0; number < document.blockCount(); ++number) {
            ASSERT_FALSE(laid_out(document.findBlockByNumber(number))) << page << " line " << number;
            ASSERT_DOUBLE_EQ(layout->block_height(number), made_anew->block_height(number))
                << page << " line " << number;
        }
        EXPECT_DOUBLE_EQ(layout->documentSize().height(), made_anew->documentSize().height()) << page;
    }
}

TEST_F(page_text_layout_test, a_line_laid_out_taller_than_estimated_moves_only_the_lines_under_it)
{
    // A line of words estimated at one width of characters, laid out at
    // another: the correction is told with the line's place.
    QTextCursor cursor(document.findBlockByNumber(100));
    cursor.insertText(QString(300, QLatin1Char('W')));
    // Laid out at once as a small change: cleared to find the estimate again.
    document.setPageSize(QSizeF(700, -1));
    const qreal top = layout->block_top(100);
    const qreal estimate = layout->block_height(100);
    const qreal above = layout->block_top(50);
    const qreal below = layout->block_top(200);
    std::vector<std::tuple<qreal, qreal, qreal>> told;
    const boost::signals2::scoped_connection connection =
        layout->corrected.connect([&](qreal t, qreal before, qreal after) { told.emplace_back(t, before, after); });
    QSignalSpy sizes(layout, &QAbstractTextDocumentLayout::documentSizeChanged);

    const qreal height = layout->blockBoundingRect(document.findBlockByNumber(100)).height();
    ASSERT_NE(height, estimate);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_tuple(top, estimate, height));
    EXPECT_EQ(sizes.count(), 1);
    EXPECT_DOUBLE_EQ(layout->block_top(50), above);
    EXPECT_DOUBLE_EQ(layout->block_top(200), below + height - estimate);
    // Asked again: nothing more to tell.
    layout->blockBoundingRect(document.findBlockByNumber(100));
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(page_text_layout_test, the_room_under_the_last_line_is_part_of_the_size)
{
    const qreal height = layout->documentSize().height();
    QSignalSpy sizes(layout, &QAbstractTextDocumentLayout::documentSizeChanged);
    QSignalSpy contents(&document, &QTextDocument::contentsChange);
    const QTextFrameFormat frame = document.rootFrame()->frameFormat();
    layout->set_room(500);
    EXPECT_DOUBLE_EQ(layout->documentSize().height(), height + 500);
    EXPECT_EQ(sizes.count(), 1);
    layout->set_room(500);
    EXPECT_EQ(sizes.count(), 1);
    // A new top margin moves every line by as much, nothing written in the
    // document.
    const qreal last = layout->block_top(lines);
    layout->set_margins(QMarginsF(50, 50, 50, 0));
    EXPECT_DOUBLE_EQ(layout->block_top(lines), last - 50);
    EXPECT_EQ(contents.count(), 0);
    EXPECT_EQ(document.rootFrame()->frameFormat(), frame);
}

TEST(page_text_layout_separator_test, a_click_on_the_second_half_of_a_separated_line_lands_there)
{
    // Without wrapping too: a block holding a line separator has two lines,
    // both counted in its height, and the next block comes under both.
    for (const QTextOption::WrapMode mode : {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::NoWrap}) {
        QTextDocument document;
        page_text_layout* layout =
            set_up_page(document, QStringLiteral("first half") + QChar(0x2028) + QStringLiteral("second half\nnext"),
                        800, editor_font());
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(mode);
        document.setDefaultTextOption(option);
        const QTextBlock first = document.firstBlock();
        const QRectF rect = layout->blockBoundingRect(first);
        ASSERT_EQ(first.layout()->lineCount(), 2) << mode;
        const QTextLine second = first.layout()->lineAt(1);
        EXPECT_NEAR(rect.height(), 2 * layout->row_height(), 1) << mode;
        EXPECT_DOUBLE_EQ(layout->blockBoundingRect(first.next()).top(), rect.bottom()) << mode;
        const qreal y = rect.top() + second.y() + second.height() / 2;
        EXPECT_EQ(layout->hitTest(QPointF(rect.left() + 1, y), Qt::FuzzyHit), second.textStart()) << mode;
        EXPECT_EQ(layout->hitTest(QPointF(rect.left() + 2000, y), Qt::FuzzyHit),
                  second.textStart() + second.textLength())
            << mode;
    }
}

// ---- estimates ------------------------------------------------------------------

class page_text_layout_estimate_test : public ::testing::TestWithParam<int> {};

TEST_P(page_text_layout_estimate_test, lines_not_laid_out_are_estimated_within_a_row_of_their_height)
{
    // Tabs run to their stops, each character is as wide and its row as
    // tall as the font that draws it makes them (a fallback font's for what
    // the font lacks, its box for what no font has), a line separator
    // starts a row: on the editor's page the estimate of each line is within
    // a row of its laid-out height, and that of the whole text within a few
    // rows in a hundred.
    // Forty lines of each kind, from 0.6 to 1.5 times `count` times `part`
    // long.
    const auto lines = [](const std::wstring& part, int count) {
        std::wstring text;
        for (int n = 0; n < 40; ++n)
            text += support::repeated(part, std::size_t(count * (60 + (n * 37) % 90) / 100 + 1)) + L"\n";
        return text;
    };
    // Words of all lengths in no order, a few of them Chinese or Japanese.
    const std::vector<std::wstring> words = {L"lorem",
                                             L"ipsum",
                                             L"dolor",
                                             L"sit",
                                             L"amet,",
                                             L"consectetur",
                                             L"adipiscing",
                                             L"elit;",
                                             L"sed",
                                             L"do",
                                             L"tempor",
                                             L"ut",
                                             L"incididunt",
                                             L"labore",
                                             L"et",
                                             L"magna",
                                             L"aliqua.",
                                             L"Ut",
                                             L"enim",
                                             L"minim",
                                             L"exercitation",
                                             L"\x4e2d\x6587",
                                             L"\x65e5\x672c\x8a9e",
                                             L"a"};
    std::wstring prose;
    for (int n = 0, next = 7; n < 40; ++n) {
        for (int i = 20 + (n * 37) % 120; i > 0; --i, next = (next * 75 + 74) % 65537)
            prose += words[std::size_t(next) % words.size()] + L" ";
        prose += L"\n";
    }
    std::wstring table_row;
    for (int field = 0; field < 20; ++field)
        table_row += (field ? L"\t" : L"") + std::to_wstring(1000 + field * 37);
    const std::wstring chinese =
        L"\x6211\x4eec\x5728\x8fd9\x91cc\x5199\x4e0b\x4e00\x6bb5\x4e2d\x6587\x6587\x5b57\xff0c";
    const std::wstring japanese = L"\x65e5\x672c\x8a9e\x306e\x6587\x7ae0\x306f\x7a7a\x767d\x306a"
                                  L"\x3057\x3067\x7d9a\x304d\x3001\x30ab\x30bf\x30ab\x30ca\x3002";
    const std::vector<sample> texts = {
        {"a table of tab-separated fields", lines(table_row, 1)},
        {"Chinese", lines(chinese, 12)},
        {"Japanese", lines(japanese, 9)},
        {"Korean", lines(L"\xd55c\xad6d\xc5b4 ", 60)},
        {"Korean without spaces", lines(L"\xac00\xd55c\xad6d\xc5b4", 70)},
        {"fullwidth forms", lines(L"\xff21\xff22\xff23", 60)},
        {"emoji", lines(L"\xD83D\xDE00", 120)},
        // An emoji font draws each of these as one picture.
        {"families joined by joiners",
         lines(L"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67\x200D\xD83D\xDC66 ", 60)},
        {"flags in a list", lines(L"\xD83C\xDDE9\xD83C\xDDEA\xD83C\xDDEB\xD83C\xDDF7,", 60)},
        {"hands with skin tones", lines(L"\xD83D\xDC4B\xD83C\xDFFD\xD83D\xDC4D\xD83C\xDFFF", 60)},
        {"line separators", lines(L"piece\x2028", 12)},
        {"capitals", lines(L"WIDE CAPITALS ", 30)},
        {"prose with a few ideographs", prose},
    };
    const QFont font = support::layout_test_font(GetParam());
    for (const qreal page : {800.0, 760.0}) {
        for (const sample& s : texts) {
            SCOPED_TRACE(std::string(s.what) + " on a page of " + std::to_string(int(page)));
            QTextDocument document;
            page_text_layout* layout = set_up_page(document, utf::to_qstring(s.text), page, font);
            qreal estimated = 0;
            qreal laid_out = 0;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                const qreal estimate = layout->block_height(block.blockNumber());
                layout->blockBoundingRect(block);
                const qreal height = layout->block_height(block.blockNumber());
                // A row of the line's own.
                const qreal row = std::max(layout->row_height(), height / block.layout()->lineCount());
                EXPECT_LE(std::abs(estimate - height), row) << "line " << block.blockNumber();
                estimated += estimate;
                laid_out += height;
            }
            EXPECT_LE(std::abs(estimated - laid_out), laid_out * 0.06);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(fonts, page_text_layout_estimate_test, ::testing::Range(0, support::layout_test_font_count),
                         [](const auto& info) { return support::layout_test_font_name(info.param); });

TEST(page_text_layout_estimate_test, a_new_font_or_tab_stop_estimates_every_line_again)
{
    QTextDocument document;
    page_text_layout* layout = set_up_page(
        document, utf::to_qstring(support::repeated(support::repeated(L"ab\t", 30) + L"\n", 20)), 800, editor_font());
    const auto estimate_matches = [&](const char* what) {
        for (QTextBlock block = document.begin(); block.next().isValid(); block = block.next()) {
            const qreal estimate = layout->block_height(block.blockNumber());
            EXPECT_NEAR(estimate, layout->blockBoundingRect(block).height(), layout->row_height())
                << what << " line " << block.blockNumber();
        }
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            block.clearLayout();
    };
    estimate_matches("as set up");
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(30);
    document.setDefaultTextOption(option);
    estimate_matches("tabs every 30 px");
    document.setDefaultFont(editor_font(30));
    estimate_matches("a larger font");
}

// ---- hits --------------------------------------------------------------------------

TEST(page_text_layout_hit_test, an_exact_hit_on_a_right_to_left_line_finds_its_text_where_it_is_drawn)
{
    // Right-to-left lines stand at the right of the column: a point over
    // their text hits it, one left of it hits nothing, as in the widget's
    // own layout.
    const QString text = utf::to_qstring(L"\x05e9\x05dc\x05d5\x05dd \x05e2\x05d5\x05dc\x05dd\n"
                                         L"\x0645\x0631\x062d\x0628\x0627 \x0628\x0627\x0644\x0639\x0627"
                                         L"\x0644\x0645\nleft to right");
    QTextDocument oracle;
    set_up_oracle(oracle, text, 800);
    QTextDocument document;
    page_text_layout* layout = set_up_page(document, text, 800);

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QRectF drawn = block.layout()->lineAt(0).naturalTextRect();
        const qreal y = rect.top() + rect.height() / 2;
        const bool right_to_left = block.textDirection() == Qt::RightToLeft;
        EXPECT_EQ(right_to_left, block.blockNumber() < 2) << block.blockNumber();
        for (const qreal x : {drawn.left() + 2, drawn.center().x(), drawn.right() - 2, drawn.left() - 20,
                              drawn.right() + 20, 5.0, 690.0}) {
            const QPointF at(page_margins.left() + x, y);
            const int got = layout->hitTest(at, Qt::ExactHit);
            EXPECT_EQ(got, oracle.documentLayout()->hitTest(at, Qt::ExactHit))
                << "line " << block.blockNumber() << " at x " << x;
            EXPECT_EQ(got >= 0, x >= drawn.left() && x <= drawn.right())
                << "line " << block.blockNumber() << " at x " << x;
        }
    }
}

// ---- corrections --------------------------------------------------------------------

// Draws the top 300 px of the page, as the widget draws it.
void draw_the_top(page_text_layout& layout)
{
    QImage image(800, 300, QImage::Format_ARGB32);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, 800, 300);
    layout.draw(&painter, context);
}

TEST(page_text_layout_correction_test, lines_laid_out_while_drawn_are_told_on_a_later_turn)
{
    // Words a little wider than half the column take a row each, more rows
    // than their width: laid out while drawn, each line is told once the
    // drawing is over, with its place as it was when laid out.
    QTextDocument document;
    auto* layout = new page_text_layout(&document);
    layout->set_margins(page_margins);
    document.setDocumentLayout(layout);
    set_up(document,
           utf::to_qstring(support::repeated(support::repeated(std::wstring(40, L'x') + L" ", 6) + L"\n", 50)), 800,
           editor_font());
    std::vector<std::tuple<qreal, qreal, qreal>> told;
    const boost::signals2::scoped_connection connection =
        layout->corrected.connect([&](qreal t, qreal before, qreal after) { told.emplace_back(t, before, after); });
    std::vector<std::tuple<qreal, qreal, qreal>> expected;
    for (int number = 0; number < 2; ++number)
        expected.emplace_back(layout->block_top(number), layout->block_height(number), 0);

    draw_the_top(*layout);
    EXPECT_TRUE(told.empty());
    QCoreApplication::processEvents();
    ASSERT_GE(told.size(), 2u);
    qreal moved = 0;
    for (int number = 0; number < 2; ++number) {
        const qreal height = layout->block_height(number);
        EXPECT_EQ(told[std::size_t(number)],
                  std::make_tuple(std::get<0>(expected[std::size_t(number)]) + moved,
                                  std::get<1>(expected[std::size_t(number)]), height))
            << number;
        moved += height - std::get<1>(expected[std::size_t(number)]);
    }
}

TEST(page_text_layout_correction_test, a_correction_told_after_the_top_margin_changed_has_the_top_it_has_now)
{
    // The view switches the top margin with its width: lines laid out while
    // drawn under one margin are told under the other, each at its place.
    QTextDocument document;
    page_text_layout* layout = set_up_page(
        document, utf::to_qstring(support::repeated(support::repeated(std::wstring(40, L'x') + L" ", 6) + L"\n", 50)),
        800);
    std::vector<std::tuple<qreal, qreal, qreal>> told;
    const boost::signals2::scoped_connection connection =
        layout->corrected.connect([&](qreal t, qreal before, qreal after) { told.emplace_back(t, before, after); });
    draw_the_top(*layout);
    ASSERT_TRUE(told.empty());

    layout->set_margins(QMarginsF(50, 50, 50, 0));
    QCoreApplication::processEvents();
    ASSERT_GE(told.size(), 2u);
    for (std::size_t number = 0; number < 2; ++number)
        EXPECT_EQ(std::get<0>(told[number]), layout->block_top(int(number))) << number;
}

TEST(page_text_layout_font_test, the_run_without_cjk_fonts_has_none)
{
    // The run that hides them sees no font for Chinese, Japanese or Korean.
    if (!support::cjk_fonts_hidden())
        GTEST_SKIP() << "this run has the machine's fonts";
    for (const QFontDatabase::WritingSystem system :
         {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese, QFontDatabase::Japanese,
          QFontDatabase::Korean})
        EXPECT_TRUE(QFontDatabase::families(system).isEmpty()) << system;
}

} // namespace
} // namespace quobit::ui::test
