#include "quobit/ui/widgets/message_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QString>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

using quobit::ui::message_text_view;

// The text of every character of `text`, as the user sees and copies it.
QString copied(message_text_view& view)
{
    view.selectAll();
    view.copy();
    return QApplication::clipboard()->text();
}

// Where the lines of the view's one block start.
std::vector<int> line_starts(message_text_view& view)
{
    view.document()->documentLayout()->documentSize();
    std::vector<int> starts;
    const QTextLayout* layout = view.document()->firstBlock().layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        starts.push_back(layout->lineAt(i).textStart());
    return starts;
}

// A word of many characters as shown, each of several UTF-16 units: a line
// may break only between two of them, never inside one.
TEST(message_text_view, long_words_wrap_between_characters_as_shown_and_copy_unchanged)
{
    const struct {
        const char* what;
        QString character;
    } rows[] = {
        {"a letter", "a"},
        {"a CJK letter", QString(QChar(0x6587))},
        {"an emoji (a surrogate pair)", QString::fromUcs4(U"\U0001F600")},
        {"an emoji with a skin tone", QString::fromUcs4(U"\U0001F44D\U0001F3FD")},
        {"a flag", QString::fromUcs4(U"\U0001F1EB\U0001F1EE")},
        {"a letter with two combining marks", QString::fromUcs4(U"e\u0301\u0323")},
        {"a family joined by zero-width joiners", QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467")},
    };
    const QString prefix = "Can't write file /tmp/";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const QString text = prefix + r.character.repeated(120);
        message_text_view view(text);
        view.resize(160, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_EQ(view.toPlainText(), text);
        EXPECT_EQ(copied(view), text);

        const std::vector<int> starts = line_starts(view);
        EXPECT_GT(starts.size(), 3u) << "the long word wraps";
        for (std::size_t i = 1; i < starts.size(); ++i) {
            const int in_word = starts[i] - static_cast<int>(prefix.size());
            if (in_word < 0)
                continue;
            EXPECT_EQ(in_word % r.character.size(), 0) << "a line starts inside a character at " << starts[i];
        }
        const QTextLayout* layout = view.document()->firstBlock().layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            EXPECT_LE(layout->lineAt(i).naturalTextWidth(), view.viewport()->width() + 0.5) << "line " << i;
    }
}

// Words that fit a line are never cut; the view asks for the height its
// lines take at the width it gets.
TEST(message_text_view, short_words_stay_whole_and_the_height_follows_the_width)
{
    const QString text = "Can't save document: No space left on device, try another folder or free some room";
    message_text_view view(text);
    EXPECT_LE(view.sizeHint().width(), view.max_line_width());
    view.resize(150, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const std::vector<int> starts = line_starts(view);
    ASSERT_GT(starts.size(), 1u);
    for (int start : starts)
        EXPECT_TRUE(start == 0 || text.at(start - 1) == ' ') << "a word cut at " << start;
    EXPECT_GE(view.heightForWidth(150), static_cast<int>(view.document()->size().height()));
    EXPECT_GT(view.heightForWidth(150), view.heightForWidth(600));
}

} // namespace
