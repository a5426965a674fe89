// Lines made side by side in a shared slab read, change, move and go as lines
// of their own do; the slab goes with the last of its lines, on whichever
// thread that is (ASan tells a slab freed too early or never).

#include "tmvc/basic_line_slab.h"

#include "text_model_test_util.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tmvc {
namespace {

using line = basic_line<wchar_t>;
using test::editor;

std::wstring text_of(const line& l)
{
    return std::wstring(l.begin(), l.end());
}

// Lines of many lengths, enough to fill several slabs, one longer than a
// slab takes (a block of its own) and empty ones among them.
std::vector<std::wstring> texts_for_slabs()
{
    std::vector<std::wstring> texts;
    for (std::size_t i = 0; i < 40000; ++i)
        texts.push_back(i % 97 == 0 ? std::wstring() : L"line " + std::to_wstring(i) + std::wstring(i % 13, L'x'));
    texts[20000] = std::wstring(300000, L'y');
    return texts;
}

std::vector<line> lines_of(const std::vector<std::wstring>& texts)
{
    std::vector<line> lines;
    basic_line_slab<wchar_t> slab;
    for (const std::wstring& t : texts)
        lines.push_back(slab.make(t.data(), t.data() + t.size()));
    return lines; // the maker goes first: its lines live on
}

TEST(basic_line_slab, lines_from_a_slab_change_as_lines_of_their_own_and_leave_their_neighbours_alone)
{
    struct change_case {
        const char* name;
        std::function<void(line&)> change;
        std::function<void(std::wstring&)> expected;
    };
    const std::wstring more = L"-more-than-the-line-had";
    const std::vector<change_case> cases = {
        {"grown at its end", [&](line& l) { l.append(more.data(), more.data() + more.size()); },
         [&](std::wstring& s) { s += more; }},
        {"grown at its start", [&](line& l) { l.insert(0, more.data(), more.data() + more.size()); },
         [&](std::wstring& s) { s.insert(0, more); }},
        {"grown by its own units",
         [](line& l) {
             const line copy = l.clone();
             l.insert(1, l.data(), l.data() + l.size());
             EXPECT_EQ(text_of(copy).size() * 2, l.size());
         },
         [](std::wstring& s) { s.insert(1, s); }},
        {"cut, then grown",
         [&](line& l) {
             l.erase(1, 3);
             l.append(more.data(), more.data() + more.size());
         },
         [&](std::wstring& s) {
             s.erase(1, 2);
             s += more;
         }},
        {"written in place", [](line& l) { l[0] = L'Z'; }, [](std::wstring& s) { s[0] = L'Z'; }},
        {"emptied", [](line& l) { l.truncate(0); }, [](std::wstring& s) { s.clear(); }},
        {"given another line", [](line& l) { l = line(std::wstring_view(L"other")); },
         [](std::wstring& s) { s = L"other"; }},
        {"moved away and back",
         [](line& l) {
             line away = std::move(l);
             l = std::move(away);
         },
         [](std::wstring&) {}},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> texts = texts_for_slabs();
        std::vector<line> lines = lines_of(texts);
        for (std::size_t i = 0; i < texts.size(); ++i)
            ASSERT_EQ(lines[i].capacity(), texts[i].size()) << "a line is made at its exact size";
        // Lines in the same slab as others, at a slab's start, the long one.
        for (std::size_t i :
             {std::size_t(1), std::size_t(2), std::size_t(3000), std::size_t(20000), std::size_t(39999)}) {
            c.change(lines[i]);
            c.expected(texts[i]);
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            ASSERT_EQ(text_of(lines[i]), texts[i]) << "line " << i;
        const line clone = lines[2].clone();
        lines[2].truncate(0);
        EXPECT_EQ(text_of(clone), texts[2]) << "a clone has units of its own";
    }
}

TEST(basic_line_slab, lines_from_slabs_are_freed_in_runs_or_one_by_one_on_any_thread)
{
    const std::vector<std::wstring> texts = texts_for_slabs();
    struct free_case {
        const char* name;
        std::function<void(std::vector<line>&)> free;
    };
    const std::vector<free_case> cases = {
        {"all in one run", [](std::vector<line>& l) { line::release_all(l.data(), l.data() + l.size()); }},
        {"in runs that start and end inside slabs",
         [](std::vector<line>& l) {
             for (std::size_t from = 0; from < l.size(); from += 777)
                 line::release_all(l.data() + from, l.data() + std::min(from + 777, l.size()));
         }},
        {"every other line, then the rest",
         [](std::vector<line>& l) {
             for (std::size_t i = 0; i < l.size(); i += 2)
                 l[i] = line();
             line::release_all(l.data(), l.data() + l.size());
         }},
        {"on other threads, half each",
         [](std::vector<line>& l) {
             std::vector<line> first(std::make_move_iterator(l.begin()),
                                     std::make_move_iterator(l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2)));
             std::vector<line> second(std::make_move_iterator(l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2)),
                                      std::make_move_iterator(l.end()));
             std::thread a([lines = std::move(first)]() mutable { lines.clear(); });
             std::thread b([lines = std::move(second)]() mutable {
                 line::release_all(lines.data(), lines.data() + lines.size());
             });
             a.join();
             b.join();
         }},
    };
    for (const free_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<line> lines = lines_of(texts);
        // A line that grew out of its slab and one that stayed are freed
        // among the others.
        lines[5].append(L"grown", L"grown" + 5);
        c.free(lines);
        for (const line& l : lines)
            EXPECT_TRUE(l.empty());
    }
}

// A text large enough to be split by threads into slabs: erased whole and
// in part, the erase undone and redone, lines typed into, it reads as the
// text it should be.
TEST(basic_line_slab, a_large_text_made_in_slabs_edits_and_undoes_exactly)
{
    std::vector<std::wstring> lines;
    std::size_t units = 0;
    for (std::size_t i = 0; units < detail::units_split_on_threads + 1000; ++i) {
        lines.push_back(std::to_wstring(i) + L": na\u00efve");
        units += lines.back().size() + 1;
    }
    editor e(lines);
    const std::wstring whole = e.m.text();
    ASSERT_EQ(whole, test::join(lines));

    e.select({0, 0}, e.m.end_position());
    e.controller.erase_selection();
    EXPECT_EQ(e.m.text(), L"");
    e.controller.undo();
    EXPECT_TRUE(e.m.text() == whole) << "the Undo of erasing everything gives the text back";

    // Typed into lines of the slabs the Undo made, a block of lines erased
    // across, then all undone and redone.
    e.select({7, 2}, {7, 2});
    e.controller.replace_selection(std::wstring(L"typed into a line of a slab"));
    e.select({100, 3}, {200000, 1});
    e.controller.erase_selection();
    std::vector<std::wstring> expected = lines;
    expected[7].insert(2, L"typed into a line of a slab");
    expected[100] = expected[100].substr(0, 3) + expected[200000].substr(1);
    expected.erase(expected.begin() + 101, expected.begin() + 200001);
    EXPECT_TRUE(e.m.text() == test::join(expected));
    e.controller.undo();
    e.controller.undo();
    EXPECT_TRUE(e.m.text() == whole);
    e.controller.redo();
    e.controller.redo();
    EXPECT_TRUE(e.m.text() == test::join(expected));

    // The model goes on another thread, its slabs with it.
    auto* moved = new editor(std::vector<std::wstring>{L"x"});
    moved->m.insert({0, 0}, whole);
    std::thread([moved] { delete moved; }).join();
}

} // namespace
} // namespace tmvc
