// One undo step of the user, then a few tool edits of the agent right beside
// it, then Undo and Redo, checked against a model of the text that knows on
// which side of the step every character stands. A character that a tool
// puts in place of others takes their side; one inserted with nothing
// removed takes the side of where it lands: before the step's new text when
// it lands at its start, after it at its end, and after a deleted text that
// Undo puts back at the point where it lands.

#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "support/fake_agent_impl.h"
#include "support/manual_event_queue.h"
#include "tmvc/edit_transaction.h"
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

enum class side { before, own, after };

// A character of the text and the side of the user's step on which it stands.
struct placed_char {
    wchar_t ch;
    side where;
};

class undo_step_beside_agent_edits : public ::testing::TestWithParam<std::uint32_t> {
protected:
    undo_step_beside_agent_edits() : random(GetParam())
    {
        agent = std::make_unique<text_agent>(std::make_unique<support::fake_agent_impl>(script, queue), queue, doc,
                                             doc_access_mode::write);
    }

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

    std::wstring any_text(std::size_t longest)
    {
        static const std::wstring units = L"ab \n";
        std::wstring text;
        for (std::size_t n = below(longest + 1); n > 0; --n)
            text += units[below(units.size())];
        return text;
    }

    // The position of the character at `index` of the whole text.
    position position_of(std::size_t index) const
    {
        position p{0, 0};
        const std::wstring text = doc.get_text();
        for (std::size_t i = 0; i < index; ++i)
            p = text[i] == L'\n' ? position{p.line + 1, 0} : position{p.line, p.column + 1};
        return p;
    }

    std::size_t count(side s) const
    {
        return static_cast<std::size_t>(
            std::count_if(chars.begin(), chars.end(), [s](const placed_char& c) { return c.where == s; }));
    }

    // The text that Undo must leave: the step's new text out, its old text
    // back between the two sides.
    std::wstring undone_text() const
    {
        std::wstring text;
        bool restored_placed = false;
        for (const placed_char& c : chars) {
            if (c.where == side::after && !restored_placed) {
                text += restored;
                restored_placed = true;
            }
            if (c.where != side::own)
                text += c.ch;
        }
        if (!restored_placed)
            text += restored;
        return text;
    }

    std::wstring current_text() const
    {
        std::wstring text;
        for (const placed_char& c : chars)
            text += c.ch;
        return text;
    }

    // The user's step: `old_length` characters from `index` replaced by
    // `new_text` (an erase, a typed or pasted text, or both in one step).
    void user_step(std::size_t index, std::size_t old_length, const std::wstring& new_text)
    {
        const std::wstring text = doc.get_text();
        restored = text.substr(index, old_length);
        chars.clear();
        for (std::size_t i = 0; i < index; ++i)
            chars.push_back({text[i], side::before});
        for (wchar_t c : new_text)
            chars.push_back({c, side::own});
        for (std::size_t i = index + old_length; i < text.size(); ++i)
            chars.push_back({text[i], side::after});

        const range old_range{position_of(index), position_of(index + old_length)};
        tmvc::edit_transaction transaction(doc.model, doc.history);
        transaction.erase(old_range);
        transaction.insert(old_range.start, utf::to_utf16(new_text));
    }

    // A tool's change of the characters from `from` to `to` into `inserted`:
    // the new characters take their side. False when it reaches into the step.
    bool place(std::size_t from, std::size_t to, const std::wstring& inserted)
    {
        const std::size_t start = count(side::before);
        const std::size_t end = start + count(side::own);
        side where = side::before;
        bool beside = true;
        if (from == to) {
            beside = from <= start || from >= end;
            // At the start of the step's own text it comes first; at its end,
            // or at the point of a deleted text, after it.
            where = from < start || (from == start && end > start) ? side::before : side::after;
        } else {
            const auto first = chars.begin() + static_cast<std::ptrdiff_t>(from);
            const auto last = chars.begin() + static_cast<std::ptrdiff_t>(to);
            where = first->where;
            beside =
                where != side::own && std::all_of(first, last, [&](const placed_char& c) { return c.where == where; });
        }
        std::vector<placed_char> added;
        for (wchar_t c : inserted)
            added.push_back({c, where});
        chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(from), chars.begin() + static_cast<std::ptrdiff_t>(to));
        chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(from), added.begin(), added.end());
        return beside;
    }

    // An index near one end of the step, where the sides meet.
    std::size_t index_near_the_step()
    {
        const std::size_t start = count(side::before);
        const std::size_t end = start + count(side::own);
        const std::size_t at = below(2) == 0 ? start : end;
        const std::size_t spread = below(3);
        const std::size_t index = below(2) == 0 ? at - std::min(at, spread) : at + spread;
        return std::min(index, chars.size());
    }

    static std::wstring json(const std::wstring& text)
    {
        std::wstring out;
        for (wchar_t c : text)
            out += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
        return out;
    }

    static std::wstring at(const position& p)
    {
        return L"{\"line\":" + std::to_wstring(p.line) + L",\"column\":" + std::to_wstring(p.column) + L"}";
    }

    // One turn in which the agent replaces, inserts or deletes next to the
    // step. Returns false when the change reached into the step.
    bool tool_edit()
    {
        std::size_t from = index_near_the_step();
        std::size_t to = index_near_the_step();
        if (to < from)
            std::swap(from, to);
        const std::size_t kind = below(3);
        std::wstring text = kind == 2 ? std::wstring() : any_text(3);
        if (kind == 0) {
            to = from;
            script.reply_function_call(
                "i", L"insert_text", L"{\"position\":" + at(position_of(from)) + L",\"text\":\"" + json(text) + L"\"}");
        } else {
            const std::wstring r = L"{\"start\":" + at(position_of(from)) + L",\"end\":" + at(position_of(to)) + L"}";
            if (kind == 1)
                script.reply_function_call("r", L"replace_text",
                                           L"{\"range\":" + r + L",\"text\":\"" + json(text) + L"\"}");
            else
                script.reply_function_call("d", L"delete_text", L"{\"range\":" + r + L"}");
        }
        script.reply_message(L"done");
        auto turn = agent->send_message(L"edit", [](const async::async_result<std::wstring>&) {});
        queue.impl().run_pending();
        EXPECT_EQ(script.requests().back().output, L"ok");
        if (from == to && text.empty())
            return true; // nothing changed
        return place(from, to, text);
    }

    support::manual_event_queue queue;
    support::fake_agent_script script;
    text_document doc;
    std::unique_ptr<text_agent> agent;
    std::mt19937 random;
    std::vector<placed_char> chars;
    std::wstring restored; // the text that the step removed
};

TEST_P(undo_step_beside_agent_edits, undo_puts_the_old_text_back_between_its_two_sides)
{
    std::size_t undone = 0;
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        doc.set_text(any_text(10));
        const std::size_t length = doc.get_text().size();
        const std::size_t index = below(length + 1);
        const std::size_t old_length = below(length - index + 1);
        std::wstring new_text = any_text(3);
        if (old_length == 0 && new_text.empty())
            new_text = L"b";
        user_step(index, old_length, new_text);
        ASSERT_EQ(doc.get_text(), current_text());
        ASSERT_EQ(doc.history.undo_list().size(), 1u);

        bool kept = true;
        for (std::size_t n = 1 + below(3); n > 0 && kept; --n) {
            kept = tool_edit();
            ASSERT_EQ(doc.get_text(), current_text());
        }
        if (!kept) {
            EXPECT_FALSE(doc.history.can_undo()) << "a change into the step left it undoable";
            continue;
        }
        ASSERT_TRUE(doc.history.can_undo()) << "a change beside the step dropped it";
        const std::wstring changed = doc.get_text();
        doc.controller.undo();
        ASSERT_EQ(doc.get_text(), undone_text());
        doc.controller.redo();
        ASSERT_EQ(doc.get_text(), changed);
        ++undone;
    }
    EXPECT_GE(undone, 200u) << "the tools hardly ever left the step alone";
}

INSTANTIATE_TEST_SUITE_P(seeds, undo_step_beside_agent_edits, ::testing::Values(1u, 2u, 20261214u));

} // namespace
} // namespace quobit::text
