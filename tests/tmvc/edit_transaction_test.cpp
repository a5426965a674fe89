#include "tmvc/edit_transaction.h"

#include "text_model_test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tmvc {
namespace {

using test::editor;
using lines = std::vector<std::wstring>;

TEST(edit_transaction, gathers_its_edits_into_one_step)
{
    editor e({L"abc"});
    {
        edit_transaction t(e.m, e.history);
        t.erase({{0, 0}, {0, 1}});
        t.erase({{0, 1}, {0, 1}}); // empty: not recorded
        const range r = t.insert({0, 2}, L"x\r\ny");
        EXPECT_EQ(r, (range{{0, 2}, {1, 1}}));
        t.insert({0, 0}, L"");
        EXPECT_EQ(t.group().modifications.size(), 2u);
        EXPECT_FALSE(e.history.can_undo()) << "committed only at its end";
    }
    EXPECT_EQ(e.lines(), (lines{L"bcx", L"y"}));
    ASSERT_EQ(e.history.undo_list().size(), 1u);
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"abc"});
    e.controller.redo();
    EXPECT_EQ(e.lines(), (lines{L"bcx", L"y"}));
}

TEST(edit_transaction, records_whatever_the_controller_does)
{
    editor e({L"abc"});
    e.controller.insert_at({0, 0}, L"1");
    e.controller.recording = false;
    {
        edit_transaction t(e.m, e.history);
        t.insert({0, 4}, L"2");
    }
    e.controller.recording = true;
    EXPECT_EQ(e.history.undo_list().size(), 2u) << "its edits are accounted for, earlier steps stay";
    e.controller.undo();
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"abc"});
}

TEST(edit_transaction, commits_what_it_holds_when_an_exception_passes)
{
    editor e({L"abc"});
    try {
        edit_transaction t(e.m, e.history);
        t.insert({0, 3}, L"d");
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(e.history.undo_list().size(), 1u);
    e.controller.undo();
    EXPECT_EQ(e.lines(), lines{L"abc"});
}

TEST(edit_transaction, an_empty_transaction_records_nothing)
{
    editor e({L"abc"});
    int changes = 0;
    e.history.can_undo_changed.connect([&] { ++changes; });
    {
        edit_transaction t(e.m, e.history);
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(e.history.level(), 0);
}

// The undo step takes over a text that the caller holds instead of copying
// it out of the model; a held text that is not the range's, or a text that
// the model does not put in unit for unit, is never what Undo or Redo puts
// back.
TEST(edit_transaction, texts_taken_over_are_undone_and_redone_exactly)
{
    using chars = basic_chars<wchar_t>;
    const auto chars_of = [](const std::wstring& text) { return chars(text.begin(), text.end()); };
    struct taken_case {
        const char* name;
        std::wstring held; // what the caller says the erased range holds
        std::wstring inserted; // the text inserted in its place
        lines after;
    };
    const std::vector<taken_case> cases = {
        {"the range's own text", L"bc\nde", L"X\nY", lines{L"aX", L"Yf"}},
        {"a held text that is not the range's", L"zz\nzz", L"X", lines{L"aXf"}},
        {"a held text shorter than the range", L"b", L"X", lines{L"aXf"}},
        {"an inserted text with carriage returns", L"bc\nde", L"X\r\nY\r", lines{L"aX", L"Yf"}},
    };
    for (const taken_case& c : cases) {
        SCOPED_TRACE(c.name);
        editor e({L"abc", L"def"});
        {
            edit_transaction t(e.m, e.history);
            t.erase({{0, 1}, {1, 2}}, chars_of(c.held));
            t.insert({0, 1}, chars_of(c.inserted));
        }
        EXPECT_EQ(e.lines(), c.after);
        e.controller.undo();
        EXPECT_EQ(e.lines(), (lines{L"abc", L"def"}));
        e.controller.redo();
        EXPECT_EQ(e.lines(), c.after);
        e.controller.undo();
        EXPECT_EQ(e.lines(), (lines{L"abc", L"def"}));
    }
}

} // namespace
} // namespace tmvc
