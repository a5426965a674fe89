// The widget's copy of a model's text: one unit per model unit, whatever the
// size of the pieces it is inserted in.

#include "tmvc/qt/native/widget_text.h"

#include "tmvc/basic_simple_text_model.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace tmvc::qt::native {
namespace {

TEST(widget_text, whole_model_inserted_in_pieces_of_any_size)
{
    basic_simple_text_model<wchar_t> model;
    model.insert({0, 0}, std::wstring(L"abc\n\ndefgh\n") + wchar_t(0xFDD0) + L"x\n");
    const QString expected = QString::fromUtf16(u"abc\n\ndefgh\n\uFFFDx\n");
    for (std::size_t piece = 1; piece <= 8; ++piece) {
        SCOPED_TRACE(piece);
        QTextDocument document;
        QTextCursor cursor(&document);
        insert_model_text(cursor, model, piece);
        EXPECT_EQ(document.toPlainText(), expected);
        EXPECT_EQ(document.blockCount(), 5);
    }
}

TEST(widget_text, units_that_would_shift_the_widget_become_replacement_characters)
{
    const std::wstring text = std::wstring(L"a") + wchar_t(0xFDD1) + wchar_t(0x1F600) + L"\xD83D\xDE00";
    EXPECT_EQ(to_widget_text(text), QString::fromUtf16(u"a\uFFFD\uFFFD\U0001F600"));
}

} // namespace
} // namespace tmvc::qt::native
