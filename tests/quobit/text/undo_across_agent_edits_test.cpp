// Undo and redo while the agent changes the same text: random typing, tool
// edits, text actions, accepted and rejected changes, undo and redo in random
// order. Run
// under the sanitizers, so that a step replayed at a wrong place shows up as a
// fault, not only as a wrong text.

#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/text/text_modification.h"
#include "support/fake_agent_impl.h"
#include "support/manual_event_queue.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quobit::text {
namespace {

using tmvc::position;
using tmvc::range;

// One character in two UTF-16 units, so it takes up two columns and the column between them is not
// a valid position.
const std::wstring smiley = L"\xD83D\xDE00";

// Every random choice draws from the one generator seeded by the test parameter, so adding or
// removing a draw anywhere changes all later steps of a run.
class undo_across_agent_edits : public ::testing::TestWithParam<std::uint32_t> {
protected:
    undo_across_agent_edits() : random(GetParam())
    {
        // The starting text covers an empty line, a surrogate pair inside a line and a last line
        // without a break.
        doc.set_text(L"The first line\nsecond " + smiley + L" line\n\nlast");
        agent = std::make_unique<text_agent>(std::make_unique<support::fake_agent_impl>(script, queue), queue, doc,
                                             doc_access_mode::write);
    }

    // Gives 0 to n - 1. n must be at least 1, because n - 1 would wrap round at zero; callers with
    // a possibly empty list check it first.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
    bool one_in(std::size_t n) { return below(n) == 0; }

    // A position at a character boundary.
    position any_position()
    {
        const std::size_t line = below(doc.model.line_count());
        const auto& text = doc.model.line(line);
        // The added 1 lets the column fall at the end of the line, and keeps the bound valid for
        // an empty line.
        std::size_t column = below(text.size() + 1);
        // On "second " plus the smiley, column 8 lies between the halves and moves back to 7.
        if (utf::splits_pair(text, column))
            --column;
        return {line, column};
    }

    // A few characters from a position, line breaks included; now and then a
    // long stretch.
    range any_range()
    {
        if (one_in(20)) {
            const position a = any_position();
            const position b = any_position();
            return a < b ? range{a, b} : range{b, a};
        }
        const position start = any_position();
        position end = start;
        // Takes 0 to 5 steps, so the range may be empty. A pair counts as one step, and so does a
        // line break; at the end of the text the remaining steps do nothing.
        for (std::size_t n = below(6); n > 0; --n) {
            const auto& text = doc.model.line(end.line);
            if (end.column < text.size())
                end.column = utf::next_column(text, end.column);
            else if (end.line + 1 < doc.model.line_count())
                end = {end.line + 1, 0};
        }
        return {start, end};
    }

    std::wstring any_text()
    {
        static const std::vector<std::wstring> pieces = {L"a", L"b", L"Z", L" ", L"\n", smiley, L"\t"};
        std::wstring text;
        for (std::size_t n = below(8); n > 0; --n)
            text += pieces[below(pieces.size())];
        return text;
    }

    // The text as a JSON string body.
    static std::wstring json(const std::wstring& text)
    {
        // Only line feed and tab are escaped, which is enough for the pieces any_text() uses. A
        // new piece with a quote, a backslash or another control character needs its own case
        // here.
        std::wstring out;
        for (wchar_t c : text) {
            if (c == L'\n')
                out += L"\\n";
            else if (c == L'\t')
                out += L"\\t";
            else
                out += c;
        }
        return out;
    }

    static std::wstring at(const position& p)
    {
        return L"{\"line\":" + std::to_wstring(p.line) + L",\"column\":" + std::to_wstring(p.column) + L"}";
    }

    static std::wstring range_json(const range& r)
    {
        return L"{\"start\":" + at(r.start) + L",\"end\":" + at(r.end) + L"}";
    }

    // One turn in which the agent makes one change.
    void tool_edit()
    {
        const std::size_t kind = below(3);
        // Above 600 units the text may only shrink: an insert falls through to the delete branch
        // and a replacement becomes empty. This keeps thousands of steps fast and the text small.
        const bool long_text = doc.model.text().size() > 600;
        if (kind == 0 && !long_text) {
            script.reply_function_call("i", L"insert_text",
                                       L"{\"position\":" + at(any_position()) + L",\"text\":\"" + json(any_text())
                                           + L"\"}");
        } else if (kind == 1) {
            script.reply_function_call("r", L"replace_text",
                                       L"{\"range\":" + range_json(any_range()) + L",\"text\":\""
                                           + json(long_text ? std::wstring() : any_text()) + L"\"}");
        } else {
            script.reply_function_call("d", L"delete_text", L"{\"range\":" + range_json(any_range()) + L"}");
        }
        // Both replies are scripted before the turn starts: the first calls the tool, the second
        // ends the turn once the tool's output has gone back. That output is what the last request
        // is checked for.
        script.reply_message(L"done");
        auto turn = agent->send_message(L"edit", [](const async::async_result<std::wstring>&) {});
        queue.impl().run_pending();
        ASSERT_EQ(script.requests().back().output, L"ok");
    }

    // A text action on a few characters: its answer is one undo step under
    // a review popup, which Reject takes out again.
    void text_action()
    {
        const range r = any_range();
        if (r.empty())
            return;
        doc.selection.set_selection(r.start, r.end);
        script.reply_message(doc.model.text().size() > 600 ? std::wstring() : any_text());
        agent->start_action(L"rewrite");
        queue.impl().run_pending();
    }

    void user_edit()
    {
        auto& c = doc.controller;
        // Starts from a collapsed selection at a random place, so a selection left by an earlier
        // step has no influence; only case 2 selects a range again.
        const position caret = any_position();
        doc.selection.set_selection(caret, caret);
        switch (below(7)) {
        case 0:
        case 1:
            c.overwrite = one_in(4);
            // Picks one of the five characters; the bound of 5 leaves out the terminating null.
            // Overwrite mode is switched off again afterwards so that it cannot leak into later
            // steps.
            c.type_character(L"ab \n}"[below(5)]);
            c.overwrite = false;
            break;
        case 2: {
            const range r = any_range();
            doc.selection.set_selection(r.start, r.end);
            c.replace_selection(doc.model.text().size() > 600 ? std::u16string() : utf::to_utf16(any_text()));
            break;
        }
        case 3:
            c.delete_backward();
            break;
        case 4:
            c.delete_forward();
            break;
        case 5:
            c.new_line();
            break;
        default:
            c.indent(one_in(2));
            break;
        }
    }

    void review()
    {
        // Gathered afresh on each call and used at once, since the popups own these objects and
        // the list changes between steps.
        std::vector<const text_modification*> shown;
        for (const auto& p : doc.popups())
            if (const auto* m = dynamic_cast<const text_modification*>(p.get()))
                shown.push_back(m);
        if (shown.empty())
            return;
        // Any open change may be chosen, not just the newest, so changes are also settled out of
        // order.
        const text_modification* chosen = shown[below(shown.size())];
        if (one_in(2))
            agent->accept_modification(chosen);
        else
            agent->reject_modification(chosen);
    }

    // Undo changes the text by one step and redo brings exactly that text back.
    void undo_then_redo()
    {
        const std::wstring before = doc.get_text();
        const std::size_t steps = doc.history.undo_list().size();
        if (steps == 0)
            return;
        doc.controller.undo();
        // The count must drop by exactly one, for example from 12 to 11. The early return above
        // keeps steps - 1 from wrapping.
        ASSERT_EQ(doc.history.undo_list().size(), steps - 1) << "a step no longer matched the text";
        doc.controller.redo();
        ASSERT_EQ(doc.get_text(), before);
    }

    // Undo to the oldest step, then redo to the newest.
    void undo_all_then_redo_all()
    {
        const std::wstring before = doc.get_text();
        const std::size_t steps = doc.history.undo_list().size();
        // Earlier plain undos may have left redo steps. With 12 to undo and 3 to redo, undoing all
        // gives 15 to redo; redoing just 12 then returns to the starting point and leaves those 3.
        const std::size_t redo_steps = doc.history.redo_list().size();
        for (std::size_t i = 0; i < steps; ++i)
            doc.controller.undo();
        ASSERT_FALSE(doc.history.can_undo());
        ASSERT_EQ(doc.history.redo_list().size(), redo_steps + steps) << "a step no longer matched the text";
        for (std::size_t i = 0; i < steps; ++i)
            doc.controller.redo();
        ASSERT_EQ(doc.get_text(), before);
        ASSERT_EQ(doc.history.undo_list().size(), steps);
        longest_cycle = std::max(longest_cycle, steps);
    }

    void check_in_range()
    {
        ASSERT_TRUE(doc.model.contains(doc.selection.caret()));
        ASSERT_TRUE(doc.model.contains(doc.selection.anchor()));
        for (const auto& p : doc.popups()) {
            ASSERT_TRUE(p->range.is_normalised());
            ASSERT_TRUE(doc.model.contains(p->range.start));
            ASSERT_TRUE(doc.model.contains(p->range.end));
        }
        const std::wstring text = doc.get_text();
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The increment inside the assertion consumes the low half, so the next round starts
            // after the pair. Without it that half would be reported as a lone one.
            if (utf::is_high_surrogate(text[i]))
                ASSERT_TRUE(i + 1 < text.size() && utf::is_low_surrogate(text[++i])) << "a lone half at " << i;
            else
                ASSERT_FALSE(utf::is_low_surrogate(text[i])) << "a lone half at " << i;
        }
    }

    support::manual_event_queue queue;
    support::fake_agent_script script;
    text_document doc;
    // Declared after the queue, script and document it was built on, so it is destroyed before
    // them.
    std::unique_ptr<text_agent> agent;
    std::mt19937 random;
    // The most steps undone and redone in one go.
    std::size_t longest_cycle = 0;
};

TEST_P(undo_across_agent_edits, undo_and_redo_restore_the_text_exactly)
{
    constexpr int steps = 6000;
    for (int i = 0; i < steps; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // Out of 20: 7 user edits, 2 tool edits, 1 text action, 2 reviews, 2 undos, 2 redos and 4
        // undo-redo pairs. The plain undo and redo are called without asking whether there is a
        // step, so empty lists are covered too.
        const std::size_t what = below(20);
        if (what < 7)
            user_edit();
        else if (what < 9)
            tool_edit();
        else if (what < 10)
            text_action();
        else if (what < 12)
            review();
        else if (what < 14)
            doc.controller.undo();
        else if (what < 16)
            doc.controller.redo();
        else
            undo_then_redo();
        // Runs at steps 149, 299 and so on, 40 times per seed.
        if (i % 150 == 149)
            undo_all_then_redo_all();
        check_in_range();
        // A fatal assertion in a helper returns from that helper only, so the loop has to stop
        // itself before it carries on from a broken state.
        if (HasFatalFailure())
            return;
    }
    // Guards against an empty success: if agent edits kept emptying the history, the undo checks
    // above would pass with hardly anything to undo.
    EXPECT_GE(longest_cycle, 10u) << "steps hardly ever survived the agent's edits";
}

// Each seed is a test of its own with a new fixture, so each must reach the longest-cycle minimum
// by itself.
INSTANTIATE_TEST_SUITE_P(seeds, undo_across_agent_edits, ::testing::Values(1u, 2u, 3u, 20261214u));

} // namespace
} // namespace quobit::text
