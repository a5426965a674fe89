/*
 * Checks how breakable_text puts zero-width spaces into long words so that they can wrap. A table
 * of texts goes through one loop: with the breaks taken out the input must come back, and no
 * stretch may run more than one unit past the limit. Rows with an expected string also pin the
 * exact break positions. Every break is then checked against its neighbours.
 */
#include "quobit/ui/widgets/breakable_text.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using quobit::ui::breakable_text;
using quobit::ui::max_unbroken_length;

const QChar zwsp(0x200B);

// Gives back the input only while no row contains a zero-width space of its own.
QString without_breaks(QString text)
{
    return text.remove(zwsp);
}

// The longest stretch without a space or a break between two units.
qsizetype longest_unbroken(const QString& text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        // Counts UTF-16 units, so a surrogate pair adds two. For "ab/", a break and "cd" the run
        // goes 1, 2, 3, 0, 1, 2 and the result is 3.
        run = c.isSpace() || c == zwsp ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(breakable_text, long_words_get_breaks_and_nothing_else_changes)
{
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString cjk(QChar(0x6587));
    const QString short_path = "/home/user/doc.txt";
    // Has no separator inside, so the breaks must fall within the name itself.
    const QString long_name(260, 'a');
    struct row {
        const char* what;
        QString text;
        std::optional<QString> expected; // none: only checked for its breaks
    };
    const row rows[] = {
        {"empty", "", ""},
        {"prose", "Can't save document: No space left on device", "Can't save document: No space left on device"},
        {"a short path", "Can't write file " + short_path, "Can't write file " + short_path},
        {"a word at the limit", QString(max_unbroken_length, 'x'), QString(max_unbroken_length, 'x')},
        {"one past the limit", QString(max_unbroken_length + 1, 'x'),
         QString(max_unbroken_length, 'x') + zwsp + QString("x")},
        {"a long path breaks after its separators", "at /home/user/documents/projects/notes.txt now",
         "at /" + QString(zwsp) + "home/" + zwsp + "user/" + zwsp + "documents/" + zwsp + "projects/" + zwsp
             + "notes.txt now"},
        {"a long Windows path", "C:\\Users\\someone\\Documents\\Projects\\notes.txt",
         "C:\\" + QString(zwsp) + "Users\\" + zwsp + "someone\\" + zwsp + "Documents\\" + zwsp + "Projects\\" + zwsp
             + "notes.txt"},
        {"a file name near the limit", "/tmp/" + long_name + ": File name too long", std::nullopt},
        {"CJK letters", "/tmp/" + cjk.repeated(100), std::nullopt},
        {"surrogate pairs", "/tmp/" + smile.repeated(100), std::nullopt},
        {"combining marks", "/tmp/" + QString("e\u0301").repeated(100), std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const QString shown = breakable_text(r.text);
        EXPECT_EQ(without_breaks(shown), r.text);
        // One more where the break waits for the rest of a character.
        EXPECT_LE(longest_unbroken(shown), max_unbroken_length + 1);
        if (r.expected) {
            EXPECT_EQ(shown, *r.expected);
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i) != zwsp)
                continue;
            // These two asserts also keep at(i - 1) and at(i + 1) below within the string.
            ASSERT_GT(i, 0);
            ASSERT_LT(i + 1, shown.size()) << "a break at the end";
            EXPECT_FALSE(shown.at(i - 1).isHighSurrogate()) << "a pair split at " << i;
            EXPECT_FALSE(shown.at(i + 1).isMark()) << "a mark cut off at " << i;
            EXPECT_FALSE(shown.at(i + 1).isSpace());
        }
    }
}

} // namespace
