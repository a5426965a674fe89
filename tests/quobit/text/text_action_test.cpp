#include "quobit/text/text_action.h"

#include "quobit/text/instructions.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/text/text_modification.h"
#include "support/fake_agent_impl.h"
#include "support/fake_text_agent_impl.h"
#include "support/manual_event_queue.h"
#include "support/text_agent_views.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quobit::text {
namespace {

using tmvc::position;
using tmvc::range;

// Text actions on the selection, run by the text agent. The parameter picks
// the back-end: false a plain one (the action goes out as one chat message
// with the action instructions), true one that runs text actions itself.
class text_action_test : public ::testing::TestWithParam<bool> {
protected:
    text_action_test()
    {
        doc.set_text(L"Hello world\nsecond line");
        std::unique_ptr<ai::agent_impl> impl;
        if (text_back_end())
            impl = std::make_unique<support::fake_text_agent_impl>(script, actions, queue);
        else
            impl = std::make_unique<support::fake_agent_impl>(script, queue);
        agent = std::make_unique<text_agent>(std::move(impl), queue, doc, doc_access_mode::write);
    }

    static bool text_back_end() { return GetParam(); }

    // A text of many megabytes, of many lines with pairs of surrogates.
    static std::wstring large_text()
    {
        std::wstring text;
        while (text.size() < (std::size_t(1) << 23))
            text += utf::from_utf16(u"line \U0001F600 of a large text\n");
        return text + L"last";
    }

    void reply(std::wstring text)
    {
        if (text_back_end())
            actions.reply_text(std::move(text));
        else
            script.reply_message(std::move(text));
    }

    void reply_error(std::wstring error)
    {
        if (text_back_end())
            actions.reply_error(std::move(error));
        else
            script.reply_error(std::move(error));
    }

    void throw_on_request(std::string what)
    {
        if (text_back_end())
            actions.throw_on_action(std::move(what));
        else
            script.throw_on_request(std::move(what));
    }

    // Selects, starts the action and checks that nothing completed inside the call.
    void start(const position& anchor, const position& caret, const std::wstring& prompt = L"Capitalise")
    {
        doc.selection.set_selection(anchor, caret);
        const std::wstring text = doc.get_text();
        agent->start_action(prompt);
        EXPECT_EQ(doc.get_text(), text);
        EXPECT_EQ(failures.size(), 0u);
    }

    std::vector<const text_action*> running() const
    {
        std::vector<const text_action*> found;
        for (const auto& p : doc.popups())
            if (const auto* a = dynamic_cast<const text_action*>(p.get()))
                found.push_back(a);
        return found;
    }

    std::vector<const text_modification*> modifications() const
    {
        std::vector<const text_modification*> found;
        for (const auto& p : doc.popups())
            if (const auto* m = dynamic_cast<const text_modification*>(p.get()))
                found.push_back(m);
        return found;
    }

    support::manual_event_queue queue;
    support::fake_agent_script script;
    support::fake_text_action_script actions;
    text_document doc;
    std::unique_ptr<text_agent> agent;
    std::vector<std::wstring> failures;
    boost::signals2::scoped_connection failure_connection =
        doc.action_failed.connect([this](const std::wstring& e) { failures.push_back(e); });
};

TEST_P(text_action_test, answer_replaces_the_selection_under_a_review_popup)
{
    reply(L"WORLD");
    start({0, 6}, {0, 11});
    ASSERT_EQ(running().size(), 1u);
    EXPECT_EQ(running()[0]->range, (range{{0, 6}, {0, 11}}));
    EXPECT_TRUE(running()[0]->operation);

    queue.impl().run_pending();
    EXPECT_EQ(doc.get_text(), L"Hello WORLD\nsecond line");
    EXPECT_TRUE(running().empty());
    ASSERT_EQ(modifications().size(), 1u);
    const text_modification* m = modifications()[0];
    EXPECT_EQ(m->range, (range{{0, 6}, {0, 11}}));
    EXPECT_EQ(support::wide(m->old_text), L"world");
    EXPECT_EQ(support::wide(m->new_text), L"WORLD");
    EXPECT_EQ(doc.history.undo_list().size(), 1u);
    EXPECT_TRUE(failures.empty());

    // The action bypasses the chat: no log entry, no busy state.
    EXPECT_TRUE(agent->get_log().messages().empty());
    EXPECT_FALSE(agent->is_busy());
    if (text_back_end()) {
        ASSERT_EQ(actions.actions().size(), 1u);
        EXPECT_EQ(actions.actions()[0].prompt, L"Capitalise");
        EXPECT_EQ(actions.actions()[0].text, L"world");
        EXPECT_TRUE(script.requests().empty());
    } else {
        ASSERT_EQ(script.requests().size(), 1u);
        EXPECT_EQ(script.requests()[0].instructions, action_instructions);
        EXPECT_TRUE(script.requests()[0].tool_names.empty());
    }
}

// What the user does with the review popup of an action, then Undo and Redo.
// A rejection takes the answer's own step out of the history: the user's
// earlier step is the next to undo, and the redo steps go.
TEST_P(text_action_test, accept_reject_and_undo_after_an_action)
{
    struct follow_up {
        const char* label;
        std::function<void()> act;
        std::wstring after_act;
        std::wstring after_undo;
        std::wstring after_redo;
    };
    const std::wstring typed = L"Hello world\nXsecond line";
    const std::wstring replaced = L"Hello WORLD!!\nXsecond line";
    const std::vector<follow_up> cases = {
        {"accept", [this] { agent->accept_modification(modifications()[0]); }, replaced, typed, replaced},
        {"reject", [this] { agent->reject_modification(modifications()[0]); }, typed, L"Hello world\nsecond line",
         typed},
        {"neither", [] {}, replaced, typed, replaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc.set_text(L"Hello world\nsecond line");
        // An earlier undo step of the user's, which the rejection must not let Undo misapply.
        doc.selection.set_selection({1, 0}, {1, 0});
        doc.controller.type_character(L'X');

        reply(L"WORLD!!");
        start({0, 6}, {0, 11});
        queue.impl().run_pending();
        ASSERT_EQ(doc.get_text(), replaced);
        ASSERT_EQ(modifications().size(), 1u);

        c.act();
        EXPECT_EQ(doc.get_text(), c.after_act);
        doc.controller.undo(); // one Undo takes the whole action back
        EXPECT_EQ(doc.get_text(), c.after_undo);
        doc.controller.redo();
        EXPECT_EQ(doc.get_text(), c.after_redo);
    }
}

// An answer over a whole text of many megabytes, rejected: the text comes
// back whole, pairs of surrogates and all, and its step leaves the history.
TEST_P(text_action_test, rejecting_an_answer_over_a_large_text_puts_it_back_whole)
{
    const std::wstring text = large_text();
    doc.set_text(text);
    doc.selection.set_selection({0, 0}, {0, 0});
    doc.controller.type_character(L'X');
    const std::wstring typed = L"X" + text;

    reply(L"short");
    start({0, 0}, doc.model.end_position());
    queue.impl().run_pending();
    ASSERT_EQ(doc.get_text(), L"short");
    ASSERT_EQ(modifications().size(), 1u);

    agent->reject_modification(modifications()[0]);
    EXPECT_TRUE(doc.get_text() == typed);
    doc.controller.undo(); // the typing, not the answer
    EXPECT_TRUE(doc.get_text() == text);
}

// An action over a text of many megabytes: the back-end gets the selected
// text exactly, pairs of surrogates and line breaks and all (in the message
// around it on the plain path), and a long answer goes in exactly, kept by
// its popup with the old text, one Undo step.
TEST_P(text_action_test, an_action_over_a_large_text_sends_it_and_puts_its_long_answer_exactly)
{
    const std::wstring text = large_text();
    doc.set_text(text);
    std::wstring answer;
    while (answer.size() < (std::size_t(1) << 22))
        answer += utf::from_utf16(u"\u00C9DITED \U0001F680 LINE\n");

    reply(answer);
    start({0, 0}, doc.model.end_position());
    queue.impl().run_pending();
    if (text_back_end()) {
        ASSERT_EQ(actions.actions().size(), 1u);
        EXPECT_TRUE(actions.actions()[0].text == text);
    } else {
        ASSERT_EQ(script.requests().size(), 1u);
        const std::wstring& message = script.requests()[0].message;
        const std::wstring head = L"Instruction:\nCapitalise\n\nText:\n<<<\n";
        ASSERT_GT(message.size(), head.size() + text.size());
        EXPECT_TRUE(message.compare(0, head.size(), head) == 0);
        EXPECT_TRUE(message.compare(head.size(), text.size(), text) == 0);
        EXPECT_EQ(message.substr(head.size() + text.size(), 5), L"\n>>>\n");
    }
    EXPECT_TRUE(doc.get_text() == answer);
    ASSERT_EQ(modifications().size(), 1u);
    const text_modification& m = *modifications()[0];
    EXPECT_EQ(m.range, (range{{0, 0}, doc.model.end_position()}));
    EXPECT_TRUE(support::wide(m.old_text) == text);
    EXPECT_TRUE(support::wide(m.new_text) == answer);

    agent->accept_modification(&m);
    EXPECT_TRUE(doc.popups().empty());
    doc.controller.undo();
    EXPECT_TRUE(doc.get_text() == text);
    doc.controller.redo();
    EXPECT_TRUE(doc.get_text() == answer);
}

// The user's own steps survive a text action whatever becomes of its answer:
// Reject takes out the answer's step alone, and Undo goes on with the typing.
TEST_P(text_action_test, the_typing_before_an_action_still_undoes_after_its_answer)
{
    struct decision {
        const char* label;
        std::function<void()> act;
    };
    const std::vector<decision> cases = {
        {"rejected", [this] { agent->reject_modification(modifications()[0]); }},
        {"accepted, then undone",
         [this] {
             agent->accept_modification(modifications()[0]);
             doc.controller.undo();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc.set_text(L"");
        doc.set_modified(false);
        doc.controller.replace_selection(u"first line");
        doc.controller.replace_selection(u"\nsecond line");
        reply(L"SECOND LINE");
        start({1, 0}, {1, 11});
        queue.impl().run_pending();
        ASSERT_EQ(doc.get_text(), L"first line\nSECOND LINE");
        ASSERT_EQ(modifications().size(), 1u);

        c.act();
        EXPECT_EQ(doc.get_text(), L"first line\nsecond line");
        EXPECT_TRUE(doc.popups().empty());
        doc.controller.undo();
        EXPECT_EQ(doc.get_text(), L"first line");
        doc.controller.undo();
        EXPECT_EQ(doc.get_text(), L"");
        EXPECT_FALSE(doc.history.can_undo());
        EXPECT_FALSE(doc.is_modified()) << "back at the loaded text";
        doc.controller.redo();
        doc.controller.redo();
        EXPECT_EQ(doc.get_text(), L"first line\nsecond line");
    }
}

TEST_P(text_action_test, cancel_leaves_the_text_unchanged)
{
    reply(L"WORLD");
    start({0, 6}, {0, 11});
    ASSERT_EQ(running().size(), 1u);
    agent->cancel_action(running()[0]);
    EXPECT_TRUE(doc.popups().empty());
    queue.impl().run_pending();
    EXPECT_EQ(doc.get_text(), L"Hello world\nsecond line");
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(doc.history.can_undo());
}

TEST_P(text_action_test, failing_back_end_emits_action_failed_once)
{
    struct failure_case {
        const char* label;
        std::function<void()> script;
        std::wstring error;
    };
    const std::vector<failure_case> cases = {
        {"error reply", [this] { reply_error(L"quota exceeded"); }, L"quota exceeded"},
        {"back-end throws", [this] { throw_on_request("service down"); }, L"service down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        failures.clear();
        c.script();
        start({0, 6}, {0, 11}); // the failure never arrives inside the call
        EXPECT_EQ(running().size(), 1u);
        queue.impl().run_pending();
        EXPECT_EQ(failures, (std::vector<std::wstring>{c.error}));
        EXPECT_TRUE(doc.popups().empty());
        EXPECT_EQ(doc.get_text(), L"Hello world\nsecond line");
        EXPECT_FALSE(doc.history.can_undo());
    }
}

TEST_P(text_action_test, without_a_selection_nothing_happens)
{
    reply(L"never");
    start({0, 3}, {0, 3});
    queue.impl().run_pending();
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_TRUE(script.requests().empty());
    EXPECT_TRUE(actions.actions().empty());
}

TEST_P(text_action_test, answers_and_selections)
{
    struct answer_case {
        const char* label;
        position anchor;
        position caret;
        std::wstring answer;
        std::wstring text_after;
        range popup;
        std::wstring old_text;
    };
    const std::vector<answer_case> cases = {
        {"selected from right to left",
         {0, 11},
         {0, 6},
         L"there",
         L"Hello there\nsecond line",
         {{0, 6}, {0, 11}},
         L"world"},
        {"empty answer deletes", {0, 5}, {0, 11}, L"", L"Hello\nsecond line", {{0, 5}, {0, 5}}, L" world"},
        {"same text", {0, 0}, {0, 5}, L"Hello", L"Hello world\nsecond line", {{0, 0}, {0, 5}}, L"Hello"},
        {"across lines, answer of several lines",
         {0, 6},
         {1, 6},
         L"a\nb\nc",
         L"Hello a\nb\nc line",
         {{0, 6}, {2, 1}},
         L"world\nsecond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc.set_text(L"Hello world\nsecond line");
        reply(c.answer);
        start(c.anchor, c.caret);
        queue.impl().run_pending();
        EXPECT_EQ(doc.get_text(), c.text_after);
        ASSERT_EQ(modifications().size(), 1u);
        EXPECT_EQ(modifications()[0]->range, c.popup);
        EXPECT_EQ(support::wide(modifications()[0]->old_text), c.old_text);
        EXPECT_EQ(support::wide(modifications()[0]->new_text), c.answer);
        // Always one undo step, even when the text did not change.
        EXPECT_EQ(doc.history.undo_list().size(), 1u);
        doc.controller.undo();
        EXPECT_EQ(doc.get_text(), L"Hello world\nsecond line");
    }
}

TEST_P(text_action_test, edits_while_the_action_runs)
{
    // Typing inside the selected text drops the popup and cancels the action.
    reply(L"WORLD");
    start({0, 6}, {0, 11});
    doc.selection.set_selection({0, 8}, {0, 8});
    doc.controller.type_character(L'x');
    EXPECT_TRUE(doc.popups().empty());
    queue.impl().run_pending();
    EXPECT_EQ(doc.get_text(), L"Hello woxrld\nsecond line");
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_TRUE(failures.empty());

    // Overwrite typing inside it is the user's edit there as well: the action
    // stops and its answer cannot replace what the user typed.
    doc.set_text(L"Hello world\nsecond line");
    reply(L"WORLD");
    start({0, 6}, {0, 11});
    doc.selection.set_selection({0, 7}, {0, 7});
    doc.controller.overwrite = true;
    doc.controller.type_character(L'O');
    doc.controller.type_character(L'R');
    doc.controller.overwrite = false;
    EXPECT_TRUE(running().empty());
    queue.impl().run_pending();
    EXPECT_EQ(doc.get_text(), L"Hello wORld\nsecond line");
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_TRUE(failures.empty());

    // Overwrite typing before it moves it by nothing; the answer still lands on it.
    doc.set_text(L"Hello world\nsecond line");
    reply(L"WORLD");
    start({0, 6}, {0, 11});
    doc.selection.set_selection({0, 0}, {0, 0});
    doc.controller.overwrite = true;
    doc.controller.type_character(L'J');
    doc.controller.overwrite = false;
    queue.impl().run_pending();
    EXPECT_EQ(doc.get_text(), L"Jello WORLD\nsecond line");
    ASSERT_EQ(modifications().size(), 1u);
    EXPECT_EQ(modifications()[0]->range, (range{{0, 6}, {0, 11}}));

    // Typing before it moves the popup; the answer replaces the moved range.
    doc.set_text(L"Hello world\nsecond line");
    reply(L"WORLD");
    start({0, 6}, {0, 11});
    doc.selection.set_selection({0, 0}, {0, 0});
    doc.controller.type_character(L'>');
    queue.impl().run_pending();
    EXPECT_EQ(doc.get_text(), L">Hello WORLD\nsecond line");
    ASSERT_EQ(modifications().size(), 1u);
    EXPECT_EQ(modifications()[0]->range, (range{{0, 7}, {0, 12}}));
}

// Starting an action hands the selection over to its popup: the caret waits
// after the text being processed, so the next keys go on there and the answer
// still replaces exactly that text.
TEST_P(text_action_test, typing_after_the_start_goes_after_the_text_being_processed)
{
    struct selection_case {
        const char* label;
        position anchor;
        position caret;
    };
    const std::vector<selection_case> cases = {
        {"selected from left to right", {0, 6}, {0, 11}},
        {"selected from right to left", {0, 11}, {0, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc.set_text(L"Hello world\nsecond line");
        reply(L"WORLD");
        start(c.anchor, c.caret);
        EXPECT_FALSE(doc.has_selection());
        EXPECT_EQ(doc.get_selection(), (range{{0, 11}, {0, 11}}));

        // Delete and Cut find nothing selected: erasing the selection erases nothing.
        doc.controller.erase_selection();
        EXPECT_EQ(doc.get_text(), L"Hello world\nsecond line");

        doc.controller.type_character(L'X');
        EXPECT_EQ(doc.get_text(), L"Hello worldX\nsecond line");
        ASSERT_EQ(running().size(), 1u);
        EXPECT_EQ(running()[0]->range, (range{{0, 6}, {0, 11}}));

        queue.impl().run_pending();
        EXPECT_EQ(doc.get_text(), L"Hello WORLDX\nsecond line");
        ASSERT_EQ(modifications().size(), 1u);
        EXPECT_EQ(support::wide(modifications()[0]->old_text), L"world");
        agent->accept_modification(modifications()[0]);
        EXPECT_EQ(doc.get_text(), L"Hello WORLDX\nsecond line");
        EXPECT_TRUE(failures.empty());

        doc.controller.undo();
        EXPECT_EQ(doc.get_text(), L"Hello worldX\nsecond line");
        doc.controller.undo();
        EXPECT_EQ(doc.get_text(), L"Hello world\nsecond line");
    }
}

TEST_P(text_action_test, several_actions_at_once)
{
    reply(L"HELLO");
    reply(L"SECOND");
    start({0, 0}, {0, 5});
    start({1, 0}, {1, 6});
    EXPECT_EQ(running().size(), 2u);
    queue.impl().run_pending();
    EXPECT_EQ(doc.get_text(), L"HELLO world\nSECOND line");
    EXPECT_EQ(modifications().size(), 2u);
    EXPECT_TRUE(running().empty());
}

// The replacement is not the agent's own tool edit: a chat turn under way
// finds its modifying tools refusing until the next message.
TEST_P(text_action_test, replacement_stops_the_tools_of_a_running_turn)
{
    reply(L"WORLD"); // the action is sent first, so a plain back-end answers it first
    start({0, 6}, {0, 11});
    script.reply_function_call("c1", L"insert_text", LR"({"position":{"line":1,"column":0},"text":"> "})");
    script.reply_message(L"Done.");
    std::vector<async::async_result<std::wstring>> results;
    auto handle =
        agent->send_message(L"edit", [&](const async::async_result<std::wstring>& r) { results.push_back(r); });
    queue.impl().run_pending();

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(doc.get_text(), L"Hello WORLD\nsecond line");
    std::vector<std::wstring> outputs;
    for (const auto& r : script.requests())
        if (!r.is_message)
            outputs.push_back(r.output);
    EXPECT_EQ(outputs, (std::vector<std::wstring>{L"error: cannot modify document, user is currently editing"}));
}

TEST(text_action_message, plain_back_end_gets_one_message_with_the_text_between_markers)
{
    support::manual_event_queue queue;
    support::fake_agent_script script;
    text_document doc;
    doc.set_text(L"first line\n\tsecond line\nthird");
    text_agent agent(std::make_unique<support::fake_agent_impl>(script, queue), queue, doc, doc_access_mode::read);
    script.reply_message(L"done");

    doc.selection.set_selection({0, 6}, {1, 12});
    agent.start_action(L"Fix the grammar.\nKeep the tone.");
    queue.impl().run_pending();

    ASSERT_EQ(script.requests().size(), 1u);
    EXPECT_EQ(script.requests()[0].message,
              L"Instruction:\nFix the grammar.\nKeep the tone.\n\nText:\n<<<\n"
              L"line\n\tsecond line\n>>>\n"
              L"Return ONLY the final English text with the requested changes "
              L"applied.\nDo not add any explanations, quotes, or code fences.");
    EXPECT_EQ(script.requests()[0].instructions, action_instructions);
    EXPECT_EQ(doc.get_text(), L"first done\nthird");
}

INSTANTIATE_TEST_SUITE_P(back_ends, text_action_test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "text_back_end" : "plain_back_end";
                         });

} // namespace
} // namespace quobit::text
