#include "tmvc/basic_line_snapshot.h"

#include "text_model_test_util.h"
#include "tmvc/threads_for_units.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tmvc {
namespace {

using test::fill;
using test::lines_of;
using test::model;
using snapshot = model::snapshot_type;

std::vector<std::wstring> lines_of(const snapshot& s)
{
    std::vector<std::wstring> result;
    for (const auto& line : s.lines())
        result.emplace_back(line.begin(), line.end());
    return result;
}

// Enough text that an insert of it is split by threads.
const std::wstring& large_text()
{
    static const std::wstring text = [] {
        std::wstring t;
        while (t.size() < detail::units_split_on_threads + 100)
            t += L"pasted line\n";
        return t;
    }();
    return text;
}

struct edit_case {
    const char* name;
    std::function<void(model&)> edit;
};

const std::vector<edit_case>& edits()
{
    static const std::vector<edit_case> cases = {
        {"typing inside a line",
         [](model& m) {
             m.insert({1, 2}, L"typed");
         }},
        {"typing twice into one line",
         [](model& m) {
             m.insert({1, 2}, L"x");
             m.insert({1, 3}, L"y");
         }},
        {"a letter erased",
         [](model& m) {
             m.erase({{1, 1}, {1, 2}});
         }},
        {"overwritten",
         [](model& m) {
             m.replace({2, 0}, L"ZZ");
         }},
        {"Enter inside a line",
         [](model& m) {
             m.insert({1, 2}, L"\n");
         }},
        {"lines pasted",
         [](model& m) {
             m.insert({0, 1}, L"one\ntwo\nthree");
         }},
        {"lines joined",
         [](model& m) {
             m.erase({{0, 2}, {2, 1}});
         }},
        {"all erased", [](model& m) { m.clear(); }},
        {"all erased and pasted over",
         [](model& m) {
             m.clear();
             m.insert({0, 0}, L"new\ntext");
         }},
        {"a large paste by threads",
         [](model& m) {
             m.insert({1, 1}, large_text());
         }},
        {"all erased, then a large paste",
         [](model& m) {
             m.clear();
             m.insert({0, 0}, large_text());
         }},
    };
    return cases;
}

const std::vector<std::wstring> before = {L"first line", L"second line", L"third line", L"", L"last"};

// Whatever changes after a snapshot, the snapshot reads the text as it was
// taken and the model the changed one, as the same change without a
// snapshot leaves it; and so do changes after the snapshot has gone.
TEST(basic_line_snapshot, keeps_the_text_it_took_whatever_changes_after_it)
{
    for (const edit_case& c : edits()) {
        SCOPED_TRACE(c.name);
        model plain;
        fill(plain, before);
        c.edit(plain);
        c.edit(plain);

        model m;
        fill(m, before);
        std::optional<snapshot> taken = m.snapshot();
        c.edit(m);
        EXPECT_EQ(lines_of(*taken), before);
        taken.reset();
        c.edit(m);
        EXPECT_TRUE(m.text() == plain.text());
    }
}

// A document closed during its save: its lines go, the save still reads them.
TEST(basic_line_snapshot, outlives_its_model)
{
    for (const edit_case& c : edits()) {
        SCOPED_TRACE(c.name);
        auto m = std::make_unique<model>();
        fill(*m, before);
        snapshot taken = m->snapshot();
        c.edit(*m);
        m.reset();
        EXPECT_EQ(lines_of(taken), before);
    }
}

// A second save while the first still reads: each snapshot keeps its text,
// whichever goes first.
TEST(basic_line_snapshot, two_snapshots_keep_their_own_texts)
{
    for (const bool older_goes_first : {true, false}) {
        SCOPED_TRACE(older_goes_first ? "older goes first" : "newer goes first");
        model m;
        fill(m, before);
        std::optional<snapshot> older = m.snapshot();
        m.insert({1, 0}, L"A");
        m.erase({{2, 0}, {3, 0}});
        const std::vector<std::wstring> between = lines_of(m);
        std::optional<snapshot> newer = m.snapshot();
        m.insert({1, 1}, L"B");
        m.insert({0, 0}, L"x\ny");
        m.clear();
        (older_goes_first ? older : newer).reset();
        m.insert({0, 0}, L"again\nmore");
        EXPECT_EQ(older ? lines_of(*older) : lines_of(*newer), older ? before : between);
        (older ? older : newer).reset();
        m.erase({{0, 1}, {1, 1}});
        EXPECT_EQ(lines_of(m), std::vector<std::wstring>{L"aore"});
    }
}

// Once no snapshot reads the lines, a change is made in place again: it
// copies nothing.
TEST(basic_line_snapshot, changes_after_the_snapshot_has_gone_are_made_in_place)
{
    model m;
    fill(m, before);
    m.insert({1, 0}, L"own block ");
    std::optional<snapshot> taken = m.snapshot();
    m.erase({{2, 0}, {2, 1}});
    const wchar_t* copied = m.line(1).data();
    m.erase({{1, 0}, {1, 1}});
    EXPECT_NE(m.line(1).data(), copied) << "a line the snapshot reads is copied";
    const wchar_t* own = m.line(2).data();
    m.erase({{2, 0}, {2, 1}});
    EXPECT_EQ(m.line(2).data(), own) << "a line copied once is the model's own";
    taken.reset();
    const wchar_t* first = m.line(0).data();
    m.erase({{0, 0}, {0, 1}});
    EXPECT_EQ(m.line(0).data(), first);
}

// The snapshot's list of lines is copied a stretch at a time, by the reader
// or by the model before it changes or moves a stretch: edits at the edges
// of the stretches, across them and over the whole list, whether the reader
// copies before the edits, after them or once the model has gone.
TEST(basic_line_snapshot, keeps_its_lines_whichever_side_copies_the_list)
{
    constexpr std::size_t stretch = detail::line_list_copy<wchar_t>::lines_per_stretch;
    std::vector<std::wstring> lines;
    for (std::size_t i = 0; i < 2 * stretch + 50; ++i)
        lines.push_back(L"line " + std::to_wstring(i));
    const std::vector<edit_case> cases = {
        {"a stretch's last line typed into",
         [](model& m) {
             m.insert({stretch - 1, 1}, L"k");
         }},
        {"a stretch's first line typed into",
         [](model& m) {
             m.insert({stretch, 1}, L"k");
         }},
        {"the text's first and last lines typed into",
         [](model& m) {
             m.insert({0, 0}, L"k");
             m.insert(m.end_position(), L"k");
         }},
        {"Enter at a stretch's last line",
         [](model& m) {
             m.insert({stretch - 1, 2}, L"\n");
         }},
        {"Enter at the text's end", [](model& m) { m.insert(m.end_position(), L"\n"); }},
        {"lines pasted at a stretch's first line",
         [](model& m) {
             m.insert({stretch, 0}, L"a\nb\nc\n");
         }},
        {"lines erased across two stretches",
         [](model& m) {
             m.erase({{stretch - 10, 2}, {stretch + 10, 1}});
         }},
        {"the last stretch's lines erased",
         [](model& m) {
             m.erase({{2 * stretch, 0}, m.end_position()});
         }},
        {"lines joined from the first line to the last",
         [](model& m) {
             m.erase({{0, 3}, m.end_position()});
         }},
        {"all erased and typed into",
         [](model& m) {
             m.clear();
             m.insert({0, 0}, L"new");
         }},
        {"a large paste that grows the list",
         [](model& m) {
             m.insert({stretch, 1}, large_text());
         }},
        {"typing after a large paste at the start",
         [](model& m) {
             m.insert({0, 0}, large_text());
             m.insert({3 * stretch, 1}, L"k");
         }},
    };
    enum moment { read_before, read_after, read_after_model_gone };
    for (const moment when : {read_before, read_after, read_after_model_gone}) {
        for (const edit_case& c : cases) {
            SCOPED_TRACE(std::string(c.name)
                         + (when == read_before      ? ", read before the edits"
                                : when == read_after ? ", read after the edits"
                                                     : ", read once the model has gone"));
            model plain;
            fill(plain, lines);
            c.edit(plain);
            c.edit(plain);

            auto m = std::make_unique<model>();
            fill(*m, lines);
            std::optional<snapshot> taken = m->snapshot();
            if (when == read_before) {
                EXPECT_TRUE(lines_of(*taken) == lines);
            }
            c.edit(*m);
            if (when == read_after_model_gone)
                m.reset();
            EXPECT_TRUE(lines_of(*taken) == lines);
            if (!m)
                continue;
            EXPECT_EQ(taken->size(), lines.size());
            c.edit(*m);
            taken.reset();
            EXPECT_TRUE(m->text() == plain.text());
        }
    }
}

// Two snapshots, neither read yet, while edits move the lines of both.
TEST(basic_line_snapshot, two_unread_snapshots_keep_their_own_lines)
{
    constexpr std::size_t stretch = detail::line_list_copy<wchar_t>::lines_per_stretch;
    std::vector<std::wstring> lines;
    for (std::size_t i = 0; i < 3 * stretch; ++i)
        lines.push_back(std::to_wstring(i));
    model m;
    fill(m, lines);
    std::optional<snapshot> older = m.snapshot();
    m.insert({stretch + 5, 0}, L"x\ny");
    m.insert({2 * stretch, 1}, L"z");
    const std::vector<std::wstring> between = lines_of(m);
    snapshot newer = m.snapshot();
    m.erase({{10, 0}, {2 * stretch + 10, 0}});
    m.insert({1, 0}, L"w");
    older.reset();
    m.insert({0, 0}, large_text());
    EXPECT_TRUE(lines_of(newer) == between);
}

// A reader on another thread while the text is edited on this one: it reads
// exactly what it took, however the edits fall on its reading.
TEST(basic_line_snapshot, is_read_on_another_thread_while_the_text_changes)
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < 20000; ++i)
        lines.push_back(L"line " + std::to_wstring(i));
    model m;
    fill(m, lines);
    std::optional<snapshot> taken = m.snapshot();
    std::atomic<bool> editing = true;
    std::vector<std::wstring> read;
    std::thread reader([&] {
        do
            read = lines_of(*taken);
        while (editing && read == lines);
        taken.reset();
    });
    for (std::size_t i = 0; i < 2000; ++i) {
        m.insert({i * 7 % 20000, 2}, L"k");
        if (i % 3 == 0)
            m.erase({{i * 5 % 19000, 1}, {i * 5 % 19000 + 2, 3}});
        if (i % 100 == 0)
            m.insert({i, 0}, L"a\nb\nc");
    }
    editing = false;
    reader.join();
    EXPECT_TRUE(read == lines);
}

// The same while the reader copies a list of many stretches: the edits go
// from the end to the start and move lines, so that both sides want the
// same stretches at once.
TEST(basic_line_snapshot, is_copied_on_another_thread_while_edits_move_the_lines)
{
    constexpr std::size_t stretch = detail::line_list_copy<wchar_t>::lines_per_stretch;
    constexpr std::size_t count = 12 * stretch;
    std::vector<std::wstring> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(std::to_wstring(i));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        model m;
        fill(m, lines);
        std::optional<snapshot> taken = m.snapshot();
        std::vector<std::wstring> read;
        std::thread reader([&] {
            read = lines_of(*taken);
            taken.reset();
        });
        for (std::size_t l = count - 1; l > stretch; l -= stretch / 3) {
            m.insert({l, 0}, L"k");
            m.insert({l - 1, 0}, L"a\nb");
            m.erase({{l - 3, 0}, {l - 2, 0}});
        }
        reader.join();
        EXPECT_TRUE(read == lines);
    }
}

} // namespace
} // namespace tmvc
