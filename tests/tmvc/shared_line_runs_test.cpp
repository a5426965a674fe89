/*
 * Runs the run-based record of shared lines against a plain vector with one mark per line, and
 * demands the same answers from both. Each edit goes to the two with the same arguments, then a
 * comparison walks the whole text, so a disagreement shows at the edit that caused it. One test
 * plays short scripts aimed at run boundaries, the other a long pseudo-random sequence.
 */
#include "tmvc/shared_line_runs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace tmvc::detail {
namespace {

// The same marks, one a line: what the runs must always agree with.
struct plain_marks {
    std::vector<bool> shared;

    void share_all(std::size_t count) { shared.assign(count, true); }
    void remove(std::size_t line)
    {
        if (line < shared.size())
            shared[line] = false;
    }
    void open(std::size_t at, std::size_t count)
    {
        // A position past the end means the end; opened lines start unshared and push the marks
        // below them down.
        shared.insert(shared.begin() + static_cast<std::ptrdiff_t>(std::min(at, shared.size())), count, false);
    }
    // Takes out the lines from "from" up to but not including "to". Unlike open it does not clamp,
    // so callers must keep from <= to <= the line count.
    void close(std::size_t from, std::size_t to)
    {
        shared.erase(shared.begin() + static_cast<std::ptrdiff_t>(from),
                     shared.begin() + static_cast<std::ptrdiff_t>(to));
    }
};

void expect_same(const shared_line_runs& runs, const plain_marks& plain)
{
    // Three lines beyond the end are asked about too: contains must answer false there.
    for (std::size_t l = 0; l < plain.shared.size() + 3; ++l)
        ASSERT_EQ(runs.contains(l), l < plain.shared.size() && plain.shared[l]) << "line " << l;
    // Empty means that no shared line is left, not that no line is left.
    bool any = false;
    for (const bool s : plain.shared)
        any = any || s;
    EXPECT_EQ(runs.empty(), !any);
}

struct step {
    enum kind { remove, open, close } what;
    std::size_t a;
    std::size_t b; // open: how many; close: past the last line
};

struct script {
    const char* name;
    std::size_t lines;
    std::vector<step> steps;
};

// Lines changed, opened and closed at the edges of runs and inside them.
TEST(shared_line_runs, agree_with_a_mark_a_line)
{
    const std::vector<script> scripts = {
        {"first and last line changed", 10, {{step::remove, 0, 0}, {step::remove, 9, 0}, {step::remove, 9, 0}}},
        {"a run cut in the middle", 10, {{step::remove, 4, 0}, {step::remove, 5, 0}, {step::remove, 3, 0}}},
        {"lines opened inside a run", 10, {{step::open, 5, 3}, {step::remove, 4, 0}, {step::remove, 8, 0}}},
        {"lines opened at a run's start and end", 10, {{step::open, 0, 2}, {step::open, 12, 2}, {step::open, 7, 0}}},
        {"lines opened in a gap", 10, {{step::remove, 4, 0}, {step::open, 4, 2}, {step::open, 5, 1}}},
        {"lines closed across a gap join the runs", 10, {{step::remove, 4, 0}, {step::close, 3, 6}}},
        {"lines closed at the start and the end", 10, {{step::close, 0, 2}, {step::close, 6, 8}}},
        {"every line closed", 10, {{step::remove, 2, 0}, {step::close, 0, 10}}},
        {"every line changed", 3, {{step::remove, 1, 0}, {step::remove, 0, 0}, {step::remove, 2, 0}}},
        {"opened lines closed again", 10, {{step::open, 3, 4}, {step::close, 2, 8}, {step::remove, 2, 0}}},
    };
    for (const script& s : scripts) {
        SCOPED_TRACE(s.name);
        shared_line_runs runs;
        plain_marks plain;
        runs.share_all(s.lines);
        plain.share_all(s.lines);
        expect_same(runs, plain);
        for (const step& st : s.steps) {
            switch (st.what) {
            case step::remove:
                runs.remove(st.a);
                plain.remove(st.a);
                break;
            case step::open:
                runs.open(st.a, st.b);
                plain.open(st.a, st.b);
                break;
            case step::close:
                runs.close(st.a, st.b);
                plain.close(st.a, st.b);
                break;
            }
            expect_same(runs, plain);
        }
    }
}

// Many edits in any order, as typing all over a text during a long save.
TEST(shared_line_runs, agree_with_a_mark_a_line_after_many_edits)
{
    std::mt19937 random(7);
    shared_line_runs runs;
    plain_marks plain;
    runs.share_all(200);
    plain.share_all(200);
    // Closes can use up all the lines, and the modulo below needs a size above zero.
    for (int i = 0; i < 2000 && !plain.shared.empty(); ++i) {
        SCOPED_TRACE("edit " + std::to_string(i));
        const std::size_t size = plain.shared.size();
        const std::size_t at = random() % size;
        switch (random() % 3) {
        case 0:
            runs.remove(at);
            plain.remove(at);
            break;
        case 1: {
            const std::size_t count = random() % 4;
            runs.open(at, count);
            plain.open(at, count);
            break;
        }
        default: {
            // The end may equal the start, which closes nothing, and is capped at the size because
            // plain.close does not clamp.
            const std::size_t to = std::min(size, at + random() % 4);
            runs.close(at, to);
            plain.close(at, to);
            break;
        }
        }
        expect_same(runs, plain);
        // A failed ASSERT in expect_same returns only from that function; without this check the
        // loop would go on with two records that already differ.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace tmvc::detail
