#include "quobit/ui/editor/unwrapped_text_layout.h"

#include "quobit/text/text_document.h"
#include "quobit/ui/editor/text_document_view.h"
#include "support/build_tree_paths.h"
#include "support/repeated_text.h"
#include "tmvc/position.h"
#include "tmvc/qt/native/caret_place.h"
#include "utf/qt_conversion.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

// ---- Page Up and Page Down in an editor under this layout ---------------

// The text editor of the document view with this layout, as the view gives it
// to a text too tall to wrap: a page's move is measured through the widget,
// whose layout knows exact places only for the lines it has laid out.
class page_keys_under_unwrapped_layout : public ::testing::Test {
protected:
    using view_type = text_document_view::text_view_type;

    void open(std::size_t lines, tmvc::position caret)
    {
        view.reset();
        text = std::make_unique<quobit::text::text_document>();
        std::wstring content;
        for (std::size_t i = 0; i < lines; ++i)
            content += (i ? L"\n" : L"") + std::wstring(L"line ") + std::to_wstring(i) + L" of the text";
        text->set_text(content);
        text->selection.set_selection(caret, caret);
        view = std::make_unique<view_type>(text->model, text->selection, text->controller);
        QTextDocument& document = *view->document();
        document.setDocumentLayout(new unwrapped_text_layout(&document));
        view->setLineWrapMode(QTextEdit::NoWrap);
        view->resize(500, 300);
        view->init();
        // The page's margins, as the document view writes them: formats only.
        QTextFrameFormat format = document.rootFrame()->frameFormat();
        format.setLeftMargin(50);
        format.setRightMargin(50);
        format.setTopMargin(100);
        {
            const auto formats_only = view->format_change();
            document.rootFrame()->setFrameFormat(format);
        }
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->ensureCursorVisible();
    }

    void TearDown() override
    {
        view.reset();
        text.reset();
    }

    std::unique_ptr<quobit::text::text_document> text;
    std::unique_ptr<view_type> view;
};

TEST_F(page_keys_under_unwrapped_layout, move_the_caret_and_the_view_a_page_and_stop_at_the_ends)
{
    enum class result { a_page, the_start, the_end };
    struct page_case {
        const char* name;
        tmvc::position caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        result expected;
    };
    const std::vector<page_case> cases = {
        {"Page Down", {200, 4}, Qt::Key_PageDown, Qt::NoModifier, result::a_page},
        {"Page Up", {200, 4}, Qt::Key_PageUp, Qt::NoModifier, result::a_page},
        {"Shift+Page Down selects", {200, 4}, Qt::Key_PageDown, Qt::ShiftModifier, result::a_page},
        {"Shift+Page Up selects", {200, 4}, Qt::Key_PageUp, Qt::ShiftModifier, result::a_page},
        {"Page Down near the end of the text", {2997, 4}, Qt::Key_PageDown, Qt::NoModifier, result::the_end},
        {"Shift+Page Down on the last line", {2999, 4}, Qt::Key_PageDown, Qt::ShiftModifier, result::the_end},
        {"Page Up near the start of the text", {3, 4}, Qt::Key_PageUp, Qt::NoModifier, result::the_start},
        {"Page Up far down the text", {2990, 4}, Qt::Key_PageUp, Qt::NoModifier, result::a_page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(3000, c.caret);
        ASSERT_NE(dynamic_cast<unwrapped_text_layout*>(view->document()->documentLayout()), nullptr);
        const bool down = c.key == Qt::Key_PageDown;
        const bool extend = c.modifiers.testFlag(Qt::ShiftModifier);
        const tmvc::test::caret_place before = tmvc::test::caret_place_of(*view);

        QTest::keyClick(view.get(), c.key, c.modifiers);
        const tmvc::position caret = text->selection.caret();
        EXPECT_EQ(text->selection.anchor(), extend ? c.caret : caret);
        EXPECT_TRUE(tmvc::test::caret_in_view(*view));
        switch (c.expected) {
        case result::the_start:
            EXPECT_EQ(caret, (tmvc::position{}));
            continue;
        case result::the_end:
            EXPECT_EQ(caret, text->model.end_position());
            continue;
        case result::a_page:
            break;
        }
        EXPECT_TRUE(tmvc::test::moved_a_page(*view, before, tmvc::test::caret_place_of(*view), down));
        // One row is one line: a page is the rows the viewport shows less one.
        const auto rows = std::size_t(view->viewport()->height() / before.on_screen.height());
        const std::size_t lines = down ? caret.line - c.caret.line : c.caret.line - caret.line;
        EXPECT_GE(lines + 2, rows);
        EXPECT_LE(lines, rows);

        QTest::keyClick(view.get(), down ? Qt::Key_PageUp : Qt::Key_PageDown, c.modifiers);
        EXPECT_EQ(text->selection.caret(), c.caret);
        EXPECT_EQ(text->selection.anchor(), c.caret);
        EXPECT_EQ(view->verticalScrollBar()->value(), before.scroll);
    }
}

TEST_F(page_keys_under_unwrapped_layout, pages_from_the_top_reach_the_end_and_come_back)
{
    // Page after page, each further down than any line laid out so far.
    open(500, {0, 2});
    std::size_t pages = 0;
    while (text->selection.caret() != text->model.end_position() && pages < 100) {
        const std::size_t line = text->selection.caret().line;
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        ++pages;
        ASSERT_GT(text->selection.caret().line, line) << pages;
        ASSERT_TRUE(tmvc::test::caret_in_view(*view)) << pages;
    }
    EXPECT_EQ(text->selection.caret(), text->model.end_position());
    EXPECT_GT(pages, 10u);
    for (std::size_t i = 0; i < pages; ++i)
        QTest::keyClick(view.get(), Qt::Key_PageUp);
    EXPECT_EQ(text->selection.caret(), (tmvc::position{}));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    QDir().mkpath(support::screenshot_dir());
    QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    const QString path = support::screenshot_dir() + "/page_down_unwrapped.png";
    EXPECT_TRUE(view->grab().save(path)) << path.toStdString();
}

} // namespace
} // namespace quobit::ui::test
