/*
 * Presses Page Up and Page Down in a shown text view whose document is laid out by
 * page_text_layout, and checks where the caret, the selection and the scroll bar end up. The
 * fixture's open() builds a new text and a new view over it, so a test calls it before it sends
 * keys. Keys go to the widget, and results are read back from the text's selection and the view's
 * scroll bar. One test runs single presses from a table, the other pages through a whole text and
 * back.
 */
#include "quobit/ui/editor/page_text_layout.h"

#include "quobit/text/text_document.h"
#include "quobit/ui/editor/text_document_view.h"
#include "support/build_tree_paths.h"
#include "tmvc/position.h"
#include "tmvc/qt/native/caret_place.h"

#include <QDir>
#include <QMarginsF>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

// The text editor of the document view with this layout: a page's move is
// measured through the widget, whose layout knows exact places only for the
// lines it has laid out.
class page_keys_under_page_layout : public ::testing::Test {
protected:
    using view_type = text_document_view::text_view_type;

    void open(std::size_t lines, tmvc::position caret)
    {
        // The old view was built on the old text's model, selection and controller, so it goes
        // before that text is replaced.
        view.reset();
        text = std::make_unique<quobit::text::text_document>();
        std::wstring content;
        for (std::size_t i = 0; i < lines; ++i)
            content += (i ? L"\n" : L"") + std::wstring(L"line ") + std::to_wstring(i) + L" of the text";
        text->set_text(content);
        text->selection.set_selection(caret, caret);
        view = std::make_unique<view_type>(text->model, text->selection, text->controller);
        QTextDocument& document = *view->document();
        // The document takes ownership of the layout, so the fixture never deletes it.
        auto* layout = new page_text_layout(&document);
        document.setDocumentLayout(layout);
        // The page's margins, as the document view gives them.
        layout->set_margins(QMarginsF(50, 100, 50, 0));
        // The side margins leave at most 400 px for the column, where each of these short lines
        // takes one row; the row count in the first test relies on that.
        view->resize(500, 300);
        view->init();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Puts the caret on screen, so that the place and scroll value measured before a key are
        // those of a visible caret.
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

TEST_F(page_keys_under_page_layout, move_the_caret_and_the_view_a_page_and_stop_at_the_ends)
{
    // the_start and the_end are the text's very ends, column included, not just its first or last
    // line.
    enum class result { a_page, the_start, the_end };
    struct page_case {
        const char* name;
        tmvc::position caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        result expected;
    };
    // In 3000 lines the last is 2999, so 2997 and 3 lie less than a page from an end, while 2990
    // has a full page above it.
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
        ASSERT_NE(dynamic_cast<page_text_layout*>(view->document()->documentLayout()), nullptr);
        const bool down = c.key == Qt::Key_PageDown;
        const bool extend = c.modifiers.testFlag(Qt::ShiftModifier);
        const tmvc::test::caret_place before = tmvc::test::caret_place_of(*view);

        QTest::keyClick(view.get(), c.key, c.modifiers);
        const tmvc::position caret = text->selection.caret();
        // With Shift the anchor stays where the caret began; without it nothing is selected, so
        // the anchor equals the caret.
        EXPECT_EQ(text->selection.anchor(), extend ? c.caret : caret);
        EXPECT_TRUE(tmvc::test::caret_in_view(*view));
        // Cases stopped by an end leave here through continue: their move is shorter than a page,
        // so the opposite key would not lead back to the starting line.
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
        // The counts are unsigned, so the order of subtraction follows the direction; a move the
        // wrong way wraps to a huge number and fails the upper bound.
        const std::size_t lines = down ? caret.line - c.caret.line : c.caret.line - caret.line;
        EXPECT_GE(lines + 2, rows);
        EXPECT_LE(lines, rows);

        // With Shift still held the selection shrinks back to nothing, so the caret and the anchor
        // meet at the start again.
        QTest::keyClick(view.get(), down ? Qt::Key_PageUp : Qt::Key_PageDown, c.modifiers);
        EXPECT_EQ(text->selection.caret(), c.caret);
        EXPECT_EQ(text->selection.anchor(), c.caret);
        EXPECT_EQ(view->verticalScrollBar()->value(), before.scroll);
    }
}

TEST_F(page_keys_under_page_layout, pages_from_the_top_reach_the_end_and_come_back)
{
    // Page after page, each further down than any line laid out so far.
    open(500, {0, 2});
    std::size_t pages = 0;
    while (text->selection.caret() != text->model.end_position() && pages < 100) {
        const std::size_t line = text->selection.caret().line;
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        ++pages;
        // No press can go below the last line, so the press that reaches it must also take the
        // caret to its end.
        ASSERT_GT(text->selection.caret().line, line) << pages;
        ASSERT_TRUE(tmvc::test::caret_in_view(*view)) << pages;
    }
    EXPECT_EQ(text->selection.caret(), text->model.end_position());
    EXPECT_GT(pages, 10u);
    // The last Page Down may be cut short, so as many full pages up stop at the text's start, at
    // column 0 rather than the 2 it began with.
    for (std::size_t i = 0; i < pages; ++i)
        QTest::keyClick(view.get(), Qt::Key_PageUp);
    EXPECT_EQ(text->selection.caret(), (tmvc::position{}));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // Saving an image does not create its directory.
    QDir().mkpath(support::screenshot_dir());
    QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    const QString path = support::screenshot_dir() + "/page_down_page_layout.png";
    EXPECT_TRUE(view->grab().save(path)) << path.toStdString();
}

} // namespace
} // namespace quobit::ui::test
