#include "quobit/ui/chat/chat_message_log_layout.h"

#include "quobit/ui/chat/chat_message.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_message_log_widget.h"
#include "support/build_tree_paths.h"
#include "support/random_layout_text.h"
#include "support/ui/layout_test_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using quobit::ui::chat_message_kind;
using quobit::ui::chat_message_log_layout;
using quobit::ui::chat_message_log_model;

// A word of `length` letters and digits: no place to break in it.
QString long_word(int length)
{
    const QString letters = QStringLiteral("QWxhZGRpbjpvcGVuIHNlc2FtZQ0123456789");
    QString word;
    word.reserve(length);
    for (int i = 0; i < length; ++i)
        word += letters[(i * 7) % letters.size()];
    return word;
}

// Where a layout puts one row: its text and its rectangle in the block.
struct row_place {
    int start, length;
    qreal x, y, width, height;
    friend bool operator==(const row_place&, const row_place&) = default;
    friend std::ostream& operator<<(std::ostream& out, const row_place& r)
    {
        return out << r.start << "+" << r.length << " at " << r.x << "," << r.y << " w " << r.width << " h "
                   << r.height;
    }
};

// Where a layout puts a block and its rows, and which places a few points of
// its rows hit. (Between two blocks the widgets' layout answers from where a
// search of its own starts, at times a place far away: not compared.)
struct block_place {
    QRectF rect;
    std::vector<row_place> rows;
    std::vector<int> hits;
    friend bool operator==(const block_place&, const block_place&) = default;
    friend std::ostream& operator<<(std::ostream& out, const block_place& b)
    {
        out << "rect " << b.rect.x() << "," << b.rect.y() << " " << b.rect.width() << "x" << b.rect.height() << " rows";
        for (const row_place& r : b.rows)
            out << " [" << r.start << "+" << r.length << " at " << r.x << "," << r.y << " w " << r.width << " h "
                << r.height << "]";
        out << " hits";
        for (const int h : b.hits)
            out << " " << h;
        return out;
    }
};

// `glyph_heights`: with each row's own height (of the glyphs in it), beside
// its place.
std::vector<block_place> places_of(QTextDocument& document, bool glyph_heights = true)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    std::vector<block_place> out;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        block_place place;
        place.rect = layout->blockBoundingRect(block);
        const QTextLayout* rows = block.layout();
        for (int i = 0; i < rows->lineCount(); ++i) {
            const QTextLine line = rows->lineAt(i);
            place.rows.push_back({line.textStart(), line.textLength(), line.x(), line.y(), line.width(),
                                  glyph_heights ? line.height() : 0});
            // Left of the text, inside it and right of it, at the row's middle.
            const qreal y = place.rect.top() + line.y() + line.height() / 2;
            for (const qreal x : {qreal(2), place.rect.left() + line.x() + 7, qreal(5000)}) {
                place.hits.push_back(layout->hitTest(QPointF(x, y), Qt::FuzzyHit));
                place.hits.push_back(layout->hitTest(QPointF(x, y), Qt::ExactHit));
            }
        }
        out.push_back(place);
    }
    return out;
}

struct log_sample {
    const char* what;
    std::vector<std::pair<int, QString>> messages;
    bool busy;
};

std::vector<log_sample> log_samples()
{
    const QString words = QStringLiteral("Please summarise this document in two short sentences for me. ").repeated(6);
    const QString run = long_word(2500);
    return {
        {"words, lines, empty lines and the indicator",
         {{chat_message_kind::user, words},
          {chat_message_kind::agent, "First line\n\nthird line after an empty one\n"},
          {chat_message_kind::user, "a\nb\nc"},
          {chat_message_kind::agent, ""},
          {chat_message_kind::user, "after an empty answer"}},
         true},
        {"CJK, right to left, tabs, surrogates and marks",
         {{chat_message_kind::user, QString::fromUtf8("日本語の文章は空白なしで続きます。").repeated(12)},
          {chat_message_kind::agent, QString::fromUtf8("مرحبا بالعالم، هذه رسالة طويلة بعض الشيء ").repeated(8)},
          {chat_message_kind::user, QString::fromUtf8("שלום עולם זו הודעה ").repeated(10)},
          {chat_message_kind::agent, QStringLiteral("name\tsize\tdate\n").repeated(4) + "a\t1\t2\tlast"},
          {chat_message_kind::user,
           QString::fromUtf8("smile 😀 wave 👋🏽 flag 🇫🇮 e\u0301\u0323 ").repeated(12)}},
         false},
        {"runs without a place to break",
         {{chat_message_kind::user, run},
          {chat_message_kind::agent, "before it " + run + " and words after it"},
          {chat_message_kind::user, run + "\n" + words},
          {chat_message_kind::agent, QStringLiteral("https://example.com/a/b?c=1&d=2").repeated(60)},
          {chat_message_kind::user, QStringLiteral("QUJD+/9azA==").repeated(150)},
          {chat_message_kind::agent, QString::fromUtf8("😀").repeated(700)}},
         true},
    };
}

// The log of `messages` (the indicator at its end when `busy`) in `font`,
// `width` px wide with user messages indented by `indent`, placed by the
// log's layout as by the widgets' own document layout: every block, row and
// hit, and the document's size. `glyph_heights`: the rows' own heights too
// (a row broken anywhere in a long run with taller glyphs further on steps
// down as far as the widget's row, which counted them, while its glyphs
// keep their own).
void expect_laid_out_as_the_widgets(const std::vector<std::pair<int, QString>>& messages, bool busy, qreal width,
                                    qreal indent, const QFont& font, bool glyph_heights)
{
    chat_message_log_model model;
    QTextDocument& document = model.get_document();
    ASSERT_NE(dynamic_cast<chat_message_log_layout*>(document.documentLayout()), nullptr);
    // As the log widget sets its document up.
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setDocumentMargin(20);
    document.setTextWidth(width);
    for (const auto& [kind, text] : messages)
        model.append_message(kind, text);
    model.set_busy(busy);
    model.set_user_indent(indent);
    const std::vector<block_place> mine = places_of(document, glyph_heights);
    const QSizeF size = document.documentLayout()->documentSize();

    // The widgets' layout over the same document.
    document.setDocumentLayout(nullptr);
    ASSERT_EQ(dynamic_cast<chat_message_log_layout*>(document.documentLayout()), nullptr);
    document.documentLayout()->registerHandler(chat_message_log_model::state_object_type, &model.get_state_object());
    // Laid out again now that it knows the indicator.
    document.markContentsDirty(0, document.characterCount());
    const std::vector<block_place> widgets = places_of(document, glyph_heights);
    ASSERT_EQ(mine.size(), widgets.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        ASSERT_EQ(mine[i].rect, widgets[i].rect) << "block " << i;
        ASSERT_EQ(mine[i].rows.size(), widgets[i].rows.size()) << "block " << i;
        for (std::size_t r = 0; r < mine[i].rows.size(); ++r)
            ASSERT_EQ(mine[i].rows[r], widgets[i].rows[r]) << "block " << i << " row " << r;
        ASSERT_EQ(mine[i].hits.size(), widgets[i].hits.size()) << "block " << i;
        for (std::size_t h = 0; h < mine[i].hits.size(); ++h)
            ASSERT_EQ(mine[i].hits[h], widgets[i].hits[h]) << "block " << i << " hit " << h;
    }
    EXPECT_EQ(size, document.documentLayout()->documentSize());
}

// Every block, row and hit of the log's layout is where the widgets' own
// document layout puts it, for the texts a chat holds and at every width
// down to one too narrow for a word.
TEST(chat_message_log_layout, every_block_row_and_hit_is_the_widgets_layouts)
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    for (const log_sample& sample : log_samples()) {
        for (const qreal width : {640.0, 333.0, 210.0, 90.0}) {
            for (const qreal indent : {chat_message_log_model::full_user_indent, qreal(30)}) {
                SCOPED_TRACE(std::string(sample.what) + " at " + std::to_string(width) + " indent "
                             + std::to_string(indent));
                expect_laid_out_as_the_widgets(sample.messages, sample.busy, width, indent, font, true);
            }
        }
    }
}

// Random messages, with the places where the Unicode line breaker and the
// widgets' layout differ, runs without a place to break, CJK, Korean, emoji
// and taller scripts at the end of a run, in the fonts users have.
class chat_message_log_layout_random : public ::testing::TestWithParam<int> {};

TEST_P(chat_message_log_layout_random, random_messages_lie_as_in_the_widgets_layout)
{
    support::random_layout_text random(std::uint32_t(812 + GetParam()));
    std::vector<std::pair<int, QString>> messages;
    for (int i = 0; i < 40; ++i) {
        QString text = random.next_line();
        if (i % 5 == 0)
            text += QLatin1Char('\n') + random.next_line();
        messages.emplace_back(i % 2 ? chat_message_kind::agent : chat_message_kind::user, text);
    }
    for (const qreal width : {640.0, 333.0}) {
        SCOPED_TRACE(support::layout_test_font_name(GetParam()) + " at " + std::to_string(width));
        expect_laid_out_as_the_widgets(messages, true, width, chat_message_log_model::full_user_indent,
                                       support::layout_test_font(GetParam()), false);
    }
}

INSTANTIATE_TEST_SUITE_P(fonts, chat_message_log_layout_random, ::testing::Range(0, support::layout_test_font_count),
                         [](const auto& info) { return support::layout_test_font_name(info.param); });

// A change lays out only its own blocks and moves those under it: the log
// after appending, taking the indicator out, a new indent and a new width is
// where a log built at once puts it.
TEST(chat_message_log_layout, a_log_changed_step_by_step_lies_as_one_built_at_once)
{
    const auto set_up = [](chat_message_log_model& model, qreal width) {
        QTextDocument& document = model.get_document();
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        document.setDocumentMargin(20);
        document.setTextWidth(width);
    };
    const QString words = QStringLiteral("some words to wrap at the column ").repeated(5);
    chat_message_log_model stepped;
    set_up(stepped, 500);
    for (int i = 0; i < 6; ++i) {
        stepped.set_busy(true);
        places_of(stepped.get_document());
        stepped.set_busy(false);
        stepped.append_message(i % 2 ? chat_message_kind::agent : chat_message_kind::user, words.left(20 * (i + 1)));
        places_of(stepped.get_document());
    }
    stepped.set_user_indent(60);
    places_of(stepped.get_document());
    stepped.get_document().setTextWidth(300);

    chat_message_log_model at_once;
    set_up(at_once, 300);
    at_once.set_user_indent(60);
    for (int i = 0; i < 6; ++i)
        at_once.append_message(i % 2 ? chat_message_kind::agent : chat_message_kind::user, words.left(20 * (i + 1)));
    EXPECT_EQ(places_of(stepped.get_document()), places_of(at_once.get_document()));
    // Between two messages (in the user's bubble margin) lies the start of
    // the lower one.
    QAbstractTextDocumentLayout* layout = stepped.get_document().documentLayout();
    const QTextBlock answer = stepped.get_document().findBlockByNumber(1);
    const qreal gap = layout->blockBoundingRect(answer).top() - 5;
    EXPECT_EQ(layout->hitTest(QPointF(60, gap), Qt::FuzzyHit), answer.position());
    EXPECT_EQ(layout->hitTest(QPointF(60, gap), Qt::ExactHit), -1);
    EXPECT_EQ(stepped.get_document().documentLayout()->documentSize(),
              at_once.get_document().documentLayout()->documentSize());
}

// A message that is one long word is shown as it is, broken between its
// characters at the column, and copied as it was sent, between ordinary
// messages whose bubbles and rows are as before.
TEST(chat_message_log_layout, a_message_that_is_one_long_word_shows_and_copies_unchanged)
{
    chat_message_log_model model;
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(520, 420);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QString word = long_word(100000);
    model.append_message(chat_message_kind::agent, "Paste the blob, please.");
    model.append_message(chat_message_kind::user, word);
    model.append_message(chat_message_kind::agent, "Thanks, that is a long one.");
    QApplication::processEvents();

    const auto& messages = model.get_messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(quobit::ui::get_message_text(*messages[1]), word);

    // Its rows are those of a plain layout broken anywhere at the same column:
    // the word wrap finds no place to break in the word either.
    const QTextBlock block = quobit::ui::get_first_block(*messages[1]);
    const QTextLayout& rows = *block.layout();
    const qreal column = rows.lineAt(0).width();
    QTextLayout oracle(word, model.get_document().defaultFont());
    QTextOption option = rows.textOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    oracle.setTextOption(option);
    oracle.beginLayout();
    for (QTextLine line = oracle.createLine(); line.isValid(); line = oracle.createLine())
        line.setLineWidth(column);
    oracle.endLayout();
    ASSERT_EQ(rows.lineCount(), oracle.lineCount());
    ASSERT_GT(rows.lineCount(), 100);
    for (int i = 0; i < rows.lineCount(); ++i)
        ASSERT_EQ(rows.lineAt(i).textStart(), oracle.lineAt(i).textStart()) << "row " << i;

    // The view scrolls over the whole log and stays at its end.
    const QSizeF size = model.get_document().documentLayout()->documentSize();
    QScrollBar* bar = widget.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), int(size.height()) - widget.viewport()->height());
    EXPECT_EQ(bar->value(), bar->maximum());

    // Copied as sent: nothing inserted to break it.
    widget.selectAll();
    widget.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "Paste the blob, please.\n" + word + "\nThanks, that is a long one.");

    widget.textCursor().clearSelection();
    QTextCursor cursor = widget.textCursor();
    cursor.clearSelection();
    widget.setTextCursor(cursor);
    bar->setValue(0);
    QApplication::processEvents();
    QDir().mkpath(support::screenshot_dir());
    EXPECT_TRUE(widget.grab().save(support::screenshot_dir() + "/chat_log_long_word_top.png"));
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(support::screenshot_dir() + "/chat_log_long_word_end.png"));
}

// The log looks as it looked over the widgets' own layout: the same rows,
// bubbles, margins, indicator and selection, pixel for pixel.
TEST(chat_message_log_layout, the_log_is_drawn_as_over_the_widgets_layout)
{
    chat_message_log_model own;
    chat_message_log_model widgets;
    widgets.get_document().setDocumentLayout(nullptr);
    widgets.get_document().documentLayout()->registerHandler(chat_message_log_model::state_object_type,
                                                             &widgets.get_state_object());
    quobit::ui::chat_message_log_widget own_view(own);
    quobit::ui::chat_message_log_widget widgets_view(widgets);
    const auto fill = [](chat_message_log_model& model, quobit::ui::chat_message_log_widget& view) {
        view.resize(440, 520);
        view.show();
        model.append_message(chat_message_kind::user, "Can you shorten the second paragraph?");
        model.append_message(
            chat_message_kind::agent,
            "Sure. Here it is in two lines:\n\nThe blob below is the key, and\nthe rest is as before.");
        model.append_message(chat_message_kind::user, long_word(1200));
        model.append_message(chat_message_kind::agent, QString::fromUtf8("Done: 日本語 and مرحبا too."));
        model.set_busy(true);
        QTextCursor selection(&model.get_document());
        selection.setPosition(10);
        selection.setPosition(120, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        view.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
    };
    fill(own, own_view);
    fill(widgets, widgets_view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own_view));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgets_view));
    ASSERT_NE(dynamic_cast<chat_message_log_layout*>(own.get_document().documentLayout()), nullptr);
    ASSERT_EQ(dynamic_cast<chat_message_log_layout*>(widgets.get_document().documentLayout()), nullptr);
    for (const int value : {0, 100000}) {
        own_view.verticalScrollBar()->setValue(value);
        widgets_view.verticalScrollBar()->setValue(value);
        QApplication::processEvents();
        const QImage own_image = own_view.grab().toImage();
        const QImage widgets_image = widgets_view.grab().toImage();
        QDir().mkpath(support::screenshot_dir());
        const QString name = value ? "end" : "top";
        own_image.save(support::screenshot_dir() + "/chat_log_own_layout_" + name + ".png");
        widgets_image.save(support::screenshot_dir() + "/chat_log_widgets_layout_" + name + ".png");
        EXPECT_EQ(own_image, widgets_image) << name.toStdString();
    }
}

} // namespace
