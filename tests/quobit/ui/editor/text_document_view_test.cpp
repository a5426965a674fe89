#include "quobit/text/text_action.h"
#include "quobit/text/text_modification.h"
#include "quobit/ui/editor/page_text_layout.h"
#include "quobit/ui/editor/text_action_widget.h"
#include "quobit/ui/editor/text_modification_widget.h"
#include "quobit/ui/text_actions/text_action_menu_widget.h"
#include "quobit/ui/text_actions/text_document_context_menu.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include "quobit/ui/editor/text_document_view_fixture.h"
#include "support/build_tree_paths.h"
#include "support/repeated_text.h"
#include "support/wait_until.h"
#include "tmvc/qt/native/caret_place.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quobit::ui::test {
namespace {

using tmvc::position;

// Gives the view a size whose editor has `width` pixels beside its scroll
// bar: room for the page and, past 800 pixels, for the margins beside it.
void set_editor_width(text_document_view& view, int width, int height = 600)
{
    view.resize(width + 40, height);
    const QTextEdit& edit = *view.text_view();
    const int room = edit.width() - edit.verticalScrollBar()->width();
    view.resize(view.width() + width - room, height);
}

struct margins {
    int left;
    int right;
    int top;
    friend bool operator==(const margins&, const margins&) = default;
};

page_text_layout& layout_of(QTextEdit& edit)
{
    auto* layout = dynamic_cast<page_text_layout*>(edit.document()->documentLayout());
    EXPECT_NE(layout, nullptr);
    return *layout;
}

// The text's margins inside the page, as the view gave them to its layout.
margins margins_of(QTextEdit& edit)
{
    const QMarginsF m = layout_of(edit).margins();
    return {int(m.left()), int(m.right()), int(m.top())};
}

// The widget's button for the toolbar entry with that text.
QToolButton* button_of(QWidget& popup, const QString& text)
{
    auto* toolbar = popup.findChild<QToolBar*>();
    if (!toolbar)
        return nullptr;
    for (QAction* a : toolbar->actions())
        if (a->text() == text)
            return qobject_cast<QToolButton*>(toolbar->widgetForAction(a));
    return nullptr;
}

// Where a popup over a range starting at `begin` belongs: its bottom 5 px
// above the top of the first character, left-aligned with it.
QPoint expected_place(QTextEdit& edit, const position& begin, const QWidget& popup)
{
    const QTextBlock block = edit.document()->findBlockByNumber(int(begin.line));
    QTextCursor cursor(edit.document());
    cursor.setPosition(block.position() + int(begin.column));
    const QRect rect = edit.cursorRect(cursor);
    return {rect.left(), rect.top() - popup.sizeHint().height() - 5};
}

TEST_F(text_document_view_test, an_800_pixel_page_is_centred_in_the_editor)
{
    // The page is the viewport, the room beside it the editor's; the text
    // keeps 50 px from the page's sides, and 100 px from its top once there
    // are 50 px beside the page.
    struct row {
        int width;
        int page;
        int page_left;
        margins expected;
    };
    const std::vector<row> table = {
        {1000, 800, 100, {50, 50, 100}}, {801, 800, 0, {50, 50, 50}}, {899, 800, 49, {50, 50, 50}},
        {900, 800, 50, {50, 50, 100}},   {700, 700, 0, {50, 50, 50}},
    };
    make_view();
    view->show();
    for (const row& r : table) {
        set_editor_width(*view, r.width);
        EXPECT_EQ(edit().viewport()->width(), r.page) << r.width;
        EXPECT_EQ(edit().viewport()->x(), r.page_left) << r.width;
        EXPECT_EQ(margins_of(edit()), r.expected) << r.width;
    }
}

TEST_F(text_document_view_test, the_same_size_again_does_not_lay_the_document_out_again)
{
    make_view();
    view->show();
    set_editor_width(*view, 1000);
    (void)support::deliver_events();
    page_text_layout& layout = layout_of(edit());
    ASSERT_TRUE(layout.is_laid_out(0));
    const std::uint64_t made = layout.layouts_made();
    QSignalSpy changes(edit().document(), &QTextDocument::contentsChange);
    QResizeEvent same(view->size(), view->size());
    QApplication::sendEvent(view.get(), &same);

    // A new width that leaves the page as it is, or that only takes the room
    // above the page away, lays nothing out again, and nothing is ever
    // written into the document.
    set_editor_width(*view, 950);
    EXPECT_EQ(edit().viewport()->width(), 800);
    set_editor_width(*view, 850);
    EXPECT_EQ(margins_of(edit()), (margins{50, 50, 50}));
    (void)support::deliver_events();
    EXPECT_EQ(layout.layouts_made(), made);
    EXPECT_TRUE(layout.is_laid_out(0));
    EXPECT_EQ(changes.count(), 0);
}

// A text of `count` short lines.
std::wstring many_lines(int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += L"line " + std::to_wstring(i) + L"\n";
    return text;
}

// Scrolled as far as it goes: how far the top of the last line is from the
// top of the viewport.
int last_line_from_the_top(QTextEdit& edit)
{
    (void)support::deliver_events();
    QScrollBar& bar = *edit.verticalScrollBar();
    bar.setValue(bar.maximum());
    const QTextBlock last = edit.document()->lastBlock();
    QTextCursor cursor(last);
    cursor.movePosition(QTextCursor::EndOfBlock);
    return edit.cursorRect(cursor).top();
}

TEST_F(text_document_view_test, the_room_beside_the_page_takes_clicks_and_the_wheel)
{
    // Outside the page, as inside it: a click puts the caret on the line
    // beside it (its start on the left, its end on the right) and the wheel
    // scrolls the text.
    text().set_text(many_lines(300));
    make_view();
    view->show();
    set_editor_width(*view, 1000, 500);
    (void)support::deliver_events();
    QWidget& page = *edit().viewport();
    ASSERT_EQ(page.x(), 100);
    const int y = edit().cursorRect(QTextCursor(edit().document()->findBlockByNumber(5))).center().y();
    QTest::mouseClick(&edit(), Qt::LeftButton, Qt::NoModifier, QPoint(20, page.y() + y));
    EXPECT_EQ(text().selection.caret(), (tmvc::position{5, 0}));
    QTest::mouseClick(&edit(), Qt::LeftButton, Qt::NoModifier, QPoint(page.geometry().right() + 20, page.y() + y));
    EXPECT_EQ(text().selection.caret(), (tmvc::position{5, text().model.line_length(5)}));

    QScrollBar& bar = *edit().verticalScrollBar();
    ASSERT_EQ(bar.value(), 0);
    const QPoint beside(20, 100);
    QWheelEvent wheel(beside, edit().mapToGlobal(beside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&edit(), &wheel);
    EXPECT_GT(bar.value(), 0);
}

TEST_F(text_document_view_test, the_last_line_can_be_scrolled_up_to_the_top_of_the_view)
{
    // Short and long texts, in viewports of several heights: the room under
    // the last line is the viewport's height less one line, part of the
    // layout's size, none of it in the document (whose root frame stays as
    // it is for every height).
    make_view();
    view->show();
    const int spacing = QFontMetrics(edit().font()).lineSpacing();
    const QTextFrameFormat frame = edit().document()->rootFrame()->frameFormat();
    for (const std::wstring& content : {std::wstring(L"one line"), many_lines(300)}) {
        text().set_text(content);
        for (const int height : {500, 300, 700}) {
            set_editor_width(*view, 1000, height);
            (void)support::deliver_events();
            EXPECT_EQ(edit().document()->rootFrame()->frameFormat(), frame);
            EXPECT_NEAR(layout_of(edit()).room(), edit().viewport()->height() - spacing, 2) << height;
            const int top = last_line_from_the_top(edit());
            EXPECT_GE(top, 0) << height;
            EXPECT_LE(top, spacing) << height;
        }
    }
}

// Whether the editor has laid out the block `number` (its lines are known).
// Whether line `line` of the text is in the editor's document and laid out.
bool laid_out(QTextEdit& edit, int line)
{
    const int first = int(tmvc::qt::native::first_line_of(*edit.document()));
    const QTextBlock block = edit.document()->findBlockByNumber(line - first);
    return line >= first && block.isValid() && block.layout() && block.layout()->lineCount() > 0;
}

TEST_F(text_document_view_test, a_long_text_shows_with_its_margins_and_only_its_start_laid_out)
{
    // The rest of the text is laid out when it is shown: new margins and a
    // new width lay out only what is in view.
    text().set_text(many_lines(20000));
    make_view();
    view->show();
    EXPECT_TRUE(laid_out(edit(), 0));
    EXPECT_FALSE(laid_out(edit(), 19999));

    for (const int width : {1000, 850, 700}) {
        set_editor_width(*view, width);
        EXPECT_EQ(margins_of(edit()), (margins{50, 50, width >= 900 ? 100 : 50})) << width;
        EXPECT_TRUE(laid_out(edit(), 0)) << width;
        EXPECT_FALSE(laid_out(edit(), 19999)) << width;
    }
}

TEST_F(text_document_view_test, a_new_height_writes_nothing_into_the_document_and_keeps_the_view_in_place)
{
    // A new height used to write a new bottom margin into the document, which
    // laid all of it out again (seconds for a large text, and for good past
    // the layout's largest coordinate). Now it gives the layout a new room
    // under the last line and nothing else. Each row changes the height from
    // the one before; the view is in the middle of the text or at its end.
    struct row {
        const char* what;
        int by;
        bool at_the_end;
    };
    const std::vector<row> table = {
        {"lower", -100, false},
        {"higher", 150, false},
        {"lower at the end", -300, true},
        {"higher at the end", 250, true},
    };
    text().set_text(many_lines(20000));
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    QTextDocument& document = *edit().document();
    (void)support::deliver_events();
    page_text_layout& layout = layout_of(edit());
    const QTextFrameFormat format = document.rootFrame()->frameFormat();
    const int spacing = QFontMetrics(edit().font()).lineSpacing();
    QScrollBar& bar = *edit().verticalScrollBar();
    for (const row& r : table) {
        bar.setValue(r.at_the_end ? bar.maximum() : bar.maximum() / 2);
        (void)support::deliver_events();
        const int value = bar.value();
        const auto top_line = view->text_view()->position_at(QPoint(0, 0)).line;
        ASSERT_GT(top_line, 1000u) << r.what;
        const qreal text_height = layout.documentSize().height() - layout.room();
        const std::uint64_t made = layout.layouts_made();

        view->resize(view->width(), view->height() + r.by);
        (void)support::deliver_events();
        // The editor's document changes only by the lines that come into
        // view.
        EXPECT_TRUE(shows_text()) << r.what;
        EXPECT_EQ(document.rootFrame()->frameFormat(), format) << r.what;
        EXPECT_DOUBLE_EQ(layout.documentSize().height() - layout.room(), text_height) << r.what;
        // Only lines that came into view were laid out.
        EXPECT_LE(layout.layouts_made() - made, std::uint64_t(std::max(0, r.by) / spacing + 2)) << r.what;
        EXPECT_EQ(bar.value(), value) << r.what;
        EXPECT_EQ(view->text_view()->position_at(QPoint(0, 0)).line, top_line) << r.what;
        const int top = last_line_from_the_top(edit());
        EXPECT_GE(top, 0) << r.what;
        EXPECT_LE(top, spacing) << r.what;
    }
}

// The caret at the end of the text.
void caret_at_the_end(quobit::text::text_document& text, QTextEdit& /*edit*/)
{
    const tmvc::position end = text.model.end_position();
    text.controller.select(end, end);
    (void)support::deliver_events();
}

// The number of the line at the top of the viewport.
// The line of the text at the top of the view.
int first_shown(QTextEdit& edit)
{
    return int(tmvc::qt::native::caret_of(edit.cursorForPosition(QPoint(0, 0))).line);
}

// Whether the viewport shows the caret.
bool caret_shown(QTextEdit& edit)
{
    return edit.viewport()->rect().intersects(edit.cursorRect());
}

// Whether the view shows some text: its top is not under the top of the
// last line (it never shows nothing but the room under the last line).
bool text_in_view(QTextEdit& edit)
{
    const page_text_layout& layout = layout_of(edit);
    const int last = layout.line_count() - 1;
    return edit.verticalScrollBar()->value() <= layout.block_top(last) + layout.block_height(last);
}

// Whether text fills the view down to its bottom row, or the view is at the
// top of the text: not the last line at the top and white below it while
// text lies above.
bool view_full_of_text(QTextEdit& edit)
{
    const auto& layout = *static_cast<const page_text_layout*>(edit.document()->documentLayout());
    const int top = edit.verticalScrollBar()->value();
    const qreal text_end = layout.documentSize().height() - layout.room();
    return top == 0 || text_end >= top + edit.viewport()->height() - layout.row_height();
}

TEST_F(text_document_view_test, with_the_caret_at_the_end_a_new_size_keeps_the_caret_and_the_text_in_view)
{
    // A narrower window with the caret at the end used to leave only the last
    // line at the top of the page and white below, for good. Each row
    // changes the editor from the one before; long lines wrap into more rows
    // at every narrower page. Only what is shown is laid out again.
    struct row {
        const char* what;
        QSize by;
    };
    const std::vector<row> table = {
        {"lower", {0, -100}},
        {"higher", {0, 150}},
        {"narrower", {-160, 0}},
        {"wider", {160, 0}},
        {"both, the page as it was", {-50, -50}},
        {"narrower than the page", {-300, 0}},
        {"much narrower", {-250, 0}},
        {"wider again", {550, 0}},
        {"maximised", {600, 300}},
        {"restored", {-600, -300}},
    };
    std::wstring content;
    for (int i = 0; i < 3000; ++i)
        content += L"line " + std::to_wstring(i) + L" " + std::wstring(std::size_t(i % 7) * 30, L'w') + L" end\n";
    text().set_text(content);
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    caret_at_the_end(text(), edit());
    page_text_layout& layout = layout_of(edit());
    const auto last = text().model.line_count() - 1;
    for (const row& r : table) {
        const std::uint64_t made = layout.layouts_made();
        view->resize(view->size() + r.by);
        (void)support::deliver_events();
        const int room = edit().width() - edit().verticalScrollBar()->width();
        EXPECT_EQ(margins_of(edit()), (margins{50, 50, room >= 900 ? 100 : 50})) << r.what;
        EXPECT_TRUE(caret_shown(edit())) << r.what;
        EXPECT_TRUE(text_in_view(edit())) << r.what;
        // The view is full of text above the caret's line.
        EXPECT_LT(view->text_view()->position_at(QPoint(60, 0)).line, last - 3) << r.what;
        EXPECT_LT(layout.layouts_made() - made, 200u) << r.what;
        EXPECT_EQ(edit().textCursor().position(), edit().document()->characterCount() - 1) << r.what;
    }
}

TEST_F(text_document_view_test, after_a_new_font_undo_or_a_delete_the_caret_and_the_text_stay_in_view)
{
    // Each step from the one before: the caret's line stays in view and the
    // view is never left showing nothing but the room under the last line.
    text().set_text(many_lines(3000));
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    caret_at_the_end(text(), edit());
    QTextEdit& edit = this->edit();
    struct row {
        const char* what;
        std::function<void()> step;
    };
    QFont font = QApplication::font();
    const std::vector<row> table = {
        {"a larger font",
         [&] {
             font.setPixelSize(40);
             fonts.set_font(font);
         }},
        {"a smaller font",
         [&] {
             font.setPixelSize(9);
             fonts.set_font(font);
         }},
        {"a large paste at the end", [&] { text().controller.replace_selection(utf::to_utf16(many_lines(2000))); }},
        {"its undo", [&] { QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier); }},
        {"everything deleted but the start",
         [&] {
             text().controller.select({5, 0}, text().model.end_position());
             QTest::keyClick(&edit, Qt::Key_Delete);
         }},
        {"its undo", [&] { QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier); }},
        {"all deleted",
         [&] {
             QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(&edit, Qt::Key_Delete);
         }},
    };
    for (const row& r : table) {
        r.step();
        (void)support::deliver_events();
        EXPECT_TRUE(caret_shown(edit)) << r.what;
        EXPECT_TRUE(text_in_view(edit)) << r.what;
        EXPECT_TRUE(view_full_of_text(edit)) << r.what;
        EXPECT_TRUE(shows_text()) << r.what;
    }
}

TEST_F(text_document_view_test, typing_and_undo_on_the_last_line_leave_the_scroll_range_alone)
{
    // The room under the last line is scroll range of the view's own. Asked
    // to show a caret on the last line, the widget used to set the range for
    // the text alone and the view to set it back: twice a key, each time
    // laying out the scroll bars and repainting them. A caret out of view is
    // still brought into it.
    text().set_text(many_lines(300));
    make_view();
    view->show();
    set_editor_width(*view, 1000, 500);
    caret_at_the_end(text(), edit());
    QScrollBar& bar = *edit().verticalScrollBar();
    const int maximum = bar.maximum();
    const std::u16string before = text().model.text();
    const auto caret_shown = [&] { return edit().viewport()->rect().contains(edit().cursorRect()); };
    ASSERT_TRUE(caret_shown());

    QSignalSpy range(&bar, &QScrollBar::rangeChanged);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(&edit(), "x");
        (void)support::deliver_events();
        QTest::keyClick(&edit(), Qt::Key_Z, Qt::ControlModifier);
        (void)support::deliver_events();
    }
    EXPECT_EQ(range.count(), 0);
    EXPECT_EQ(bar.maximum(), maximum);
    EXPECT_TRUE(caret_shown());
    EXPECT_EQ(text().model.text(), before);

    bar.setValue(0);
    QTest::keyClicks(&edit(), "y");
    (void)support::deliver_events();
    EXPECT_TRUE(caret_shown());
    EXPECT_EQ(text().model.text(), before + u"y");
}

TEST_F(text_document_view_test, a_large_text_shows_at_once_its_editor_holding_the_lines_near_the_view)
{
    // The editor's document holds the lines around the caret, under the
    // view's own layout, which places every line of the text; an edit of
    // the model far from them (an agent's, say) changes none of its blocks.
    std::wstring content;
    for (int i = 0; i < 40000; ++i)
        content += L"FIELD\tZWEI\t\u6F22\u5B57 " + std::to_wstring(i) + L"\n";
    content += L"the end";
    text().set_text(content);
    text().selection.set_selection({39000, 2}, {39000, 2});
    make_view();
    EXPECT_TRUE(text().takes_input());
    EXPECT_FALSE(edit().isReadOnly());
    view->show();
    set_editor_width(*view, 1000, 600);
    (void)support::deliver_events();
    const int blocks = edit().document()->blockCount();
    EXPECT_LT(blocks, 1000);
    text().controller.insert_at({0, 0}, utf::to_utf16(L"new first line\n"));
    (void)support::deliver_events();
    EXPECT_EQ(edit().document()->blockCount(), blocks);
    EXPECT_TRUE(shows_text());

    // Under the view's own layout, with the page's margins, laid out only
    // around the caret, which is in view.
    page_text_layout& layout = layout_of(edit());
    EXPECT_EQ(layout.line_count(), 40002);
    EXPECT_EQ(margins_of(edit()), (margins{50, 50, 100}));
    EXPECT_TRUE(caret_shown(edit()));
    EXPECT_EQ(tmvc::qt::native::caret_of(edit().textCursor()), (position{39001, 2}));
    EXPECT_FALSE(laid_out(edit(), 20000));
    EXPECT_LT(layout.layouts_made(), 200u);

    QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&edit(), "z");
    (void)support::deliver_events();
    EXPECT_TRUE(caret_shown(edit()));
    EXPECT_EQ(text().get_text(), L"new first line\n" + content + L"z");
    EXPECT_TRUE(shows_text());
}

TEST_F(text_document_view_test, a_view_closed_while_its_scroll_range_moves_runs_nothing_on_itself)
{
    // The editor goes after the rest of the view, and its scroll range
    // moves while it does: a composition still shown is committed as the
    // focus leaves it, into a long text still being measured. The sanitizer
    // stops at any call into the part of the view already gone.
    std::wstring many_lines;
    for (int i = 0; i < 20000; ++i)
        many_lines +=
            L"a line " + std::to_wstring(i) + L" that wraps " + std::wstring(std::size_t(i % 7) * 40, L'w') + L"\n";
    const std::wstring long_line = std::wstring(300000, L'\x4E2D') + L"\nend";
    struct teardown_case {
        const char* name;
        const std::wstring* content;
        bool to_end;
        bool composing;
    };
    const teardown_case cases[] = {
        {"many lines being measured", &many_lines, false, false},
        {"many lines, composing at the end", &many_lines, true, true},
        {"one long line held in part, composing at the end", &long_line, true, true},
        {"one long line held in part, composing at its start", &long_line, false, true},
    };
    for (const teardown_case& c : cases) {
        SCOPED_TRACE(c.name);
        text().set_text(*c.content);
        make_view();
        view->show();
        set_editor_width(*view, 900, 500);
        view->activateWindow();
        edit().setFocus();
        if (c.to_end)
            QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
        QScrollBar& bar = *edit().verticalScrollBar();
        bar.setValue(bar.maximum() / 2);
        view->resize(700, 400);
        if (c.composing) {
            QInputMethodEvent composing(QStringLiteral("\u4E2D\u6587\u5B57"), {});
            QCoreApplication::sendEvent(&edit(), &composing);
        }
        view.reset();
        (void)support::deliver_events();
    }
}

TEST_F(text_document_view_test, a_text_taller_than_the_widgets_layout_stays_wrapped_usable_and_whole)
{
    // Past about 8.4 million pixels the widget's own layout could lay out one
    // line for good (after Ctrl+End, say), so a text that tall used to be
    // shown without wrapping. A large font makes a small text of wrapping
    // lines that tall: it stays wrapped at the page, and Ctrl+End, a new
    // height, a new width and a typed key each come back, the editor showing
    // the whole text as the model holds it.
    constexpr int layout_limit = 8388607;
    QFont large = QApplication::font();
    large.setPixelSize(100);
    fonts.set_font(large);
    const QFontMetrics metrics(large);
    // Four rows each in the page's 700-pixel column.
    const std::wstring line(std::size_t(4 * 700 / metrics.averageCharWidth()), L'w');
    const int lines = layout_limit / (4 * metrics.lineSpacing()) + 1000;
    std::wstring content;
    for (int i = 0; i < lines; ++i)
        content += line + L" w\n";
    text().set_text(content);
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    (void)support::deliver_events();
    EXPECT_EQ(edit().lineWrapMode(), QTextEdit::WidgetWidth);
    // The page starts where it did and ends 800 px further.
    EXPECT_EQ(edit().viewport()->x(), 100);
    EXPECT_EQ(edit().viewport()->width(), 800);

    QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
    (void)support::deliver_events();
    EXPECT_EQ(text().get_selection().end, text().model.end_position());
    EXPECT_TRUE(caret_shown(edit()));
    view->resize(view->width(), view->height() - 100);
    (void)support::deliver_events();
    view->resize(view->width() - 160, view->height());
    (void)support::deliver_events();
    EXPECT_TRUE(caret_shown(edit()));
    // A line of the text above the end (the first that the editor holds)
    // wraps as any other.
    ASSERT_LT(view->text_view()->first_line(), std::size_t(lines));
    const QTextBlock far = edit().document()->firstBlock();
    edit().document()->documentLayout()->blockBoundingRect(far);
    EXPECT_GE(far.layout()->lineCount(), 4);
    QTest::keyClicks(&edit(), "z");
    (void)support::deliver_events();

    EXPECT_EQ(text().get_text(), content + L"z");
    EXPECT_TRUE(shows_text());
    EXPECT_EQ(edit().lineWrapMode(), QTextEdit::WidgetWidth);
}

// Lines too many for the widget's layout's largest coordinate (about 8.4
// million pixels) at a large font, there before the view or pasted into it. Laid out across that coordinate (the paste itself, new
// margins for a new width, a new font), the widget's layout used to look for
// a page break for good. With the caret at the end, new widths (narrower than
// the page, and one that gives the page its room above), a new font, a new
// height and a typed key each come back, and the text stays whole, the caret
// in view.
class too_many_lines_test : public text_document_view_test {
protected:
    void expect_usable(bool pasted);
};

void too_many_lines_test::expect_usable(bool pasted)
{
    constexpr int layout_limit = 8388607;
    QFont large = QApplication::font();
    large.setPixelSize(100);
    fonts.set_font(large);
    const std::wstring content =
        support::repeated(L"ab\n", std::size_t(layout_limit / QFontMetrics(large).lineSpacing() + 20000));
    text().set_text(pasted ? L"" : content);
    make_view();
    QTextEdit& edit = this->edit();
    view->show();
    set_editor_width(*view, 700, 600);
    (void)support::deliver_events();
    if (pasted) {
        text().controller.insert_at({0, 0}, utf::to_utf16(content));
        (void)support::deliver_events();
    }
    EXPECT_EQ(edit.lineWrapMode(), QTextEdit::WidgetWidth);

    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    (void)support::deliver_events();
    const auto caret_shown = [&] { return edit.viewport()->rect().intersects(edit.cursorRect()); };
    for (const int width : {640, 1000, 760}) {
        set_editor_width(*view, width, 600);
        (void)support::deliver_events();
        EXPECT_TRUE(caret_shown()) << width;
    }
    large.setPixelSize(99);
    fonts.set_font(large);
    (void)support::deliver_events();
    view->resize(view->width(), view->height() - 100);
    (void)support::deliver_events();
    QTest::keyClicks(&edit, "z");
    (void)support::deliver_events();

    EXPECT_EQ(text().get_text(), content + L"z");
    EXPECT_TRUE(shows_text());
    EXPECT_TRUE(caret_shown());
    // The last line can still be scrolled up to the top of the view, and no
    // further.
    EXPECT_EQ(last_line_from_the_top(edit), 0);
}

TEST_F(too_many_lines_test, there_before_the_view)
{
    expect_usable(false);
}

TEST_F(too_many_lines_test, pasted_into_the_shown_view)
{
    expect_usable(true);
}

TEST_F(text_document_view_test, lines_past_the_widgets_largest_coordinate_are_shown_and_edited_at_the_end)
{
    // The widget's own layout counts in 1/64 px in 32 bits: past about 33.5
    // million pixels (two million lines of a small font) it could place no
    // line, and laying out that many lines kept the window busy for most of
    // a minute. Ctrl+End now shows the last line at once, where a click and
    // a typed key find it, and Ctrl+Home the first again.
    constexpr double fixed_point_limit = 2147483647.0 / 64;
    QFont large = QApplication::font();
    large.setPixelSize(300);
    fonts.set_font(large);
    const auto lines = std::size_t(fixed_point_limit / QFontMetrics(large).lineSpacing() + 1000);
    const std::wstring content = support::repeated(L"ab\n", lines) + L"the end";
    text().set_text(content);
    make_view();
    view->show();
    set_editor_width(*view, 1000, 900);
    (void)support::deliver_events();
    ASSERT_EQ(edit().lineWrapMode(), QTextEdit::WidgetWidth);

    // The rows of the viewport that show some glyph.
    const auto inked_rows = [&] {
        const QImage shown = edit().viewport()->grab().toImage();
        const QRgb base = edit().palette().color(QPalette::Base).rgb();
        int rows = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != base) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    const tmvc::position end = text().model.end_position();
    QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
    (void)support::deliver_events();
    EXPECT_EQ(text().get_selection().end, end);
    EXPECT_GT(edit().verticalScrollBar()->value(), fixed_point_limit);
    const QRect caret = edit().cursorRect();
    EXPECT_TRUE(edit().viewport()->rect().contains(caret));
    EXPECT_GT(inked_rows(), 100);

    // A click on the last line, then a typed key.
    QTest::mouseClick(edit().viewport(), Qt::LeftButton, Qt::NoModifier,
                      edit().cursorRect(QTextCursor(edit().document()->lastBlock())).center());
    EXPECT_EQ(text().selection.caret(), (tmvc::position{end.line, 0}));
    QTest::keyClicks(&edit(), "z");
    (void)support::deliver_events();
    EXPECT_EQ(text().get_text(), support::repeated(L"ab\n", lines) + L"zthe end");
    EXPECT_TRUE(shows_text());
    EXPECT_TRUE(edit().viewport()->rect().contains(edit().cursorRect()));
    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/text_document_view_far_end.png";
    EXPECT_TRUE(view->grab().save(path)) << path.toStdString();

    QTest::keyClick(&edit(), Qt::Key_Home, Qt::ControlModifier);
    (void)support::deliver_events();
    EXPECT_LE(edit().verticalScrollBar()->value(), 100);
    EXPECT_TRUE(edit().viewport()->rect().contains(edit().cursorRect()));
    EXPECT_EQ(edit().cursorForPosition(edit().cursorRect().center()).blockNumber(), 0);
    EXPECT_GT(inked_rows(), 100);
}

TEST_F(text_document_view_test, page_keys_move_the_caret_a_page_and_the_view_with_it)
{
    // Lines that wrap into several rows of the page, in the view with its
    // margins and the room under the last line.
    std::wstring content;
    for (int i = 0; i < 300; ++i)
        content += L"line " + std::to_wstring(i) + L" " + support::repeated(L"word ", 30) + L"\n";
    text().set_text(content);
    make_view();
    view->show();
    set_editor_width(*view, 1000, 500);
    (void)support::deliver_events();
    ASSERT_NE(edit().lineWrapMode(), QTextEdit::NoWrap);
    text().selection.set_selection({100, 3}, {100, 3});
    (void)support::deliver_events();

    tmvc::test::caret_place before = tmvc::test::caret_place_of(edit());
    QTest::keyClick(&edit(), Qt::Key_PageDown);
    (void)support::deliver_events();
    EXPECT_TRUE(tmvc::test::moved_a_page(edit(), before, tmvc::test::caret_place_of(edit()), true));
    EXPECT_GT(text().selection.caret().line, 100u);
    EXPECT_FALSE(text().has_selection());
    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/text_document_view_page_down.png";
    EXPECT_TRUE(view->grab().save(path)) << path.toStdString();

    before = tmvc::test::caret_place_of(edit());
    const position from = text().selection.caret();
    QTest::keyClick(&edit(), Qt::Key_PageUp, Qt::ShiftModifier);
    (void)support::deliver_events();
    EXPECT_TRUE(tmvc::test::moved_a_page(edit(), before, tmvc::test::caret_place_of(edit()), false));
    EXPECT_EQ(text().selection.anchor(), from);
    EXPECT_EQ(text().selection.caret(), (position{100, 3}));

    // At the end of the text Page Down stays there; Page Up goes a page back.
    QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
    (void)support::deliver_events();
    QTest::keyClick(&edit(), Qt::Key_PageDown);
    (void)support::deliver_events();
    EXPECT_EQ(text().selection.caret(), text().model.end_position());
    EXPECT_TRUE(tmvc::test::caret_in_view(edit()));
    before = tmvc::test::caret_place_of(edit());
    QTest::keyClick(&edit(), Qt::Key_PageUp);
    (void)support::deliver_events();
    EXPECT_TRUE(tmvc::test::moved_a_page(edit(), before, tmvc::test::caret_place_of(edit()), false));
}

TEST_F(text_document_view_test, page_keys_move_a_page_far_down_past_the_widgets_largest_coordinate)
{
    // Past the widget's largest coordinate, where the view's layout knows
    // exact places only for the lines it has laid out: pages up from the end
    // and back down.
    constexpr double fixed_point_limit = 2147483647.0 / 64;
    QFont large = QApplication::font();
    large.setPixelSize(300);
    fonts.set_font(large);
    const auto lines = std::size_t(fixed_point_limit / QFontMetrics(large).lineSpacing() + 1000);
    text().set_text(support::repeated(L"ab\n", lines) + L"the end");
    make_view();
    view->show();
    set_editor_width(*view, 1000, 1500);
    (void)support::deliver_events();

    QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
    (void)support::deliver_events();
    const position end = text().model.end_position();
    ASSERT_EQ(text().selection.caret(), end);
    // At the start of the last line, under the short lines above it.
    QTest::keyClick(&edit(), Qt::Key_Home);
    (void)support::deliver_events();
    for (int page = 0; page < 3; ++page) {
        const tmvc::test::caret_place before = tmvc::test::caret_place_of(edit());
        const std::size_t line = text().selection.caret().line;
        QTest::keyClick(&edit(), Qt::Key_PageUp);
        (void)support::deliver_events();
        EXPECT_TRUE(tmvc::test::moved_a_page(edit(), before, tmvc::test::caret_place_of(edit()), false)) << page;
        EXPECT_LT(text().selection.caret().line, line) << page;
    }
    EXPECT_GT(edit().verticalScrollBar()->value(), fixed_point_limit);
    // Back to the last line, then on to its end.
    for (int page = 0; page < 4; ++page) {
        QTest::keyClick(&edit(), Qt::Key_PageDown, Qt::ShiftModifier);
        (void)support::deliver_events();
        EXPECT_TRUE(tmvc::test::caret_in_view(edit())) << page;
    }
    EXPECT_EQ(text().selection.caret(), end);
    EXPECT_LT(text().selection.anchor().line, end.line);
}

// Tall texts of several kinds, each through what used to freeze the window:
// Ctrl+End, a new width, Enter near the end and a paste of long lines. Each
// returns, the caret in view, the text whole in the model and the editor.
struct tall_text {
    const char* what;
    std::wstring content;
};

class tall_text_test : public text_document_view_test, public ::testing::WithParamInterface<tall_text> {};

TEST_P(tall_text_test, goes_through_the_end_a_new_width_enter_and_a_paste)
{
    const tall_text& t = GetParam();
    text().set_text(t.content);
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    (void)support::deliver_events();
    QTextEdit& edit = this->edit();
    page_text_layout& layout = layout_of(edit);
    const int blocks = int(text().model.line_count());

    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    (void)support::deliver_events();
    EXPECT_TRUE(caret_shown(edit)) << t.what;
    // The end shown at once: the lines above it are placed by estimate.
    EXPECT_LT(layout.layouts_made(), std::uint64_t(blocks / 4 + 200)) << t.what;

    set_editor_width(*view, 640, 600);
    (void)support::deliver_events();
    EXPECT_TRUE(caret_shown(edit)) << t.what;
    EXPECT_TRUE(text_in_view(edit)) << t.what;

    text().controller.select({text().model.line_count() - 3, 8}, {text().model.line_count() - 3, 8});
    QTest::keyClick(&edit, Qt::Key_Return);
    (void)support::deliver_events();
    EXPECT_TRUE(caret_shown(edit)) << t.what;

    const std::wstring pasted = L"\n" + std::wstring(100000, L'W') + L"\n" + std::wstring(100000, L'x');
    QGuiApplication::clipboard()->setText(utf::to_qstring(pasted));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    (void)support::deliver_events();
    EXPECT_TRUE(caret_shown(edit)) << t.what;
    EXPECT_TRUE(text_in_view(edit)) << t.what;
    EXPECT_EQ(text().model.line_count(), std::size_t(blocks) + 3) << t.what;
    EXPECT_TRUE(shows_text()) << t.what;
}

std::vector<tall_text> tall_texts()
{
    std::wstring table;
    for (int row = 0; row < 20000; ++row) {
        for (int field = 0; field < 20; ++field)
            table += L"field " + std::to_wstring(row % 97) + L"\t";
        table += L"\n";
    }
    std::wstring capitals;
    for (int row = 0; row < 20000; ++row)
        capitals += L"WORDS IN CAPITALS MAKE WIDER LINES THAN THE AVERAGE CHARACTER " + std::to_wstring(row) + L"\n";
    std::wstring mixed;
    for (int row = 0; row < 3000; ++row)
        mixed += L"\x65E5\x672C\x8A9E \xD83D\xDE00\tshort\n" + std::wstring(row % 50 == 0 ? 10000 : 20, L'a') + L"\n";
    return {
        {"a table of tab-separated fields", table}, {"capitals", capitals}, {"mixed, with a few long lines", mixed}};
}

INSTANTIATE_TEST_SUITE_P(texts, tall_text_test, ::testing::ValuesIn(tall_texts()));

TEST_F(text_document_view_test, enter_lays_out_again_only_the_lines_it_changes)
{
    text().set_text(many_lines(2000));
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    text().controller.select({10, 3}, {10, 3});
    (void)support::deliver_events();
    page_text_layout& layout = layout_of(edit());
    ASSERT_TRUE(layout.is_laid_out(5));
    ASSERT_TRUE(layout.is_laid_out(15));
    ASSERT_FALSE(layout.is_laid_out(1500));
    const std::uint64_t made = layout.layouts_made();
    const QTextLayout* above = edit().document()->findBlockByNumber(5).layout();
    const QTextLine kept = above->lineAt(0);

    QTest::keyClick(&edit(), Qt::Key_Return);
    (void)support::deliver_events();
    // The split line's two halves; every other line shown keeps its layout,
    // and none far away is laid out.
    EXPECT_EQ(layout.layouts_made(), made + 2);
    EXPECT_TRUE(layout.is_laid_out(5));
    EXPECT_TRUE(layout.is_laid_out(16));
    EXPECT_FALSE(layout.is_laid_out(1501));
    EXPECT_EQ(above->lineCount(), 1);
    EXPECT_EQ(above->lineAt(0).textLength(), kept.textLength());
}

TEST_F(text_document_view_test, undo_and_redo_of_a_paste_lay_out_only_the_lines_they_show)
{
    // Three long lines pasted into a short one: the view follows the caret
    // to the end of the third. The Undo takes them out, the Redo puts them
    // back; the cursors that make each change in the editor lay out none of
    // the lines at its ends, and every line laid out is shown.
    text().set_text(many_lines(300));
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    text().selection.set_selection({100, 3}, {100, 3});
    settle();
    const std::wstring letters(30000, L'q');
    QGuiApplication::clipboard()->setText(utf::to_qstring(letters + L"\n" + letters + L"\n" + letters));
    QTest::keyClick(&edit(), Qt::Key_V, Qt::ControlModifier);
    settle();
    ASSERT_EQ(text().model.line(102).size(), 30000u + 5u); // and "e 100"
    page_text_layout& layout = layout_of(edit());
    struct laid_out_line {
        int number;
        int length;
    };
    std::vector<laid_out_line> laid;
    const boost::signals2::scoped_connection watch = layout.block_laid_out.connect([&](const QTextBlock& block) {
        laid.push_back({int(view->text_view()->first_line()) + block.blockNumber(), block.length()});
    });
    const auto shown = [&](int number) {
        const qreal top = layout.block_top(number) - edit().verticalScrollBar()->value();
        return top < edit().viewport()->height() && top + layout.block_height(number) > 0;
    };

    QTest::keySequence(&edit(), QKeySequence::Undo);
    settle();
    ASSERT_EQ(text().get_text(), many_lines(300));
    EXPECT_FALSE(laid.empty());
    for (const laid_out_line& line : laid) {
        EXPECT_LT(line.length, 1000) << "undo laid out the pasted line " << line.number;
        EXPECT_TRUE(shown(line.number)) << "undo laid out line " << line.number;
    }

    laid.clear();
    QTest::keySequence(&edit(), QKeySequence::Redo);
    settle();
    ASSERT_EQ(text().model.line(102).size(), 30000u + 5u); // and "e 100"
    // The end of the third line is shown; the other two are far above.
    EXPECT_FALSE(shown(100));
    EXPECT_FALSE(shown(101));
    EXPECT_FALSE(layout.is_laid_out(100));
    EXPECT_FALSE(layout.is_laid_out(101));
    EXPECT_FALSE(laid.empty());
    for (const laid_out_line& line : laid) {
        if (line.number != 102) {
            EXPECT_LT(line.length, 1000) << "redo laid out the pasted line " << line.number;
        }
        EXPECT_TRUE(shown(line.number)) << "redo laid out line " << line.number;
    }
}

TEST_F(text_document_view_test, a_line_laid_out_far_above_the_view_moves_nothing_in_it)
{
    // Lines of capitals are wider than their estimate: laid out above the
    // view (the caret's line, a popup's), they grow, and the view follows so
    // that what it shows stays where it was.
    std::wstring content;
    for (int row = 0; row < 5000; ++row)
        content += std::wstring(120, L'W') + L" " + std::to_wstring(row) + L"\n";
    text().set_text(content);
    make_view();
    view->show();
    set_editor_width(*view, 1000, 600);
    QScrollBar& bar = *edit().verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    (void)support::deliver_events();
    page_text_layout& layout = layout_of(edit());
    const int top_line = first_shown(edit());
    ASSERT_GT(top_line, 100);
    // The lines that the editor holds above the view.
    const int first = int(view->text_view()->first_line());
    ASSERT_LT(first + 10, top_line);
    const auto block = [&](int line) { return edit().document()->findBlockByNumber(line - first); };
    const int top_y = edit().cursorRect(QTextCursor(block(top_line))).top();
    const QImage before = edit().viewport()->grab().toImage();

    for (const int number : {first + 1, first + 5, first + 9}) {
        ASSERT_FALSE(layout.is_laid_out(number));
        (void)edit().cursorRect(QTextCursor(block(number)));
        ASSERT_TRUE(layout.is_laid_out(number));
    }
    (void)support::deliver_events();
    EXPECT_EQ(first_shown(edit()), top_line);
    EXPECT_EQ(edit().cursorRect(QTextCursor(block(top_line))).top(), top_y);
    EXPECT_EQ(edit().viewport()->grab().toImage(), before);
}

TEST_F(text_document_view_test, the_page_margins_never_reach_the_model)
{
    make_view();
    int model_changes = 0;
    boost::signals2::scoped_connection inserted = text().model.inserted.connect([&](auto&&...) { ++model_changes; });
    boost::signals2::scoped_connection erased = text().model.erased.connect([&](auto&&...) { ++model_changes; });
    boost::signals2::scoped_connection replaced = text().model.replaced.connect([&](auto&&...) { ++model_changes; });
    view->show();
    for (const int width : {1000, 801, 700})
        set_editor_width(*view, width, 400 + width / 10);
    (void)support::deliver_events();
    EXPECT_EQ(model_changes, 0);
    EXPECT_FALSE(text().history.can_undo());
    EXPECT_FALSE(doc->is_modified());
}

class view_with_popup_test : public text_document_view_test {
protected:
    // The range "line here" on the second line, behind an emoji of two code units.
    static constexpr position begin{1, 10};

    void SetUp() override
    {
        text_document_view_test::SetUp();
        make_view();
        set_editor_width(*view, 1000);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void start_action(const std::wstring& reply = L"LINE HERE")
    {
        action_script.reply_text(reply);
        text().selection.set_selection(begin, {1, 19});
        agent().start_action(L"Upper case");
    }

    const quobit::text::text_popup* only_popup()
    {
        return text().popups().size() == 1 ? text().popups().front().get() : nullptr;
    }
};

TEST_F(view_with_popup_test, a_running_action_shows_its_popup_over_its_yellow_highlight)
{
    start_action();
    const auto* popup = only_popup();
    ASSERT_NE(popup, nullptr);
    QWidget* widget = view->popup_widget(popup);
    ASSERT_NE(dynamic_cast<text_action_widget*>(widget), nullptr);
    EXPECT_EQ(widget->parentWidget(), edit().viewport());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->pos(), expected_place(edit(), begin, *widget));
    EXPECT_FALSE(edit().textCursor().hasSelection());
    ASSERT_EQ(edit().extraSelections().size(), 1);
    EXPECT_EQ(edit().extraSelections()[0].format.background().color(), QColor(255, 255, 0, 160));
    EXPECT_EQ(edit().extraSelections()[0].cursor.selectedText(), QString("line here"));
}

TEST_F(view_with_popup_test, the_answer_brings_a_modification_popup_over_a_green_highlight)
{
    start_action();
    settle();
    const auto* popup = only_popup();
    ASSERT_NE(dynamic_cast<const quobit::text::text_modification*>(popup), nullptr);
    QWidget* widget = view->popup_widget(popup);
    ASSERT_NE(dynamic_cast<text_modification_widget*>(widget), nullptr);
    EXPECT_EQ(widget->pos(), expected_place(edit(), begin, *widget));
    ASSERT_EQ(edit().extraSelections().size(), 1);
    EXPECT_EQ(edit().extraSelections()[0].format.background().color(), QColor(144, 238, 144, 160));
    EXPECT_EQ(edit().extraSelections()[0].cursor.selectedText(), QString("LINE HERE"));
}

TEST_F(view_with_popup_test, a_line_break_above_moves_the_popup_down_once_the_loop_has_run)
{
    start_action();
    settle();
    QWidget* widget = view->popup_widget(only_popup());
    ASSERT_NE(widget, nullptr);
    const QPoint before = widget->pos();

    text().controller.insert_at({0, 5}, std::u16string(u"\n"));
    EXPECT_EQ(widget->pos(), before) << "measured before the editor shows the edit";
    settle();
    EXPECT_EQ(only_popup()->range.start, (position{2, 10}));
    EXPECT_GT(widget->pos().y(), before.y());
    EXPECT_EQ(widget->pos(), expected_place(edit(), {2, 10}, *widget));
    EXPECT_EQ(widget->pos().x(), before.x());
}

TEST_F(view_with_popup_test, a_change_notice_for_a_destroyed_view_does_nothing)
{
    start_action();
    settle();
    text().controller.insert_at({0, 0}, std::u16string(u"x"));
    view.reset();
    settle();
    SUCCEED();
}

TEST_F(view_with_popup_test, typing_inside_a_popup_range_drops_its_widget_and_highlight_at_once)
{
    start_action();
    settle();
    QPointer<QWidget> widget = view->popup_widget(only_popup());
    ASSERT_FALSE(widget.isNull());
    text().selection.set_selection({1, 12}, {1, 12});
    text().controller.type_character(L'x');
    EXPECT_TRUE(text().popups().empty());
    EXPECT_FALSE(widget && widget->isVisible());
    EXPECT_TRUE(edit().extraSelections().isEmpty());
    settle();
    EXPECT_TRUE(widget.isNull());
}

// The keys that follow the start of an action type after the text being
// processed; its popup stays and its answer replaces only that text.
TEST_F(view_with_popup_test, typing_after_starting_an_action_goes_after_the_highlighted_text)
{
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    edit().setFocus();
    start_action();
    EXPECT_FALSE(text().has_selection());
    EXPECT_FALSE(edit().textCursor().hasSelection());
    QTest::keyClicks(&edit(), "X");
    EXPECT_EQ(text().get_text(), L"First line of the text\nsecond \xD83D\xDE00 line hereX\nthird line");
    ASSERT_NE(dynamic_cast<const quobit::text::text_action*>(only_popup()), nullptr);
    EXPECT_EQ(edit().extraSelections()[0].cursor.selectedText(), QString("line here"));

    settle();
    const auto* popup = only_popup();
    ASSERT_NE(dynamic_cast<const quobit::text::text_modification*>(popup), nullptr);
    QToolButton* accept = button_of(*view->popup_widget(popup), "Accept");
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
    settle();
    EXPECT_EQ(text().get_text(), L"First line of the text\nsecond \xD83D\xDE00 LINE HEREX\nthird line");
    EXPECT_TRUE(shows_text());
}

TEST_F(view_with_popup_test, a_popup_over_an_empty_range_gets_a_widget_but_no_highlight)
{
    text().add_popup(std::make_unique<quobit::text::text_modification>(tmvc::range{begin, begin}, L"gone", L""));
    ASSERT_NE(only_popup(), nullptr);
    EXPECT_NE(view->popup_widget(only_popup()), nullptr);
    EXPECT_TRUE(edit().extraSelections().isEmpty());
}

struct button_case {
    const char* button;
    std::wstring text_after;
};

class popup_button_test : public view_with_popup_test, public ::testing::WithParamInterface<button_case> {};

TEST_P(popup_button_test, a_click_removes_the_popup_widget_and_highlight)
{
    start_action();
    settle();
    const auto* popup = only_popup();
    QPointer<QWidget> widget = view->popup_widget(popup);
    ASSERT_FALSE(widget.isNull());
    QToolButton* button = button_of(*widget, GetParam().button);
    ASSERT_NE(button, nullptr);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(text().popups().empty());
    EXPECT_EQ(view->popup_widget(popup), nullptr);
    EXPECT_FALSE(widget && widget->isVisible());
    EXPECT_TRUE(edit().extraSelections().isEmpty());
    settle();
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(text().get_text(), GetParam().text_after);
    EXPECT_EQ(utf::to_wstring(edit().toPlainText()), GetParam().text_after);
}

INSTANTIATE_TEST_SUITE_P(buttons, popup_button_test,
                         ::testing::Values(button_case{"Accept",
                                                       L"First line of the text\nsecond \xD83D\xDE00 LINE "
                                                       L"HERE\nthird line"},
                                           button_case{"Reject",
                                                       L"First line of the text\nsecond \xD83D\xDE00 line "
                                                       L"here\nthird line"}));

TEST_F(view_with_popup_test, cancel_removes_the_running_action_and_its_answer_never_comes)
{
    start_action();
    QPointer<QWidget> widget = view->popup_widget(only_popup());
    ASSERT_FALSE(widget.isNull());
    QToolButton* button = button_of(*widget, "Cancel");
    ASSERT_NE(button, nullptr);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(text().popups().empty());
    EXPECT_TRUE(edit().extraSelections().isEmpty());
    settle();
    EXPECT_TRUE(widget.isNull());
    EXPECT_TRUE(text().popups().empty());
    EXPECT_EQ(text().get_text(), L"First line of the text\nsecond \xD83D\xDE00 line here\nthird line");
}

TEST_F(view_with_popup_test, a_failing_action_loses_its_popup_then_shows_one_box)
{
    action_script.reply_error(L"quota exceeded");
    text().selection.set_selection(begin, {1, 19});
    std::vector<std::string> order;
    boost::signals2::scoped_connection removed =
        text().popup_removed.connect([&](quobit::text::text_popup*) { order.push_back("removed"); });
    agent().start_action(L"Upper case");
    QPointer<QWidget> widget = view->popup_widget(only_popup());
    queue.impl().run_pending();
    order.push_back(theme->boxes.empty() ? "no box" : "box");
    EXPECT_EQ(order, (std::vector<std::string>{"removed", "box"}));
    EXPECT_TRUE(edit().extraSelections().isEmpty());
    settle();
    EXPECT_TRUE(widget.isNull());
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, QString("Error executing text action"));
    EXPECT_EQ(theme->boxes[0].text, QString("Error executing text action: quota exceeded"));
    EXPECT_EQ(theme->boxes[0].parent, view.get());
}

TEST_F(text_document_view_test, a_shortcut_starts_one_action_with_a_selection_and_none_without)
{
    set_actions({action_info(L"Shout", {}, L"Ctrl+Shift+K"), action_info(L"No key")});
    make_view();
    ASSERT_EQ(view->shortcut_actions().size(), 1u);
    EXPECT_EQ(view->shortcut_actions()[0]->shortcut(), QKeySequence("Ctrl+Shift+K"));
    EXPECT_EQ(view->shortcut_actions()[0]->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    edit().setFocus();

    int started = 0;
    boost::signals2::scoped_connection counting = text().popup_added.connect([&](quobit::text::text_popup* p) {
        if (dynamic_cast<quobit::text::text_action*>(p))
            ++started;
    });
    QTest::keyClick(&edit(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(started, 0) << "no selection";
    text().selection.set_selection({0, 0}, {0, 5});
    QTest::keyClick(&edit(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(started, 1);
    settle();
    ASSERT_EQ(action_script.actions().size(), 1u);
    EXPECT_EQ(action_script.actions()[0].prompt, L"Prompt of Shout");
}

TEST_F(text_document_view_test, shortcuts_follow_the_action_list)
{
    set_actions({action_info(L"Shout", {}, L"Ctrl+Shift+K")});
    make_view();
    ASSERT_EQ(view->shortcut_actions().size(), 1u);
    set_actions({action_info(L"Shout"), action_info(L"Whisper", {}, L"Ctrl+Alt+W"), action_info(L"Sing", {}, L"F7")});
    std::vector<std::string> shortcuts;
    for (QAction* a : view->shortcut_actions())
        shortcuts.push_back(a->text().toStdString() + "=" + a->shortcut().toString().toStdString());
    EXPECT_EQ(shortcuts, (std::vector<std::string>{"Whisper=Ctrl+Alt+W", "Sing=F7"}));
    EXPECT_EQ(edit().actions().size(), 2);
    set_actions({});
    EXPECT_TRUE(view->shortcut_actions().empty());
    EXPECT_TRUE(edit().actions().isEmpty());
}

std::vector<std::string> entry_names(const QMenu& menu)
{
    std::vector<std::string> names;
    for (QAction* a : menu.actions())
        names.push_back(a->isSeparator()                ? "|"
                            : a->objectName().isEmpty() ? a->text().toStdString()
                                                        : a->objectName().toStdString());
    return names;
}

QAction* entry(const QMenu& menu, const char* name)
{
    for (QAction* a : menu.actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

TEST_F(text_document_view_test, context_menu_has_the_editor_entries_then_the_text_actions)
{
    set_actions({action_info(L"Shout")});
    make_view();
    view->show();
    QPointer<QMenu> menu = view->show_context_menu(view->mapToGlobal(QPoint(20, 20)));
    ASSERT_FALSE(menu.isNull());
    EXPECT_NE(dynamic_cast<text_document_context_menu*>(menu.data()), nullptr);
    EXPECT_TRUE(menu->isVisible());
    const std::vector<std::string> names = entry_names(*menu);
    const std::vector<std::string> editor = {"edit-undo",  "edit-redo",   "|", "edit-cut",   "edit-copy",
                                             "edit-paste", "edit-delete", "|", "select-all", "|"};
    ASSERT_GT(names.size(), editor.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + editor.size()), editor);
    EXPECT_GE(names.size(), editor.size() + 3) << "the action, New Action… and Edit Actions…";
    menu->close();
    settle();
    EXPECT_TRUE(menu.isNull()) << "deleted on close";
}

// The keyboard reaches a text action of the context menu as the mouse does:
// arrowed to, Return runs it, once.
TEST_F(text_document_view_test, return_on_a_text_action_of_the_context_menu_runs_it)
{
    set_actions({action_info(L"Shout")});
    make_view();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    text().selection.set_selection({0, 0}, {0, 5});
    int started = 0;
    boost::signals2::scoped_connection counting = text().popup_added.connect([&](quobit::text::text_popup* p) {
        if (dynamic_cast<quobit::text::text_action*>(p))
            ++started;
    });

    QPointer<QMenu> menu = view->show_context_menu(view->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.data()));
    QAction* shout = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Shout")
            shout = a;
    ASSERT_NE(shout, nullptr);
    for (int i = 0; i < menu->actions().size() && menu->activeAction() != shout; ++i)
        QTest::keyClick(menu.data(), Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), shout);
    QTest::keyClick(menu.data(), Qt::Key_Return);
    EXPECT_EQ(started, 1);
    settle();
    EXPECT_TRUE(menu.isNull()) << "closed and deleted";
    EXPECT_EQ(started, 1);
    ASSERT_EQ(action_script.actions().size(), 1u);
    EXPECT_EQ(action_script.actions()[0].prompt, L"Prompt of Shout");
}

TEST_F(text_document_view_test, cut_and_paste_from_the_context_menu_change_the_model)
{
    make_view();
    view->show();
    text().selection.set_selection({0, 0}, {0, 6});
    QPointer<QMenu> menu = view->show_context_menu(view->mapToGlobal(QPoint(20, 20)));
    ASSERT_NE(entry(*menu, "edit-cut"), nullptr);
    entry(*menu, "edit-cut")->trigger();
    menu->close();
    EXPECT_EQ(text().get_text(), L"line of the text\nsecond \xD83D\xDE00 line here\nthird line");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("First "));

    text().selection.set_selection({2, 0}, {2, 5});
    menu = view->show_context_menu(view->mapToGlobal(QPoint(20, 20)));
    entry(*menu, "edit-paste")->trigger();
    menu->close();
    settle();
    EXPECT_EQ(text().get_text(), L"line of the text\nsecond \xD83D\xDE00 line here\nFirst  line");
    EXPECT_TRUE(shows_text()) << "saved text = shown text";
    EXPECT_TRUE(text().is_modified());
}

TEST_F(text_document_view_test, popups_present_before_the_view_get_their_highlight_only)
{
    text().add_popup(std::make_unique<quobit::text::text_modification>(tmvc::range{{0, 0}, {0, 5}}, L"a", L"First"));
    make_view();
    EXPECT_EQ(view->popup_widget(text().popups().front().get()), nullptr);
    EXPECT_EQ(edit().extraSelections().size(), 1);
}

TEST_F(text_document_view_test, the_editor_follows_the_shared_font)
{
    make_view();
    QFont big = QApplication::font();
    big.setPointSize(big.pointSize() + 10);
    fonts.set_font(big);
    EXPECT_EQ(edit().font(), big);
}

// ---------------------------------------------------------------------------
// A new chat replaces the document's agent while the view stays open

class view_after_new_chat_test : public view_with_popup_test {
protected:
    void SetUp() override
    {
        set_actions({action_info(L"Shout", {}, L"Ctrl+Shift+K")});
        view_with_popup_test::SetUp();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        edit().setFocus();
    }

    // What a chat reset does to the document: a new agent with its own
    // back-end, and the old one deleted.
    void replace_agent()
    {
        doc->set_agent(std::make_unique<quobit::text::text_agent>(
                           std::make_unique<support::fake_text_agent_impl>(new_agent_script, new_action_script, queue),
                           queue, text(), quobit::text::doc_access_mode::read),
                       {});
    }

    // The first rich entry of a context menu.
    static text_action_menu_widget* first_entry(QMenu& menu)
    {
        for (QAction* a : menu.actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a))
                return dynamic_cast<text_action_menu_widget*>(w->defaultWidget());
        return nullptr;
    }

    // Accepts the only popup, an answer, through its widget's button.
    void accept_answer()
    {
        settle();
        const auto* answer = dynamic_cast<const quobit::text::text_modification*>(only_popup());
        ASSERT_NE(answer, nullptr);
        QWidget* widget = view->popup_widget(answer);
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(button_of(*widget, "Accept"), Qt::LeftButton);
        EXPECT_TRUE(text().popups().empty());
    }

    const std::wstring original = L"First line of the text\nsecond \xD83D\xDE00 line here\nthird line";
    support::fake_agent_script new_agent_script;
    support::fake_text_action_script new_action_script;
};

TEST_F(view_after_new_chat_test, a_running_action_goes_with_the_old_agent_and_the_answer_stays)
{
    // An answer waiting for Accept, and an action still running.
    start_action(L"LINE HERE");
    settle();
    const auto* answer = only_popup();
    ASSERT_NE(answer, nullptr);
    action_script.reply_text(L"never shown");
    text().selection.set_selection({0, 0}, {0, 5});
    agent().start_action(L"Upper case");
    ASSERT_EQ(text().popups().size(), 2u);
    const std::wstring answered = text().get_text();
    QPointer<QWidget> answer_widget = view->popup_widget(answer);
    QPointer<QWidget> action_widget = view->popup_widget(text().popups().back().get());
    ASSERT_FALSE(action_widget.isNull());

    replace_agent();
    ASSERT_EQ(only_popup(), answer);
    settle();
    EXPECT_TRUE(action_widget.isNull());
    ASSERT_FALSE(answer_widget.isNull());
    EXPECT_TRUE(answer_widget->isVisible());
    ASSERT_EQ(edit().extraSelections().size(), 1);
    EXPECT_EQ(edit().extraSelections()[0].cursor.selectedText(), QString("LINE HERE"));
    EXPECT_EQ(text().get_text(), answered);
    EXPECT_EQ(utf::to_wstring(edit().toPlainText()), answered);
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(view_after_new_chat_test, the_buttons_of_an_earlier_review_work_through_the_new_agent)
{
    start_action(L"LINE HERE");
    settle();
    QWidget* widget = view->popup_widget(only_popup());
    ASSERT_NE(dynamic_cast<text_modification_widget*>(widget), nullptr);

    replace_agent();
    settle();
    ASSERT_EQ(view->popup_widget(only_popup()), widget);
    QTest::mouseClick(button_of(*widget, "Reject"), Qt::LeftButton);
    EXPECT_EQ(text().get_text(), original);
    EXPECT_TRUE(text().popups().empty());
    settle();
    EXPECT_EQ(utf::to_wstring(edit().toPlainText()), original);
}

TEST_F(view_after_new_chat_test, every_road_to_a_text_action_runs_on_the_new_agent)
{
    struct road {
        const char* what;
        std::function<void()> run;
    };
    QPointer<QMenu> opened_before;
    // The menu opened before the new chat goes first: opening another one
    // closes it.
    const road roads[] = {
        {"context menu opened before the new chat",
         [&] {
             ASSERT_FALSE(opened_before.isNull());
             ASSERT_NE(first_entry(*opened_before), nullptr);
             first_entry(*opened_before)->triggered();
         }},
        {"shortcut",
         [&] {
             // The closed menu took the keyboard with it.
             view->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
             edit().setFocus();
             QTest::keyClick(&edit(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
         }},
        {"context menu opened after the new chat",
         [&] {
             QPointer<QMenu> menu = view->show_context_menu(view->mapToGlobal(QPoint(20, 20)));
             ASSERT_FALSE(menu.isNull());
             ASSERT_NE(first_entry(*menu), nullptr);
             first_entry(*menu)->triggered();
         }},
    };
    text().selection.set_selection(begin, {1, 19});
    opened_before = view->show_context_menu(view->mapToGlobal(QPoint(20, 20)));
    replace_agent();

    for (const road& r : roads) {
        text().set_text(original);
        text().selection.set_selection(begin, {1, 19});
        new_action_script.reply_text(L"LINE HERE");
        const std::size_t before = new_action_script.actions().size();
        r.run();
        ASSERT_EQ(new_action_script.actions().size(), before + 1) << r.what;
        EXPECT_EQ(new_action_script.actions().back().text, L"line here") << r.what;
        ASSERT_NO_FATAL_FAILURE(accept_answer()) << r.what;
        EXPECT_EQ(text().get_text(), L"First line of the text\nsecond \xD83D\xDE00 LINE HERE\nthird line") << r.what;
    }
    EXPECT_TRUE(action_script.actions().empty()) << "nothing reached the old back-end";
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(view_after_new_chat_test, without_an_agent_every_road_says_why)
{
    doc->set_agent_error(L"Can't create AI assistant session: Connection refused");
    text().selection.set_selection(begin, {1, 19});
    QTest::keyClick(&edit(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<QMenu> menu = view->show_context_menu(view->mapToGlobal(QPoint(20, 20)));
    ASSERT_FALSE(menu.isNull());
    ASSERT_NE(first_entry(*menu), nullptr);
    first_entry(*menu)->triggered();
    settle();

    ASSERT_EQ(theme->boxes.size(), 2u);
    for (const auto& box : theme->boxes) {
        EXPECT_EQ(box.title, QString("Error executing text action"));
        EXPECT_EQ(box.text,
                  QString("AI assistant session not available: Can't create AI assistant session: Connection refused"));
    }
    EXPECT_TRUE(text().popups().empty());
    EXPECT_EQ(text().get_text(), original);
    EXPECT_TRUE(action_script.actions().empty());
}

} // namespace
} // namespace quobit::ui::test

namespace quobit::ui::test {
namespace {

// For a look by eye: texts of CJK, of tab-separated fields, and the end of
// a tall text, each wrapped at the page.
TEST_F(text_document_view_test, screenshots_of_wrapped_texts)
{
    std::wstring cjk;
    for (int i = 0; i < 40; ++i)
        cjk += L"\x65E5\x672C\x8A9E\x306E\x6587\x7AE0\x3092\x66F8\x304F\x3002\x4E2D\x6587\x5B57 ";
    cjk += L"\n\nlatin and \x65E5\x672C\x8A9E mixed \xD83D\xDE00\n";
    std::wstring table;
    for (int row = 0; row < 40; ++row) {
        for (int field = 0; field < 12; ++field)
            table += L"f" + std::to_wstring(row) + L"." + std::to_wstring(field) + L"\t";
        table += L"\n";
    }
    std::wstring tall;
    for (int row = 0; row < 100000; ++row)
        tall += L"line " + std::to_wstring(row) + L" of a tall text that wraps at the page, "
            + std::wstring(std::size_t(row % 5) * 20, L'w') + L" end\n";
    tall += L"THE LAST LINE";
    const std::vector<std::pair<QString, std::wstring>> shots = {{"text_document_view_cjk.png", cjk},
                                                                 {"text_document_view_tabs.png", table},
                                                                 {"text_document_view_end.png", tall}};
    QDir().mkpath(support::screenshot_dir());
    for (const auto& [name, content] : shots) {
        text().set_text(content);
        make_view();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        set_editor_width(*view, 1000, 500);
        QTest::keyClick(&edit(), Qt::Key_End, Qt::ControlModifier);
        (void)support::deliver_events();
        EXPECT_TRUE(caret_shown(edit())) << name.toStdString();
        const QString path = support::screenshot_dir() + "/" + name;
        EXPECT_TRUE(view->grab().save(path)) << path.toStdString();
        view.reset();
    }
}

// For a look by eye: a modification popup and a running action's popup over
// their highlights.
TEST_F(text_document_view_test, screenshot_of_both_popups)
{
    text().set_text(L"A short note about the weather.\n\nsecond \xD83D\xDE00 line of the note\n\n\nThe last "
                    L"paragraph is being translated.\nThe end.");
    make_view();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    set_editor_width(*view, 1000, 400);
    action_script.reply_text(L"SECOND \xD83D\xDE00 LINE");
    text().selection.set_selection({2, 0}, {2, 14});
    agent().start_action(L"Upper case");
    settle();
    action_script.reply_text(L"unused");
    text().selection.set_selection({5, 4}, {5, 39});
    agent().start_action(L"Translate");
    ASSERT_EQ(text().popups().size(), 2u);
    (void)support::deliver_events();

    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/text_document_view.png";
    ASSERT_TRUE(view->grab().save(path)) << path.toStdString();
}

} // namespace
} // namespace quobit::ui::test
