#include "quobit/ui/chat/chat_fixture.h"

#include "quobit/text/agent_response.h"
#include "quobit/text/user_message.h"
#include "quobit/ui/chat/chat_message_block_data.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_message_log_widget.h"
#include "support/build_tree_paths.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using quobit::ui::chat_message_kind;
using quobit::ui::chat_message_log_model;

struct block_view {
    QString text;
    int state;
    qreal left, right, top, bottom;
    int message; // index of the block's message, -1 without one

    friend bool operator==(const block_view&, const block_view&) = default;
    friend std::ostream& operator<<(std::ostream& out, const block_view& b)
    {
        return out << "{" << b.text.toStdString() << " state " << b.state << " margins " << b.left << "/" << b.right
                   << "/" << b.top << "/" << b.bottom << " message " << b.message << "}";
    }
};

std::vector<block_view> blocks_of(chat_message_log_model& model)
{
    std::vector<block_view> out;
    const auto& messages = model.get_messages();
    for (QTextBlock b = model.get_document().firstBlock(); b.isValid(); b = b.next()) {
        int index = -1;
        if (auto* data = dynamic_cast<quobit::ui::chat_message_block_data*>(b.userData()))
            for (std::size_t i = 0; i < messages.size(); ++i)
                if (messages[i].get() == data->get_message())
                    index = static_cast<int>(i);
        const QTextBlockFormat f = b.blockFormat();
        QString text = b.text();
        text.replace(QChar::ObjectReplacementCharacter, "[obj]");
        out.push_back({text, b.userState(), f.leftMargin(), f.rightMargin(), f.topMargin(), f.bottomMargin(), index});
    }
    return out;
}

using blocks = std::vector<block_view>;

TEST(chat_message_log_model, first_message_takes_the_empty_block_and_later_ones_start_new_blocks)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::user, "Hi");
    model.append_message(chat_message_kind::agent, "Hello there");
    EXPECT_EQ(blocks_of(model), (blocks{{"Hi", 1, 120, 10, 20, 20, 0}, {"Hello there", 2, 0, 0, 0, 0, 1}}));
    EXPECT_EQ(model.get_document().firstBlock().blockFormat().alignment(), Qt::AlignLeft);
}

TEST(chat_message_log_model, multi_line_user_message_is_one_message_with_outer_margins)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::agent, "Before");
    model.append_message(chat_message_kind::user, "one\ntwo\nthree");
    EXPECT_EQ(blocks_of(model),
              (blocks{{"Before", 2, 0, 0, 0, 0, 0},
                      {"one", 1, 120, 10, 20, 0, 1},
                      {"two", 1, 120, 10, 0, 0, 1},
                      {"three", 1, 120, 10, 0, 20, 1}}));
    EXPECT_EQ(quobit::ui::get_message_text(*model.get_messages()[1]), "one\ntwo\nthree");
}

TEST(chat_message_log_model, a_new_user_indent_moves_every_user_block_and_the_next_ones)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::user, "one\ntwo");
    model.append_message(chat_message_kind::agent, "Answer");
    model.set_user_indent(40);
    model.append_message(chat_message_kind::user, "three");
    EXPECT_EQ(blocks_of(model),
              (blocks{{"one", 1, 40, 10, 20, 0, 0},
                      {"two", 1, 40, 10, 0, 20, 0},
                      {"Answer", 2, 0, 0, 0, 0, 1},
                      {"three", 1, 40, 10, 20, 20, 2}}));
}

TEST(chat_message_log_model, answer_ending_in_a_newline_keeps_its_empty_last_block)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::agent, "Done.\n");
    model.append_message(chat_message_kind::user, "Thanks");
    EXPECT_EQ(blocks_of(model),
              (blocks{{"Done.", 2, 0, 0, 0, 0, 0}, {"", 2, 0, 0, 0, 0, 0}, {"Thanks", 1, 120, 10, 20, 20, 1}}));
    EXPECT_EQ(quobit::ui::get_message_text(*model.get_messages()[0]), "Done.\n");
}

// Counts the changes of a document. The view lays out and repaints the log
// once per change, so a message laid in line by line would freeze the window
// for a long pasted text.
class change_counter {
public:
    explicit change_counter(QTextDocument& document)
        : connection_(QObject::connect(&document, &QTextDocument::contentsChange, [this] { ++count_; }))
    {}
    ~change_counter() { QObject::disconnect(connection_); }
    change_counter(const change_counter&) = delete;
    change_counter& operator=(const change_counter&) = delete;

    int take()
    {
        const int n = count_;
        count_ = 0;
        return n;
    }

private:
    int count_ = 0;
    QMetaObject::Connection connection_;
};

// Every character of the message is in the log's own colours, whatever the
// text before it carried.
void expect_plain_characters(const quobit::ui::chat_message& message)
{
    const QTextBlock last = quobit::ui::get_last_block(message);
    for (QTextBlock b = quobit::ui::get_first_block(message); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            EXPECT_EQ(f.foreground().style(), Qt::NoBrush) << it.fragment().text().toStdString();
            EXPECT_EQ(f.background(), QBrush(Qt::transparent)) << it.fragment().text().toStdString();
        }
        EXPECT_EQ(b.blockFormat().alignment(), Qt::AlignLeft);
        if (b == last)
            break;
    }
}

// Messages put in between the first one and the rest (a long log filled from
// both ends) lie in their own blocks with their own formats, in one change of
// the document; the messages after them keep their blocks and texts, the
// indicator stays last and goes as ever.
TEST(chat_message_log_model, messages_put_in_between_keep_every_block_in_place)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::user, "First");
    model.append_message(chat_message_kind::agent, "Newest\nanswer");
    model.set_busy(true);
    change_counter changes(model.get_document());
    model.insert_messages(1,
                          {{chat_message_kind::agent, "Older answer"}, {chat_message_kind::user, "Older\nquestion"}});
    EXPECT_EQ(changes.take(), 1);
    model.insert_messages(3, {{chat_message_kind::agent, "Later answer"}});
    model.insert_messages(0, {{chat_message_kind::agent, "never"}});
    model.insert_messages(7, {{chat_message_kind::agent, "never"}});
    EXPECT_EQ(blocks_of(model),
              (blocks{{"First", 1, 120, 10, 20, 20, 0},
                      {"Older answer", 2, 0, 0, 0, 0, 1},
                      {"Older", 1, 120, 10, 20, 0, 2},
                      {"question", 1, 120, 10, 0, 20, 2},
                      {"Later answer", 2, 0, 0, 0, 0, 3},
                      {"Newest", 2, 0, 0, 0, 0, 4},
                      {"answer", 2, 0, 0, 0, 0, 4},
                      {"[obj]", 3, 0, 0, 10, 10, 5}}));
    const QStringList texts = {"First", "Older answer", "Older\nquestion", "Later answer", "Newest\nanswer"};
    for (int i = 0; i < texts.size(); ++i) {
        const quobit::ui::chat_message& message = *model.get_messages()[std::size_t(i)];
        EXPECT_EQ(quobit::ui::get_message_text(message), texts[i]);
        expect_plain_characters(message);
    }
    model.set_busy(false);
    model.append_message(chat_message_kind::user, "Next");
    EXPECT_EQ(blocks_of(model).back(), (block_view{"Next", 1, 120, 10, 20, 20, 5}));
    EXPECT_EQ(model.get_document().blockCount(), 8);
}

TEST(chat_message_log_model, a_message_of_many_lines_goes_in_as_one_change)
{
    const struct {
        const char* name;
        const char* before; // an answer already in the log; null for an empty log
        int kind;
        QString text;
        blocks expected; // the message's blocks
    } cases[] = {
        {"user message into the empty log",
         nullptr,
         chat_message_kind::user,
         "one\ntwo\nthree",
         {{"one", 1, 120, 10, 20, 0, 0}, {"two", 1, 120, 10, 0, 0, 0}, {"three", 1, 120, 10, 0, 20, 0}}},
        {"user message after an answer",
         "Before",
         chat_message_kind::user,
         "one\n\nthree",
         {{"one", 1, 120, 10, 20, 0, 1}, {"", 1, 120, 10, 0, 0, 1}, {"three", 1, 120, 10, 0, 20, 1}}},
        {"answer after an answer",
         "Before",
         chat_message_kind::agent,
         "one\ntwo\n",
         {{"one", 2, 0, 0, 0, 0, 1}, {"two", 2, 0, 0, 0, 0, 1}, {"", 2, 0, 0, 0, 0, 1}}},
        {"one-line user message", "Before", chat_message_kind::user, "only", {{"only", 1, 120, 10, 20, 20, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat_message_log_model model;
        // A red answer before it: its colour must not carry over.
        if (c.before) {
            model.append_message(chat_message_kind::agent, c.before);
            QTextCursor red(&model.get_document());
            red.select(QTextCursor::Document);
            QTextCharFormat format;
            format.setForeground(Qt::red);
            format.setBackground(Qt::yellow);
            red.mergeCharFormat(format);
            red.movePosition(QTextCursor::End);
        }
        change_counter changes(model.get_document());
        model.append_message(c.kind, c.text);
        EXPECT_EQ(changes.take(), 1);

        blocks expected;
        if (c.before)
            expected.push_back({c.before, 2, 0, 0, 0, 0, 0});
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(blocks_of(model), expected);
        EXPECT_EQ(quobit::ui::get_message_text(*model.get_messages().back()), c.text);
        expect_plain_characters(*model.get_messages().back());
    }
}

// A long pasted text: one block per line, each with the bubble's format, in
// one change of the log, laid into a log that a view shows.
TEST(chat_message_log_model, a_long_pasted_text_is_one_change_with_a_bubble_block_per_line)
{
    constexpr int lines = 3000;
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << QString("line %1 of a long pasted text").arg(i);
    chat_message_log_model model;
    QTextEdit view;
    view.setDocument(&model.get_document());
    model.append_message(chat_message_kind::agent, "Paste it here.");
    change_counter changes(model.get_document());
    model.append_message(chat_message_kind::user, text.join('\n'));
    EXPECT_EQ(changes.take(), 1);

    const quobit::ui::chat_message& message = *model.get_messages().back();
    EXPECT_EQ(model.get_document().blockCount(), lines + 1);
    int i = 0;
    const QTextBlock last = quobit::ui::get_last_block(message);
    for (QTextBlock b = quobit::ui::get_first_block(message); b.isValid(); b = b.next(), ++i) {
        SCOPED_TRACE(i);
        const QTextBlockFormat f = b.blockFormat();
        ASSERT_EQ(b.text(), text[i]);
        EXPECT_EQ(b.userState(), 1);
        EXPECT_EQ(f.leftMargin(), 120);
        EXPECT_EQ(f.rightMargin(), 10);
        EXPECT_EQ(f.topMargin(), i == 0 ? 20 : 0);
        EXPECT_EQ(f.bottomMargin(), i == lines - 1 ? 20 : 0);
        auto* data = dynamic_cast<quobit::ui::chat_message_block_data*>(b.userData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->get_message(), &message);
        if (b == last)
            break;
    }
    EXPECT_EQ(i, lines - 1);
    EXPECT_EQ(quobit::ui::get_message_text(message), text.join('\n'));
}

// Narrowing the log moves every line of every user message in one change too.
TEST(chat_message_log_model, a_new_user_indent_is_one_change)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::user, "one\ntwo\nthree");
    model.append_message(chat_message_kind::agent, "Answer");
    model.append_message(chat_message_kind::user, "four\nfive");
    change_counter changes(model.get_document());
    model.set_user_indent(40);
    EXPECT_EQ(changes.take(), 1);
    model.set_user_indent(40);
    EXPECT_EQ(changes.take(), 0);
    EXPECT_EQ(blocks_of(model),
              (blocks{{"one", 1, 40, 10, 20, 0, 0},
                      {"two", 1, 40, 10, 0, 0, 0},
                      {"three", 1, 40, 10, 0, 20, 0},
                      {"Answer", 2, 0, 0, 0, 0, 1},
                      {"four", 1, 40, 10, 20, 0, 2},
                      {"five", 1, 40, 10, 0, 20, 2}}));
}

TEST(chat_message_log_model, busy_shows_one_indicator_and_removal_restores_the_previous_block)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::user, "Question");
    model.set_busy(true);
    model.set_busy(true);
    EXPECT_EQ(blocks_of(model), (blocks{{"Question", 1, 120, 10, 20, 20, 0}, {"[obj]", 3, 0, 0, 10, 10, 1}}));
    EXPECT_EQ(model.get_messages().back()->get_kind(), chat_message_kind::thinking);

    model.set_busy(false);
    model.set_busy(false);
    EXPECT_EQ(blocks_of(model), (blocks{{"Question", 1, 120, 10, 20, 20, 0}}));
    ASSERT_EQ(model.get_messages().size(), 1u);

    // The answer after the indicator goes into a block of its own.
    model.append_message(chat_message_kind::agent, "Answer");
    EXPECT_EQ(blocks_of(model), (blocks{{"Question", 1, 120, 10, 20, 20, 0}, {"Answer", 2, 0, 0, 0, 0, 1}}));
}

TEST(chat_message_log_model, indicator_removed_from_an_empty_log_leaves_one_empty_block)
{
    chat_message_log_model model;
    model.set_busy(true);
    EXPECT_EQ(blocks_of(model), (blocks{{"[obj]", 3, 0, 0, 10, 10, 0}}));
    model.set_busy(false);
    EXPECT_EQ(blocks_of(model), (blocks{{"", -1, 0, 0, 0, 0, -1}}));
    EXPECT_EQ(model.get_document().firstBlock().userData(), nullptr);
    EXPECT_TRUE(model.get_messages().empty());

    model.append_message(chat_message_kind::user, "Hi");
    EXPECT_EQ(blocks_of(model), (blocks{{"Hi", 1, 120, 10, 20, 20, 0}}));
}

TEST(chat_message_log_model, clear_removes_indicator_and_messages)
{
    chat_message_log_model model;
    model.append_message(chat_message_kind::user, "Hi");
    model.set_busy(true);
    model.clear();
    EXPECT_FALSE(model.is_busy());
    EXPECT_TRUE(model.get_messages().empty());
    EXPECT_EQ(model.get_document().toPlainText(), "");
}

TEST(chat_message_log_model, animation_sweeps_and_wraps)
{
    chat_message_log_model model;
    EXPECT_NEAR(model.advance_animation(), 0.05, 1e-9);
    double phase = 0;
    for (int i = 1; i < 10; ++i)
        phase = model.advance_animation();
    EXPECT_NEAR(phase, 0.5, 1e-9);
    // One sweep takes 20 ticks; then the band starts again from the left.
    for (int i = 10; i < 21; ++i) {
        phase = model.advance_animation();
        EXPECT_LE(phase, 1.0);
    }
    EXPECT_LT(phase, 0.051);
}

// What a log of thousands of messages must still say of each of them after
// appends, the indicator coming and going, and clears: its kind, its text and
// the blocks it covers, each of which points back to it.
TEST(chat_message_log_model, every_message_keeps_its_place_kind_and_text_at_scale)
{
    struct expected_message {
        int kind;
        QString text;
    };
    std::vector<expected_message> expected;
    chat_message_log_model model;
    const auto text_of = [](int i) {
        switch (i % 5) {
        case 0:
            return QStringLiteral("Message %1").arg(i);
        case 1:
            return QStringLiteral("Lines of %1\nthe second\nthe third").arg(i);
        case 2:
            return QStringLiteral("An answer %1 ending in a newline\n").arg(i);
        case 3:
            return QString();
        default:
            return QStringLiteral("\n\nafter empty lines %1").arg(i);
        }
    };
    const auto append = [&](int count, int first) {
        for (int i = first; i < first + count; ++i) {
            const int kind = i % 3 == 0 ? chat_message_kind::agent : chat_message_kind::user;
            model.append_message(kind, text_of(i));
            expected.push_back({kind, text_of(i)});
        }
    };
    const auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        const auto& messages = model.get_messages();
        const std::size_t shown = expected.size() + (model.is_busy() ? 1 : 0);
        ASSERT_EQ(messages.size(), shown);
        int block_number = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const quobit::ui::chat_message& m = *messages[i];
            const bool indicator = i == expected.size();
            const QString text = indicator ? QString(QChar::ObjectReplacementCharacter) : expected[i].text;
            ASSERT_EQ(m.get_kind(), indicator ? chat_message_kind::thinking : expected[i].kind) << i;
            ASSERT_EQ(quobit::ui::get_message_text(m), text) << i;
            ASSERT_EQ(m.get_first_block_number(), block_number) << i;
            block_number += static_cast<int>(text.count('\n')) + 1;
            ASSERT_EQ(m.get_last_block_number(), block_number - 1) << i;
            const QTextBlock last = quobit::ui::get_last_block(m);
            for (QTextBlock b = quobit::ui::get_first_block(m); b.isValid(); b = b.next()) {
                auto* data = dynamic_cast<quobit::ui::chat_message_block_data*>(b.userData());
                ASSERT_TRUE(data && data->get_message() == &m) << i << " block " << b.blockNumber();
                if (b == last)
                    break;
            }
        }
        EXPECT_EQ(model.get_document().blockCount(), std::max(block_number, 1));
    };

    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"appending to an empty log", [&] { append(3000, 0); }},
        {"showing the indicator", [&] { model.set_busy(true); }},
        {"removing it", [&] { model.set_busy(false); }},
        {"appending after it", [&] { append(1000, 3000); }},
        {"clearing with the indicator shown",
         [&] {
             model.set_busy(true);
             model.clear();
             expected.clear();
         }},
        // An empty message first: the next one must not take its block.
        {"appending to the cleared log", [&] { append(2000, 3); }},
        {"the indicator once more", [&] { model.set_busy(true); }},
    };
    for (const auto& s : steps) {
        s.step();
        check(s.what);
    }
}

// The log widget over real text agents of loaded documents.
class chat_message_log_widget_test : public chat_test::chat_fixture {
protected:
    static QStringList texts(chat_message_log_model& model)
    {
        QStringList out;
        for (const auto& m : model.get_messages())
            out << QString::number(m->get_kind()) + ":" + quobit::ui::get_message_text(*m);
        return out;
    }

    chat_message_log_model model;
};

TEST_F(chat_message_log_widget_test, indicator_handler_survives_the_text_edit)
{
    quobit::ui::chat_message_log_widget widget(model);
    EXPECT_EQ(model.get_document().documentLayout()->handlerForObject(chat_message_log_model::state_object_type),
              &model.get_state_object());
    EXPECT_EQ(widget.document(), &model.get_document());
}

TEST_F(chat_message_log_widget_test, bubbles_lie_behind_user_messages_only)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(300, 300);
    model.append_message(chat_message_kind::user, "Hi");
    model.append_message(chat_message_kind::agent, "Hello");
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QImage image = widget.grab().toImage();
    const QColor bubble(236, 238, 242);
    // The bubble reaches 10 px beyond the user's text on the left, top and
    // bottom, and to 20 px before the right edge of the text width.
    const QTextBlock user_block = model.get_document().firstBlock();
    const QRectF line = user_block.layout()->lineAt(0).naturalTextRect().translated(
        model.get_document().documentLayout()->blockBoundingRect(user_block).topLeft());
    const int y = int(line.center().y());
    EXPECT_EQ(image.pixelColor(200, y), bubble);
    EXPECT_EQ(image.pixelColor(int(line.left()) - 5, y), bubble);
    EXPECT_NE(image.pixelColor(int(line.left()) - 15, y), bubble);
    EXPECT_EQ(image.pixelColor(200, int(line.top()) - 5), bubble);
    EXPECT_NE(image.pixelColor(200, int(line.top()) - 15), bubble);
    const int right = int(model.get_document().textWidth()) - 20;
    EXPECT_EQ(image.pixelColor(right - 5, y), bubble);
    EXPECT_NE(image.pixelColor(right + 5, y), bubble);
    EXPECT_NE(image.pixelColor(100, y), bubble);
    // Nothing behind the answer, below the user's 20 px bottom margin.
    const int answer_y =
        int(model.get_document().documentLayout()->blockBoundingRect(model.get_document().lastBlock()).center().y());
    EXPECT_NE(image.pixelColor(200, answer_y), bubble);
}

// One rounded bubble around all lines of a user message, 10 px beyond its
// text on every side; nothing behind the answers around it.
TEST_F(chat_message_log_widget_test, a_multi_line_user_message_has_one_bubble_around_its_lines)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(400, 360);
    model.append_message(chat_message_kind::agent, "What shall I do?");
    model.append_message(chat_message_kind::user, "First line\nsecond\n\nfourth, after an empty one");
    model.append_message(chat_message_kind::agent, "Done.\nTwo lines of answer.");
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QDir().mkpath(support::screenshot_dir());
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(support::screenshot_dir() + "/chat_log_multi_line.png"));

    QTextDocument& document = model.get_document();
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const auto& message = *model.get_messages()[1];
    const QTextBlock first = quobit::ui::get_first_block(message);
    const QTextBlock last = quobit::ui::get_last_block(message);
    const auto line_rect = [&](const QTextBlock& b) {
        return b.layout()->lineAt(0).naturalTextRect().translated(layout->blockBoundingRect(b).topLeft());
    };
    const int top = int(line_rect(first).top()) - 10;
    const int bottom = int(line_rect(last).bottom()) + 10;
    const int left = int(line_rect(first).left()) - 10;
    const int right = int(document.textWidth()) - 20;
    const QColor bubble(236, 238, 242);
    // Unbroken from the first line to the last, the empty line included,
    // both left of the text and right of it (clear of the rounded corners).
    for (int y = top + 2; y <= bottom - 2; ++y) {
        SCOPED_TRACE(y);
        if (y >= top + 10 && y <= bottom - 10) {
            ASSERT_EQ(image.pixelColor(left + 4, y), bubble);
        }
        ASSERT_EQ(image.pixelColor(right - 12, y), bubble);
    }
    EXPECT_NE(image.pixelColor(right - 12, top - 3), bubble);
    EXPECT_NE(image.pixelColor(right - 12, bottom + 3), bubble);
    EXPECT_NE(image.pixelColor(left - 3, (top + bottom) / 2), bubble);
    EXPECT_NE(image.pixelColor(right + 3, (top + bottom) / 2), bubble);
}

// A pasted text of many lines: `lines` lines "line N of a pasted text".
QString pasted_text(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QString("line %1 of a pasted text").arg(i);
    return out.join('\n');
}

// The bubble of a long user message, scrolled to its top, its middle and its
// end: one rounded rectangle whose edges are those of the whole message,
// whichever of its lines are in view.
TEST_F(chat_message_log_widget_test, a_long_user_message_has_one_bubble_at_its_top_middle_and_end)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(400, 300);
    model.append_message(chat_message_kind::agent, "What shall I do?");
    model.append_message(chat_message_kind::user, pasted_text(300));
    model.append_message(chat_message_kind::agent, "Done.");
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    QTextDocument& document = model.get_document();
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const auto& message = *model.get_messages()[1];
    const auto line_rect = [&](const QTextBlock& b, int line) {
        return b.layout()->lineAt(line).naturalTextRect().translated(layout->blockBoundingRect(b).topLeft());
    };
    const QTextBlock first = quobit::ui::get_first_block(message);
    const QTextBlock last = quobit::ui::get_last_block(message);
    const int top = int(line_rect(first, 0).top()) - 10;
    const int bottom = int(line_rect(last, last.layout()->lineCount() - 1).bottom()) + 10;
    const int left = int(line_rect(first, 0).left()) - 10;
    const int right = int(document.textWidth()) - 20;
    const QColor bubble(236, 238, 242);
    QScrollBar* bar = widget.verticalScrollBar();
    ASSERT_GT(bar->maximum(), bottom - top - widget.viewport()->height());

    QDir().mkpath(support::screenshot_dir());
    const struct {
        const char* name;
        int value;
    } views[] = {{"top", 0}, {"middle", (top + bottom) / 2 - widget.viewport()->height() / 2}, {"end", bar->maximum()}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        bar->setValue(view.value);
        ASSERT_EQ(bar->value(), view.value);
        const QImage image = widget.grab().toImage();
        EXPECT_TRUE(image.save(support::screenshot_dir() + "/chat_log_long_" + view.name + ".png"));
        // Every row of the view that lies within the message, clear of the
        // rounded corners, has the bubble left of the text and right of it;
        // the rows beyond it have none.
        for (int y = 0; y < widget.viewport()->height(); ++y) {
            SCOPED_TRACE(y);
            const int at = y + view.value;
            if (at >= top + 10 && at <= bottom - 10) {
                ASSERT_EQ(image.pixelColor(left + 4, y), bubble);
                ASSERT_EQ(image.pixelColor(right - 4, y), bubble);
            } else if (at < top - 2 || at > bottom + 2) {
                ASSERT_NE(image.pixelColor(right - 12, y), bubble);
            }
            ASSERT_NE(image.pixelColor(left - 3, y), bubble);
            ASSERT_NE(image.pixelColor(right + 3, y), bubble);
        }
    }
}

// A repaint of a strip of the view (a line that changed, the indicator's
// tick) draws the bubble there just as a repaint of the whole view does: its
// edges do not move to the strip's.
TEST_F(chat_message_log_widget_test, a_repaint_of_a_strip_draws_the_bubble_as_a_whole_repaint_does)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(400, 300);
    model.append_message(chat_message_kind::agent, "What shall I do?");
    model.append_message(chat_message_kind::user, pasted_text(100));
    model.append_message(chat_message_kind::agent, "Done.");
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QWidget* viewport = widget.viewport();
    QScrollBar* bar = widget.verticalScrollBar();
    for (const int value : {0, bar->maximum() / 2, bar->maximum()}) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        QImage whole(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        viewport->render(&whole);
        for (int strip_top = 0; strip_top < viewport->height(); strip_top += 37) {
            SCOPED_TRACE(strip_top);
            const QRect strip(0, strip_top, viewport->width(), 23);
            QImage strip_image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
            strip_image.fill(Qt::black);
            // The strip's top left goes to the same point of the image.
            viewport->render(&strip_image, strip.topLeft(), QRegion(strip));
            const QRect inside = strip.intersected(viewport->rect());
            ASSERT_EQ(strip_image.copy(inside), whole.copy(inside));
        }
    }
}

// Bubbles of several messages at every scroll position, one partly in view at
// the top or bottom included: every row within a user message's bubble has
// it, every row clear of all bubbles has none.
TEST_F(chat_message_log_widget_test, every_bubble_in_view_is_painted_at_every_scroll_position)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(400, 140);
    for (int i = 0; i < 4; ++i) {
        model.append_message(chat_message_kind::user, pasted_text(3 + 2 * i));
        model.append_message(chat_message_kind::agent, "An answer\nof two lines");
    }
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    QTextDocument& document = model.get_document();
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const auto line_rect = [&](const QTextBlock& b, int line) {
        return b.layout()->lineAt(line).naturalTextRect().translated(layout->blockBoundingRect(b).topLeft());
    };
    std::vector<std::pair<int, int>> bubbles; // top and bottom in the document
    for (const auto& m : model.get_messages()) {
        if (m->get_kind() != chat_message_kind::user)
            continue;
        const QTextBlock last = quobit::ui::get_last_block(*m);
        bubbles.emplace_back(int(line_rect(quobit::ui::get_first_block(*m), 0).top()) - 10,
                             int(line_rect(last, last.layout()->lineCount() - 1).bottom()) + 10);
    }
    ASSERT_EQ(bubbles.size(), 4u);
    const int right = int(document.textWidth()) - 20;
    const QColor bubble(236, 238, 242);
    QWidget* viewport = widget.viewport();
    QScrollBar* bar = widget.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    for (int value = 0; value <= bar->maximum(); value += 7) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        viewport->render(&image);
        for (int y = 0; y < viewport->height(); ++y) {
            SCOPED_TRACE(y);
            const int at = y + value;
            bool inside = false;
            bool near = false;
            for (const auto& [top, bottom] : bubbles) {
                inside = inside || (at >= top + 10 && at <= bottom - 10);
                near = near || (at >= top - 2 && at <= bottom + 2);
            }
            if (inside) {
                ASSERT_EQ(image.pixelColor(right - 4, y), bubble);
            } else if (!near) {
                ASSERT_NE(image.pixelColor(right - 4, y), bubble);
            }
        }
    }
}

// The bubble is measured again after the layout changes: a narrower log
// narrows the indent, and the bubble's left edge follows the text.
TEST_F(chat_message_log_widget_test, the_bubble_follows_its_text_to_a_new_indent)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(400, 300);
    model.append_message(chat_message_kind::user, "First line\nsecond line");
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QColor bubble(236, 238, 242);
    for (const int width : {400, 220, 400}) {
        SCOPED_TRACE(width);
        widget.resize(width, 300);
        QApplication::processEvents();
        const QImage image = widget.grab().toImage();
        const QTextBlock block = model.get_document().firstBlock();
        const QRectF line = block.layout()->lineAt(0).naturalTextRect().translated(
            model.get_document().documentLayout()->blockBoundingRect(block).topLeft());
        const int y = int(line.center().y());
        EXPECT_EQ(image.pixelColor(int(line.left()) - 5, y), bubble);
        EXPECT_NE(image.pixelColor(int(line.left()) - 15, y), bubble);
        EXPECT_EQ(image.pixelColor(int(model.get_document().textWidth()) - 25, y), bubble);
        EXPECT_NE(image.pixelColor(int(model.get_document().textWidth()) - 15, y), bubble);
    }
}

// In a narrow Chat dock the user's message keeps room for its words: no line
// of it starts inside a word; a wide one keeps the full indent.
TEST_F(chat_message_log_widget_test, a_narrow_log_narrows_the_indent_and_breaks_no_word)
{
    quobit::ui::chat_message_log_widget widget(model);
    model.append_message(chat_message_kind::user, "Please summarise this document in two short sentences for me");
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const struct {
        int width;
        qreal indent;
    } cases[] = {{400, 120}, {300, 120}, {220, 40}, {180, 0}, {60, 0}, {400, 120}};
    // The widths are the text's room: the scroll bar keeps its own beside it.
    const int bar = widget.width() - widget.viewport()->width();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        widget.resize(c.width + bar, 300);
        QApplication::processEvents();
        const QTextBlock block = model.get_document().firstBlock();
        EXPECT_EQ(block.blockFormat().leftMargin(), c.indent);
        if (c.width < 180)
            continue; // too narrow for whole words at all
        const QString text = block.text();
        QTextLayout* layout = block.layout();
        ASSERT_NE(layout, nullptr);
        for (int i = 1; i < layout->lineCount(); ++i) {
            const int start = layout->lineAt(i).textStart();
            EXPECT_EQ(text.at(start - 1), ' ')
                << "line " << i << " starts inside a word: " << text.mid(start).toStdString();
        }
    }
    QDir().mkpath(support::screenshot_dir());
    widget.resize(180, 300);
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(support::screenshot_dir() + "/chat_log_narrow.png"));
}

TEST_F(chat_message_log_widget_test, follows_the_agent_and_rebuilds_on_switch)
{
    quobit::ui::chat_message_log_widget widget(model);
    quobit::document* first = open_loaded(0);
    quobit::document* second = open_loaded(1);
    quobit::text::text_agent* a = agent_of(first);
    quobit::text::text_agent* b = agent_of(second);
    a->get_log().add_message(std::make_unique<quobit::text::user_message>(L"Only in A"));

    widget.set_agent(a);
    EXPECT_EQ(texts(model),
              (QStringList{"0:Hello, can you help me edit this document?",
                           "1:Of course! I am your fake AI assistant. What would you like to do?", "0:Only in A"}));

    // A busy agent shows its indicator at once, and it animates.
    b->send_message(L"Are you there?", [](const auto&) {}).release();
    ASSERT_TRUE(b->is_busy());
    widget.set_agent(b);
    QStringList expected{"0:Hello, can you help me edit this document?",
                         "1:Of course! I am your fake AI assistant. What would you like to do?", "0:Are you there?",
                         "2:" + QString(QChar::ObjectReplacementCharacter)};
    EXPECT_EQ(texts(model), expected);
    EXPECT_TRUE(widget.get_animation_timer()->isActive());
    EXPECT_EQ(widget.get_animation_timer()->interval(), 70);

    // The answer replaces the indicator.
    queue.impl().run_pending();
    expected.removeLast();
    expected << "1:This is a fake tools response.";
    EXPECT_EQ(texts(model), expected);
    EXPECT_FALSE(widget.get_animation_timer()->isActive());

    // Entries added to the agent no longer shown do not reach the log.
    a->get_log().add_message(std::make_unique<quobit::text::agent_response>(L"late"));
    EXPECT_EQ(texts(model), expected);

    widget.set_agent(nullptr);
    EXPECT_TRUE(texts(model).isEmpty());
}

// A message of many lines sent while the log shows its end leaves the view at
// the new end at once, before any other event: the scroll range is that of the
// whole laid-out log. Sent while the user reads further up, it brings the view
// to the end all the same: it shows that the message went.
TEST_F(chat_message_log_widget_test, a_long_message_sent_is_brought_into_view_at_once)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(400, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    quobit::document* doc = open_loaded(0);
    quobit::text::text_agent* agent = agent_of(doc);
    widget.set_agent(agent);
    QScrollBar* bar = widget.verticalScrollBar();
    QAbstractTextDocumentLayout* layout = model.get_document().documentLayout();
    const auto at_the_end = [&] {
        const QRectF last = layout->blockBoundingRect(model.get_document().lastBlock());
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(bar->maximum(), qRound(layout->documentSize().height()) - widget.viewport()->height());
        EXPECT_LE(last.bottom() - bar->value(), widget.viewport()->height());
        EXPECT_GE(last.top() - bar->value(), 0);
    };

    for (const int lines : {2000, 30, 2000}) {
        SCOPED_TRACE(lines);
        agent->get_log().add_message(std::make_unique<quobit::text::user_message>(utf::to_wstring(pasted_text(lines))));
        at_the_end();
    }

    for (const int lines : {2000, 1}) {
        SCOPED_TRACE(lines);
        bar->setValue(bar->maximum() / 2);
        agent->get_log().add_message(std::make_unique<quobit::text::user_message>(utf::to_wstring(pasted_text(lines))));
        at_the_end();
        QApplication::processEvents();
        at_the_end();
    }
    // The answer that follows stays in view too.
    agent->get_log().add_message(std::make_unique<quobit::text::agent_response>(L"An answer."));
    at_the_end();
}

// A log of thousands of messages shows its newest ones at once, at the end,
// and the rest on later turns of the event loop, in their places: the view
// stays at the end, or on the part the user reads; a message sent meanwhile
// goes in at the end, and another chat stops the filling.
TEST_F(chat_message_log_widget_test, a_long_log_shows_its_end_at_once_and_the_rest_on_later_turns)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(400, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    quobit::text::text_agent* agent = agent_of(open_loaded(0));
    quobit::text::text_agent* other = agent_of(open_loaded(1));
    for (int i = 0; i < 3000; ++i) {
        const std::wstring text = L"Message " + std::to_wstring(i);
        if (i % 2)
            agent->get_log().add_message(std::make_unique<quobit::text::agent_response>(text));
        else
            agent->get_log().add_message(std::make_unique<quobit::text::user_message>(text + L"\nof two lines"));
    }
    QScrollBar* bar = widget.verticalScrollBar();
    QAbstractTextDocumentLayout* layout = model.get_document().documentLayout();
    const auto expected = [&] {
        QStringList all;
        for (const auto& entry : agent->get_log().messages()) {
            if (auto* user = dynamic_cast<const quobit::text::user_message*>(entry.get()))
                all << "0:" + utf::to_qstring(user->text);
            else if (auto* answer = dynamic_cast<const quobit::text::agent_response*>(entry.get()))
                all << "1:" + utf::to_qstring(answer->text);
        }
        return all;
    };
    const auto expect_whole_log = [&] {
        EXPECT_EQ(texts(model), expected());
        int next_block = 0;
        for (const auto& m : model.get_messages()) {
            ASSERT_EQ(m->get_first_block_number(), next_block);
            next_block = m->get_last_block_number() + 1;
            auto* data = dynamic_cast<quobit::ui::chat_message_block_data*>(quobit::ui::get_last_block(*m).userData());
            ASSERT_TRUE(data && data->get_message() == m.get());
        }
        EXPECT_EQ(next_block, model.get_document().blockCount());
    };

    widget.set_agent(agent);
    EXPECT_TRUE(widget.is_filling());
    EXPECT_LE(model.get_messages().size(), 1 + quobit::ui::chat_message_log_widget::entries_shown_at_once);
    EXPECT_EQ(texts(model).front(), "0:Hello, can you help me edit this document?");
    EXPECT_EQ(texts(model).back(), "1:Message 2999");
    EXPECT_EQ(bar->value(), bar->maximum());
    agent->get_log().add_message(std::make_unique<quobit::text::user_message>(L"Sent while it fills"));
    ASSERT_TRUE(support::wait_until([&] { return !widget.is_filling(); }));
    expect_whole_log();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->maximum(), qRound(layout->documentSize().height()) - widget.viewport()->height());

    // Read further up while it fills: what is in view stays where it is.
    widget.set_agent(other);
    widget.set_agent(agent);
    ASSERT_TRUE(widget.is_filling());
    bar->setValue(bar->maximum() - 600);
    const QTextBlock top = widget.cursorForPosition(QPoint(0, 0)).block();
    const QString top_text = top.text();
    const qreal top_y = layout->blockBoundingRect(top).top() - bar->value();
    ASSERT_TRUE(top_text.startsWith("Message ")) << top_text.toStdString();
    ASSERT_TRUE(support::wait_until([&] { return !widget.is_filling(); }));
    const QTextBlock now = widget.cursorForPosition(QPoint(0, 0)).block();
    EXPECT_EQ(now.text(), top_text);
    EXPECT_NEAR(layout->blockBoundingRect(now).top() - bar->value(), top_y, 1);
    expect_whole_log();

    // Another chat stops the filling.
    widget.set_agent(agent);
    ASSERT_TRUE(widget.is_filling());
    widget.set_agent(other);
    EXPECT_FALSE(widget.is_filling());
    // A fill step still due would run now.
    support::deliver_events();
    EXPECT_EQ(texts(model).size(), 2) << texts(model).join("|").toStdString();
}

TEST_F(chat_message_log_widget_test, scrolled_up_stays_and_at_the_end_follows)
{
    quobit::ui::chat_message_log_widget widget(model);
    widget.resize(300, 200);
    widget.show();
    quobit::document* doc = open_loaded(0);
    quobit::text::text_agent* agent = agent_of(doc);
    widget.set_agent(agent);
    const auto add = [&](const wchar_t* text) {
        agent->get_log().add_message(std::make_unique<quobit::text::agent_response>(text));
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 20; ++i)
        add(L"A line of the answer that is long enough to wrap in a narrow log.");
    QScrollBar* bar = widget.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    add(L"A new answer while the user reads further up.");
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_LT(bar->value(), bar->maximum());

    bar->setValue(bar->maximum());
    add(L"Back at the end, the next answer is followed.");
    EXPECT_EQ(bar->value(), bar->maximum());
}

} // namespace
