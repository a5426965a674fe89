#include "quobit/ui/editor/unwrapped_text_layout.h"

#include "support/repeated_text.h"
#include "utf/qt_conversion.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <vector>

namespace quobit::ui::test {
namespace {

// The widget's own layout counts in 1/64 px in 32 bits: no line past this.
constexpr double fixed_point_limit = 2147483647.0 / 64;

bool laid_out(const QTextBlock& block)
{
    return block.layout() && block.layout()->lineCount() > 0;
}

// A document of `lines` lines "ab" and a last line "the end", in a font
// whose rows take it past the widget's largest coordinate, with margins as
// the editor's page has them.
class unwrapped_text_layout_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont large = QApplication::font();
        large.setPixelSize(300);
        document.setDefaultFont(large);
        layout = new unwrapped_text_layout(&document);
        document.setDocumentLayout(layout);
        lines = int(fixed_point_limit / layout->row_height()) + 1000;
        document.setPlainText(utf::to_qstring(support::repeated(L"ab\n", std::size_t(lines)) + L"the end"));
        QTextFrameFormat format = document.rootFrame()->frameFormat();
        format.setLeftMargin(50);
        format.setRightMargin(50);
        format.setTopMargin(100);
        document.rootFrame()->setFrameFormat(format);
    }

    QTextDocument document;
    unwrapped_text_layout* layout = nullptr;
    int lines = 0;
};

TEST_F(unwrapped_text_layout_test, every_line_is_one_row_in_its_place_however_far_down)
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
}

TEST_F(unwrapped_text_layout_test, the_last_line_is_drawn_where_it_is)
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

TEST_F(unwrapped_text_layout_test, an_edit_lays_out_again_only_what_it_changed_and_tells_new_sizes)
{
    struct row {
        const char* what;
        int at_line;
        QString typed;
        int lines_after;
    };
    const std::vector<row> table = {
        {"a character", 10, QStringLiteral("x"), 0},
        {"a new line", 10, QStringLiteral("\n"), 1},
        {"a long line far down", lines - 5, QString(200, QLatin1Char('w')), 0},
    };
    // The widest line so far is the last.
    layout->blockBoundingRect(document.lastBlock());
    for (const row& r : table) {
        const int count = document.blockCount();
        const QTextBlock changed = document.findBlockByNumber(r.at_line);
        const QTextBlock other = document.findBlockByNumber(r.at_line - 5);
        layout->blockBoundingRect(changed);
        layout->blockBoundingRect(other);
        const QSizeF before = layout->documentSize();
        QSignalSpy sizes(layout, &QAbstractTextDocumentLayout::documentSizeChanged);

        QTextCursor cursor(changed);
        cursor.insertText(r.typed);
        // The changed line is laid out anew (the cursor asks for it at once),
        // the others are kept.
        const QTextBlock now = document.findBlockByNumber(r.at_line + r.lines_after);
        layout->blockBoundingRect(now);
        EXPECT_EQ(now.layout()->lineAt(0).textLength(), now.length() - 1) << r.what;
        EXPECT_TRUE(laid_out(other)) << r.what;
        EXPECT_EQ(document.blockCount(), count + r.lines_after) << r.what;
        EXPECT_DOUBLE_EQ(layout->documentSize().height(), before.height() + r.lines_after * layout->row_height())
            << r.what;
        // A new row, or a line wider than any before.
        const bool grew = layout->documentSize() != before;
        EXPECT_EQ(grew, r.lines_after > 0 || r.typed.size() > 100) << r.what;
        EXPECT_EQ(!sizes.isEmpty(), grew) << r.what;
    }
}

TEST_F(unwrapped_text_layout_test, a_new_font_lays_every_shown_line_out_again)
{
    const QTextBlock far = document.findBlockByNumber(lines - 1);
    layout->blockBoundingRect(far);
    ASSERT_TRUE(laid_out(far));
    const qreal row = layout->row_height();
    QFont smaller = document.defaultFont();
    smaller.setPixelSize(100);
    document.setDefaultFont(smaller);
    EXPECT_FALSE(laid_out(far));
    EXPECT_LT(layout->row_height(), row / 2);
    EXPECT_DOUBLE_EQ(layout->blockBoundingRect(far).top(), 100 + (lines - 1) * layout->row_height());
}

} // namespace
} // namespace quobit::ui::test
