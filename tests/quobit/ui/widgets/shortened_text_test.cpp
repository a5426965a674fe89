/*
 * Runs one table of inputs through the name and the message shortener and compares what each
 * returns with the text to be shown. The rows stand on both sides of each limit, and put a
 * surrogate pair across it. The limits come from the header, so the rows move along when a limit
 * changes.
 */
#include "quobit/ui/widgets/shortened_text.h"

#include "utf/qt_conversion.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

using quobit::ui::max_displayed_message_length;
using quobit::ui::max_displayed_name_length;
using quobit::ui::shortened_message;
using quobit::ui::shortened_name;

const QChar ellipsis(0x2026);

// Names and messages of every length come out whole up to their limit and
// cut after it, never inside a surrogate pair.
TEST(shortened_text, names_and_messages_are_cut_after_their_limit)
{
    // U+1F600 as one wchar_t where wide strings are UTF-32, as a pair where they are UTF-16.
    const std::wstring smiley = utf::to_wstring(QString::fromUcs4(U"\U0001F600"));
    const auto a = [](qsizetype n) { return std::wstring(static_cast<std::size_t>(n), L'a'); };
    // Holds the text itself, as the shortener gets a mere view of it, which must stay valid during
    // the call.
    struct row {
        const char* what;
        QString (*shorten)(std::wstring_view);
        std::wstring text;
        QString shown;
    };
    const qsizetype name = max_displayed_name_length;
    const qsizetype message = max_displayed_message_length;
    // Limits count UTF-16 units, also where wchar_t is wider: message - 1 letters and the smiley
    // make message + 1 units, so the whole pair goes and the ellipsis follows message - 1 letters.
    // With message - 2 letters the pair ends right at the limit and stays, without an ellipsis.
    const row rows[] = {
        {"short name", shortened_name, L"Notes.txt", "Notes.txt"},
        {"name of the limit", shortened_name, a(name), QString(name, 'a')},
        {"name one over", shortened_name, a(name + 1), QString(name, 'a') + ellipsis},
        {"name of megabytes", shortened_name, a(1'600'000), QString(name, 'a') + ellipsis},
        {"pair across the name's limit", shortened_name, a(name - 1) + smiley + L"b",
         QString(name - 1, 'a') + ellipsis},
        {"short message", shortened_message, L"Document not found", "Document not found"},
        {"message of the limit", shortened_message, a(message), QString(message, 'a')},
        {"message one over", shortened_message, a(message + 1), QString(message, 'a') + ellipsis},
        {"message of megabytes", shortened_message, a(1'600'000), QString(message, 'a') + ellipsis},
        {"pair across the message's limit", shortened_message, a(message - 1) + smiley,
         QString(message - 1, 'a') + ellipsis},
        {"pair within the message's limit", shortened_message, a(message - 2) + smiley,
         QString(message - 2, 'a') + QString::fromUcs4(U"\U0001F600")},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.shorten(r.text), r.shown) << r.what;
}

} // namespace
