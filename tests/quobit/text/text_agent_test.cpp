#include "quobit/text/text_agent.h"

#include "quobit/text/instructions.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_document.h"
#include "quobit/text/text_modification.h"
#include "support/fake_agent_impl.h"
#include "support/fake_text_agent_impl.h"
#include "support/log_capture.h"
#include "support/manual_event_queue.h"
#include "support/text_agent_views.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quobit::text {
namespace {

using support::changes_of;
using support::fake_agent_impl;
using support::fake_agent_script;
using support::modification_at;
using support::shown_change;
using tmvc::position;
using tmvc::range;

const std::vector<std::string> all_tools = {"get_text",    "get_text_range", "get_selected_text",
                                            "insert_text", "replace_text",   "delete_text"};
const std::vector<std::string> reading_tools = {"get_text", "get_text_range", "get_selected_text"};

const std::wstring access_refusal = L"error: document access is not allowed in current mode";
const std::wstring modification_refusal = L"error: document modification is not allowed in current mode";
const std::wstring editing_refusal = L"error: cannot modify document, user is currently editing";

std::wstring at(long long line, long long column)
{
    return L"{\"line\":" + std::to_wstring(line) + L",\"column\":" + std::to_wstring(column) + L"}";
}

std::wstring range_args(long long l1, long long c1, long long l2, long long c2)
{
    return L"{\"range\":{\"start\":" + at(l1, c1) + L",\"end\":" + at(l2, c2) + L"}}";
}

std::wstring insert_args(long long line, long long column, const std::wstring& text)
{
    return L"{\"position\":" + at(line, column) + L",\"text\":\"" + text + L"\"}";
}

std::wstring replace_args(long long l1, long long c1, long long l2, long long c2, const std::wstring& text)
{
    return L"{\"range\":{\"start\":" + at(l1, c1) + L",\"end\":" + at(l2, c2) + L"},\"text\":\"" + text + L"\"}";
}

class text_agent_test : public ::testing::Test {
protected:
    text_agent_test()
    {
        doc.set_text(L"Hello world\nsecond line");
        make_agent(doc_access_mode::write);
    }

    // With a plain back-end, or with one that runs text actions itself.
    void make_agent(doc_access_mode mode, bool text_back_end = false)
    {
        agent.reset();
        std::unique_ptr<ai::agent_impl> impl;
        if (text_back_end)
            impl = std::make_unique<support::fake_text_agent_impl>(script, actions, queue);
        else
            impl = std::make_unique<fake_agent_impl>(script, queue);
        agent = std::make_unique<text_agent>(std::move(impl), queue, doc, mode);
        busy_connection = agent->busy_changed.connect([this](bool b) { busy_events.push_back(b); });
    }

    ai::agent::completion_type completion()
    {
        return [this](const async::async_result<std::wstring>& r) { results.push_back(r); };
    }

    // Sends the message and runs the event loop dry.
    void run_turn(const std::wstring& message)
    {
        const std::size_t before = results.size();
        auto handle = agent->send_message(message, completion());
        EXPECT_EQ(results.size(), before) << "completed inside send_message";
        queue.impl().run_pending();
    }

    std::vector<std::wstring> outputs() const
    {
        std::vector<std::wstring> texts;
        for (const auto& r : script.requests())
            if (!r.is_message)
                texts.push_back(r.output);
        return texts;
    }

    std::vector<std::wstring> log_lines() const { return support::log_lines(agent->get_log()); }

    support::manual_event_queue queue;
    fake_agent_script script;
    support::fake_text_action_script actions;
    text_document doc;
    std::unique_ptr<text_agent> agent;
    boost::signals2::scoped_connection busy_connection;
    std::vector<bool> busy_events;
    std::vector<async::async_result<std::wstring>> results;
};

TEST_F(text_agent_test, write_turn_reads_and_changes_the_document_with_review_popups)
{
    support::log_capture log({"text/agent"}, "%l|%v|%!");
    script.reply_function_call("c1", L"get_text", L"{}");
    script.reply_function_call("c2", L"insert_text", insert_args(0, 0, L"Say: "));
    script.reply_function_call("c3", L"replace_text", replace_args(0, 11, 0, 16, L"there"));
    script.reply_function_call("c4", L"delete_text", range_args(1, 0, 1, 7));
    script.reply_message(L"Done.");
    run_turn(L"Please edit");

    EXPECT_EQ(doc.get_text(), L"Say: Hello there\nline");
    EXPECT_EQ(outputs(), (std::vector<std::wstring>{L"Hello world\nsecond line", L"ok", L"ok", L"ok"}));

    const auto& requests = script.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_TRUE(requests[0].is_message);
    EXPECT_EQ(requests[0].message, L"Please edit");
    for (const auto& r : requests) {
        EXPECT_EQ(r.instructions, write_instructions);
        EXPECT_EQ(r.tool_names, all_tools);
    }
    EXPECT_EQ(requests[4].call_id, "c4");

    // One popup per stretch the agent changed, showing what stood there before.
    EXPECT_EQ(changes_of(doc),
              (std::vector<shown_change>{
                  {{{0, 0}, {0, 5}}, L"", L"Say: "},
                  {{{0, 11}, {0, 16}}, L"world", L"there"},
                  {{{1, 0}, {1, 0}}, L"second ", L""},
              }));

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"Done.");
    EXPECT_EQ(log_lines(), (std::vector<std::wstring>{L"user: Please edit", L"agent: Done."}));
    EXPECT_EQ(busy_events, (std::vector<bool>{true, false}));
    EXPECT_FALSE(agent->is_busy());
    // The agent's changes are not undo steps.
    EXPECT_FALSE(doc.history.can_undo());

    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "info|get_text|tool_get_text",
                  "info|insert_text at 0:0, 5 chars|tool_insert_text",
                  "info|replace_text: 0:11 - 0:16, 5 chars|tool_replace_text",
                  "info|delete_text: 1:0 - 1:7|tool_delete_text",
              }));

    // The popup buttons: accept keeps the new text, reject puts the old one back.
    agent->accept_modification(modification_at(doc, 0));
    agent->reject_modification(modification_at(doc, 0));
    EXPECT_EQ(doc.get_text(), L"Say: Hello world\nline");
    EXPECT_EQ(changes_of(doc), (std::vector<shown_change>{{{{1, 0}, {1, 0}}, L"second ", L""}}));
    agent->reject_modification(modification_at(doc, 0));
    EXPECT_EQ(doc.get_text(), L"Say: Hello world\nsecond line");
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_FALSE(doc.history.can_undo());
}

// The same turn under each access mode, and with the mode changed while the
// turn runs: the tools follow the mode in force when they run.
TEST_F(text_agent_test, access_mode_decides_tools_instructions_and_refusals)
{
    struct mode_case {
        const char* label;
        doc_access_mode at_send;
        doc_access_mode during_turn;
        std::wstring instructions;
        std::vector<std::string> offered;
        std::vector<std::wstring> outputs;
        std::vector<std::string> records;
    };
    const std::wstring original = L"Hello world\nsecond line";
    const std::vector<mode_case> cases = {
        {"write",
         doc_access_mode::write,
         doc_access_mode::write,
         write_instructions,
         all_tools,
         {original, L"ok", L"ok", L"ok"},
         {"get_text", "insert_text at 0:0, 5 chars", "replace_text: 0:11 - 0:16, 5 chars", "delete_text: 1:0 - 1:7"}},
        {"read",
         doc_access_mode::read,
         doc_access_mode::read,
         read_instructions,
         reading_tools,
         {original, L"error: unknown tool 'insert_text'", L"error: unknown tool 'replace_text'",
          L"error: unknown tool 'delete_text'"},
         {"get_text"}},
        {"none",
         doc_access_mode::none,
         doc_access_mode::none,
         L"",
         {},
         {L"error: unknown tool 'get_text'", L"error: unknown tool 'insert_text'",
          L"error: unknown tool 'replace_text'", L"error: unknown tool 'delete_text'"},
         {}},
        {"write, then read",
         doc_access_mode::write,
         doc_access_mode::read,
         write_instructions,
         all_tools,
         {original, modification_refusal, modification_refusal, modification_refusal},
         {"get_text", "insert_text at 0:0, 5 chars", "replace_text: 0:11 - 0:16, 5 chars", "delete_text: 1:0 - 1:7"}},
        {"write, then none",
         doc_access_mode::write,
         doc_access_mode::none,
         write_instructions,
         all_tools,
         {access_refusal, modification_refusal, modification_refusal, modification_refusal},
         {"insert_text at 0:0, 5 chars", "replace_text: 0:11 - 0:16, 5 chars", "delete_text: 1:0 - 1:7"}},
        {"unknown value counts as none",
         static_cast<doc_access_mode>(7),
         static_cast<doc_access_mode>(7),
         L"",
         {},
         {L"error: unknown tool 'get_text'", L"error: unknown tool 'insert_text'",
          L"error: unknown tool 'replace_text'", L"error: unknown tool 'delete_text'"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script = fake_agent_script();
        results.clear();
        doc.set_text(original);
        make_agent(c.at_send);
        EXPECT_EQ(agent->get_doc_access_mode(), c.at_send);
        support::log_capture log({"text/agent"}, "%v");

        script.reply_function_call("c1", L"get_text", L"{}");
        script.reply_function_call("c2", L"insert_text", insert_args(0, 0, L"Say: "));
        script.reply_function_call("c3", L"replace_text", replace_args(0, 11, 0, 16, L"there"));
        script.reply_function_call("c4", L"delete_text", range_args(1, 0, 1, 7));
        script.reply_message(L"Done.");
        auto handle = agent->send_message(L"Please edit", completion());
        agent->set_doc_access_mode(c.during_turn);
        queue.impl().run_pending();

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(outputs(), c.outputs);
        EXPECT_EQ(script.requests()[0].instructions, c.instructions);
        EXPECT_EQ(script.requests()[0].tool_names, c.offered);
        EXPECT_EQ(log.lines(), c.records);
        if (c.during_turn != doc_access_mode::write) {
            EXPECT_EQ(doc.get_text(), original);
            EXPECT_TRUE(doc.popups().empty());
        }
    }
}

// Whatever changes the text besides the agent's own tools stops the modifying
// tools until the next message; reading still works.
TEST_F(text_agent_test, user_changes_during_a_turn_stop_the_modifying_tools_until_the_next_message)
{
    struct intervention {
        const char* label;
        std::function<void()> act;
        bool stops_tools;
    };
    const std::vector<intervention> cases = {
        {"typing",
         [this] {
             doc.selection.set_selection({1, 0}, {1, 0});
             doc.controller.type_character(L'x');
         },
         true},
        {"typing in overwrite mode",
         [this] {
             doc.selection.set_selection({1, 0}, {1, 0});
             doc.controller.overwrite = true;
             doc.controller.type_character(L'S');
             doc.controller.overwrite = false;
         },
         true},
        {"deleting",
         [this] {
             doc.selection.set_selection({1, 0}, {1, 0});
             doc.controller.delete_forward();
         },
         true},
        {"rejecting the agent's change", [this] { agent->reject_modification(modification_at(doc, 0)); }, true},
        {"loading the text", [this] { doc.set_text(L"Hello world\nsecond line"); }, true},
        {"accepting the agent's change", [this] { agent->accept_modification(modification_at(doc, 0)); }, false},
        {"selecting",
         [this] {
             doc.selection.set_selection({0, 0}, {0, 5});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script = fake_agent_script();
        results.clear();
        doc.set_text(L"Hello world\nsecond line");
        make_agent(doc_access_mode::write);

        script.reply_function_call("c1", L"insert_text", insert_args(0, 0, L">"));
        script.reply_function_call("c2", L"insert_text", insert_args(0, 0, L">"));
        script.reply_function_call("c3", L"replace_text", replace_args(0, 0, 0, 1, L"<"));
        script.reply_function_call("c4", L"delete_text", range_args(0, 0, 0, 1));
        script.reply_function_call("c5", L"get_text_range", range_args(0, 0, 0, 1));
        script.reply_message(L"Done.");
        auto handle = agent->send_message(L"edit", completion());
        queue.impl().run_one(); // the reply: the first insert runs, its output is queued
        ASSERT_EQ(doc.get_text(), L">Hello world\nsecond line");
        c.act();
        queue.impl().run_pending();

        ASSERT_EQ(results.size(), 1u);
        const std::vector<std::wstring> expected = c.stops_tools
            ? std::vector<std::wstring>{L"ok", editing_refusal, editing_refusal, editing_refusal,
                                        utf::from_utf16(doc.model.text_of_range({{0, 0}, {0, 1}}))}
            : std::vector<std::wstring>{L"ok", L"ok", L"ok", L"ok", L">"};
        EXPECT_EQ(outputs(), expected);

        // The next message lets the tools change the text again.
        const std::wstring before = doc.get_text();
        script.reply_function_call("d1", L"insert_text", insert_args(0, 0, L"!"));
        script.reply_message(L"Done again.");
        run_turn(L"again");
        EXPECT_EQ(outputs().back(), L"ok");
        EXPECT_EQ(doc.get_text(), L"!" + before);
    }
}

// The agent's edits are not undo steps, but the user's own steps survive
// them: they are moved to where their text now stands.
TEST_F(text_agent_test, undo_after_the_agent_changed_the_text)
{
    doc.selection.set_selection({0, 11}, {0, 11});
    doc.controller.type_character(L'a');
    doc.controller.type_character(L'b');
    doc.controller.type_character(L'c');
    ASSERT_EQ(doc.get_text(), L"Hello worldabc\nsecond line");
    script.reply_function_call("c1", L"insert_text", insert_args(1, 11, L"\\nthe agent's line"));
    script.reply_message(L"Done.");
    run_turn(L"add a line");
    ASSERT_EQ(doc.get_text(), L"Hello worldabc\nsecond line\nthe agent's line");

    for (int i = 0; i < 3; ++i)
        doc.controller.undo();
    EXPECT_EQ(doc.get_text(), L"Hello world\nsecond line\nthe agent's line");
    EXPECT_TRUE(doc.is_modified());
    for (int i = 0; i < 3; ++i)
        doc.controller.redo();
    EXPECT_EQ(doc.get_text(), L"Hello worldabc\nsecond line\nthe agent's line");

    // An agent's edit that overlaps a step ends undo there: that step and every
    // older one are gone, the newer ones stay.
    doc.selection.set_selection({1, 0}, {1, 0});
    doc.controller.type_character(L'X');
    script.reply_function_call("c2", L"delete_text", range_args(0, 12, 0, 14)); // "bc"
    script.reply_message(L"Done.");
    run_turn(L"trim");
    ASSERT_EQ(doc.get_text(), L"Hello worlda\nXsecond line\nthe agent's line");
    doc.controller.undo();
    EXPECT_EQ(doc.get_text(), L"Hello worlda\nsecond line\nthe agent's line");
    EXPECT_FALSE(doc.history.can_undo()) << "typing 'a' is older than the overlapped 'c'";
    doc.controller.undo();
    EXPECT_EQ(doc.get_text(), L"Hello worlda\nsecond line\nthe agent's line");

    // Rejecting is a change of the same kind: the redo steps go.
    EXPECT_TRUE(doc.history.can_redo());
    agent->reject_modification(modification_at(doc, 0));
    EXPECT_FALSE(doc.history.can_redo());
}

// Undo of the user's step after a tool change beside it: the user's text
// comes back on its own side of the agent's text, and Redo takes it away
// again. Each row is one turn of one tool call.
TEST_F(text_agent_test, undo_after_a_tool_change_beside_the_users_step_keeps_each_text_on_its_side)
{
    struct row {
        const char* label;
        std::wstring tool;
        std::wstring args;
        std::wstring changed;
        std::wstring undone;
    };
    const auto delete_after_x = [this] {
        doc.set_text(L"ab X \u00e9 cd");
        doc.selection.set_selection({0, 4}, {0, 6});
        doc.controller.delete_backward();
        ASSERT_EQ(doc.get_text(), L"ab X cd");
    };
    const auto answer_yy = [this] {
        doc.set_text(L"ab X cd");
        doc.selection.set_selection({0, 3}, {0, 4});
        script.reply_message(L"YY");
        agent->start_action(L"rewrite");
        queue.impl().run_pending();
        ASSERT_EQ(doc.get_text(), L"ab YY cd");
    };
    struct group {
        const char* step;
        std::function<void()> make_step;
        std::vector<row> rows;
    };
    const std::vector<group> groups = {
        {"the user's deletion after X",
         delete_after_x,
         {
             {"replace_text before the point", L"replace_text", replace_args(0, 3, 0, 4, L"Y"), L"ab Y cd",
              L"ab Y \u00e9 cd"},
             {"replace_text by lines before the point", L"replace_text", replace_args(0, 3, 0, 4, L"Y\\nZ"),
              L"ab Y\nZ cd", L"ab Y\nZ \u00e9 cd"},
             {"replace_text after the point", L"replace_text", replace_args(0, 4, 0, 6, L"_"), L"ab X_d",
              L"ab X \u00e9_d"},
             {"replace_text of nothing at the point", L"replace_text", replace_args(0, 4, 0, 4, L"Z"), L"ab XZ cd",
              L"ab X \u00e9Z cd"},
             {"insert_text at the point", L"insert_text", insert_args(0, 4, L"Z"), L"ab XZ cd", L"ab X \u00e9Z cd"},
             {"insert_text before the point", L"insert_text", insert_args(0, 3, L"Z"), L"ab ZX cd", L"ab ZX \u00e9 cd"},
             {"insert_text after the point", L"insert_text", insert_args(0, 5, L"Z"), L"ab X Zcd", L"ab X \u00e9 Zcd"},
             {"delete_text up to the point", L"delete_text", range_args(0, 3, 0, 4), L"ab  cd", L"ab  \u00e9 cd"},
             {"delete_text from the point", L"delete_text", range_args(0, 4, 0, 6), L"ab Xd", L"ab X \u00e9d"},
         }},
        {"X replaced by a text action's answer",
         answer_yy,
         {
             {"insert_text at the start of the answer", L"insert_text", insert_args(0, 3, L"Z"), L"ab ZYY cd",
              L"ab ZX cd"},
             {"insert_text at the end of the answer", L"insert_text", insert_args(0, 5, L"Z"), L"ab YYZ cd",
              L"ab XZ cd"},
             {"replace_text before the answer", L"replace_text", replace_args(0, 2, 0, 3, L"-"), L"ab-YY cd",
              L"ab-X cd"},
             {"delete_text after the answer", L"delete_text", range_args(0, 5, 0, 6), L"ab YYcd", L"ab Xcd"},
         }},
    };
    for (const group& g : groups) {
        SCOPED_TRACE(g.step);
        for (const row& r : g.rows) {
            SCOPED_TRACE(r.label);
            g.make_step();
            ASSERT_EQ(doc.history.undo_list().size(), 1u);
            script.reply_function_call("c", r.tool, r.args);
            script.reply_message(L"Done.");
            run_turn(L"edit");
            ASSERT_EQ(outputs().back(), L"ok");
            ASSERT_EQ(doc.get_text(), r.changed);
            ASSERT_TRUE(doc.history.can_undo());
            doc.controller.undo();
            EXPECT_EQ(doc.get_text(), r.undone);
            doc.controller.redo();
            EXPECT_EQ(doc.get_text(), r.changed);
        }
    }
}

// The agent's replacement is one change for the history, and still an erase
// and an insertion for everything that follows the text: its review popup,
// the caret and the edit list are as they were.
TEST_F(text_agent_test, replace_text_moves_the_caret_and_shows_one_review_popup)
{
    doc.set_text(L"ab X cd");
    doc.selection.set_selection({0, 6}, {0, 6});
    std::vector<std::string> heard;
    boost::signals2::scoped_connection erased =
        doc.model.erased.connect([&](const range&) { heard.push_back("erased"); });
    boost::signals2::scoped_connection inserted =
        doc.model.inserted.connect([&](const range&) { heard.push_back("inserted"); });
    script.reply_function_call("c", L"replace_text", replace_args(0, 3, 0, 4, L"YYY"));
    script.reply_message(L"Done.");
    run_turn(L"edit");
    ASSERT_EQ(doc.get_text(), L"ab YYY cd");
    EXPECT_EQ(heard, (std::vector<std::string>{"erased", "inserted"}));
    EXPECT_EQ(doc.selection.caret(), (position{0, 8}));
    EXPECT_EQ(changes_of(doc), (std::vector<shown_change>{{{{0, 3}, {0, 6}}, L"X", L"YYY"}}));
    EXPECT_TRUE(doc.is_modified());

    // Rejected, the old text is back in one piece.
    agent->reject_modification(modification_at(doc, 0));
    EXPECT_EQ(doc.get_text(), L"ab X cd");
}

// The point where the agent deleted a text keeps its place before the user's
// typing that Undo and Redo take away and bring back there: Reject puts the
// text back where it stood.
TEST_F(text_agent_test, reject_of_a_deletion_after_undo_and_redo_of_typing_next_to_it)
{
    doc.set_text(L"");
    for (const wchar_t c : std::wstring(L"abc"))
        doc.controller.type_character(c);
    script.reply_function_call("c1", L"delete_text", range_args(0, 0, 0, 2));
    script.reply_message(L"Done.");
    run_turn(L"delete ab");
    ASSERT_EQ(doc.get_text(), L"c");
    ASSERT_EQ(changes_of(doc).size(), 1u);

    for (int i = 0; i < 3; ++i)
        doc.controller.undo();
    for (int i = 0; i < 2; ++i)
        doc.controller.redo();
    ASSERT_EQ(doc.get_text(), L"c");
    EXPECT_EQ(modification_at(doc, 0)->range, (range{{0, 0}, {0, 0}}));

    agent->reject_modification(modification_at(doc, 0));
    EXPECT_EQ(doc.get_text(), L"abc");
}

// Positions and ranges as the tools check them. Model integers are 64 bits
// read as unsigned, so -1 is the largest position.
TEST_F(text_agent_test, tool_answers_for_positions_and_ranges)
{
    struct tool_case {
        const char* label;
        std::wstring text;
        std::wstring tool;
        std::wstring arguments;
        std::wstring output;
        std::wstring text_after = {}; // empty: unchanged
    };
    const std::wstring three = L"abc\n\nxyz";
    const std::vector<tool_case> cases = {
        {"end of line is valid", three, L"get_text_range", range_args(0, 3, 0, 3), L""},
        {"range across lines", three, L"get_text_range", range_args(0, 1, 2, 2), L"bc\n\nxy"},
        {"column past the end", three, L"get_text_range", range_args(0, 4, 0, 4),
         L"error: column 4 is out of range, line has 3 characters"},
        {"column on an empty line", three, L"get_text_range", range_args(0, 0, 1, 1),
         L"error: column 1 is out of range, line has 0 characters"},
        {"line past the end", three, L"get_text_range", range_args(3, 0, 3, 0),
         L"error: line 3 is out of range, document has 3 lines"},
        {"line -1", three, L"get_text_range", range_args(-1, 0, 0, 0),
         L"error: line 18446744073709551615 is out of range, document has 3 lines"},
        {"column -1", three, L"get_text_range", range_args(0, -1, 0, 0),
         L"error: column 18446744073709551615 is out of range, line has 3 characters"},
        {"one line document keeps the plural", L"abc", L"get_text_range", range_args(1, 0, 1, 0),
         L"error: line 1 is out of range, document has 1 lines"},
        {"both invalid: the start's error", three, L"get_text_range", range_args(5, 0, 0, 9),
         L"error: line 5 is out of range, document has 3 lines"},
        {"valid start, invalid end", three, L"delete_text", range_args(0, 0, 2, 4),
         L"error: column 4 is out of range, line has 3 characters"},
        {"end before start on a later line", three, L"get_text_range", range_args(2, 1, 0, 2),
         L"error: range end must be greater than or equal to start"},
        {"end before start on the line", three, L"replace_text", replace_args(0, 2, 0, 1, L"q"),
         L"error: range end must be greater than or equal to start"},
        {"insert past the end of a line", three, L"insert_text", insert_args(1, 1, L"q"),
         L"error: column 1 is out of range, line has 0 characters"},
        {"insert at the end of the text", three, L"insert_text", insert_args(2, 3, L"!\\nend"), L"ok",
         L"abc\n\nxyz!\nend"},
        {"insert of nothing", three, L"insert_text", insert_args(1, 0, L""), L"ok"},
        {"delete of an empty range", three, L"delete_text", range_args(1, 0, 1, 0), L"ok"},
        {"delete across lines", three, L"delete_text", range_args(0, 2, 2, 1), L"ok", L"abyz"},
        {"replace with nothing", three, L"replace_text", replace_args(0, 0, 0, 3, L""), L"ok", L"\n\nxyz"},
        {"whole text", three, L"get_text", L"{}", three},
        {"whole text of a new document", L"", L"get_text", L"{}", L""},
        {"no selection", three, L"get_selected_text", L"{}", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script = fake_agent_script();
        doc.set_text(c.text);
        make_agent(doc_access_mode::write);
        script.reply_function_call("id", c.tool, c.arguments);
        script.reply_message(L"");
        run_turn(L"go");
        ASSERT_EQ(outputs().size(), 1u);
        EXPECT_EQ(outputs()[0], c.output);
        EXPECT_EQ(doc.get_text(), c.text_after.empty() ? c.text : c.text_after);
    }
}

// A column between the two halves of a surrogate pair is refused by every tool
// that takes a position; the columns on either side of the pair are valid.
TEST_F(text_agent_test, positions_inside_a_surrogate_pair_are_refused)
{
    const std::wstring text = L"a\xD83D\xDE00"
                              L"b\n\xD83D\xDE00"; // "a😀b", then "😀" alone
    const std::wstring inside = L"error: column 2 is inside a character, line has 4 characters";
    const std::wstring inside_second = L"error: column 1 is inside a character, line has 2 characters";
    struct tool_case {
        std::wstring tool;
        std::wstring arguments;
        std::wstring output;
        std::wstring text_after = {}; // empty: unchanged
    };
    const std::vector<tool_case> cases = {
        {L"insert_text", insert_args(0, 1, L"x"), L"ok",
         L"ax\xD83D\xDE00"
         L"b\n\xD83D\xDE00"},
        {L"insert_text", insert_args(0, 2, L"x"), inside},
        {L"insert_text", insert_args(0, 3, L"x"), L"ok",
         L"a\xD83D\xDE00"
         L"xb\n\xD83D\xDE00"},
        {L"insert_text", insert_args(1, 1, L"x"), inside_second},
        {L"get_text_range", range_args(0, 1, 0, 3), L"\xD83D\xDE00"},
        {L"get_text_range", range_args(0, 2, 0, 3), inside},
        {L"get_text_range", range_args(0, 0, 0, 2), inside},
        {L"get_text_range", range_args(0, 0, 1, 1), inside_second},
        {L"replace_text", replace_args(0, 1, 0, 3, L"x"), L"ok", L"axb\n\xD83D\xDE00"},
        {L"replace_text", replace_args(0, 2, 0, 4, L"x"), inside},
        {L"replace_text", replace_args(0, 0, 0, 2, L"x"), inside},
        {L"delete_text", range_args(0, 3, 1, 0), L"ok", L"a\xD83D\xDE00\xD83D\xDE00"},
        {L"delete_text", range_args(0, 2, 0, 3), inside},
        {L"delete_text", range_args(0, 0, 0, 2), inside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + L" " + c.arguments);
        script = fake_agent_script();
        doc.set_text(text);
        make_agent(doc_access_mode::write);
        script.reply_function_call("id", c.tool, c.arguments);
        script.reply_message(L"");
        run_turn(L"go");
        ASSERT_EQ(outputs().size(), 1u);
        EXPECT_EQ(outputs()[0], c.output);
        EXPECT_EQ(doc.get_text(), c.text_after.empty() ? text : c.text_after);
    }
}

TEST_F(text_agent_test, selected_text_is_the_normalised_selection)
{
    doc.selection.set_selection({1, 6}, {0, 6}); // made from right to left
    script.reply_function_call("id", L"get_selected_text", L"{}");
    script.reply_message(L"");
    run_turn(L"what is selected?");
    EXPECT_EQ(outputs(), (std::vector<std::wstring>{L"world\nsecond"}));
}

TEST_F(text_agent_test, popups_follow_the_edit_list_not_the_calls)
{
    // The popups the document holds, as its signals tell. An address can only
    // come back for a new popup, which is announced before it can leave.
    std::set<const text_popup*> held;
    for (const auto& p : doc.popups())
        held.insert(p.get());
    int removed_twice = 0;
    boost::signals2::scoped_connection added = doc.popup_added.connect([&](text_popup* p) { held.insert(p); });
    boost::signals2::scoped_connection c = doc.popup_removed.connect([&](text_popup* p) {
        if (held.erase(p) == 0)
            ++removed_twice;
    });

    // The insertion's popup is dropped by the document when the replacement
    // reaches into it; the rebuild must not remove it a second time.
    script.reply_function_call("c1", L"insert_text", insert_args(0, 0, L"abc "));
    script.reply_function_call("c2", L"replace_text", replace_args(0, 1, 0, 2, L"X"));
    script.reply_function_call("c3", L"insert_text", insert_args(1, 0, L"> "));
    script.reply_message(L"Done.");
    run_turn(L"edit");
    EXPECT_EQ(doc.get_text(), L"aXc Hello world\n> second line");
    EXPECT_EQ(changes_of(doc),
              (std::vector<shown_change>{
                  {{{0, 0}, {0, 4}}, L"", L"aXc "},
                  {{{1, 0}, {1, 2}}, L"", L"> "},
              }));
    EXPECT_EQ(removed_twice, 0) << "a popup left the document twice";

    // A new message forgets the bookkeeping but leaves the popups on screen;
    // the new turn's rebuilds leave them alone.
    script.reply_function_call("d1", L"insert_text", insert_args(1, 13, L"!"));
    script.reply_function_call("d2", L"insert_text", insert_args(1, 14, L"?"));
    script.reply_message(L"More.");
    run_turn(L"more");
    EXPECT_EQ(doc.get_text(), L"aXc Hello world\n> second line!?");
    EXPECT_EQ(changes_of(doc),
              (std::vector<shown_change>{
                  {{{0, 0}, {0, 4}}, L"", L"aXc "},
                  {{{1, 0}, {1, 2}}, L"", L"> "},
                  {{{1, 13}, {1, 15}}, L"", L"!?"},
              }));
}

// A change the user accepted or rejected is not shown again by the rebuild
// after the next tool edit of the same turn; an edit over it is a new change.
TEST_F(text_agent_test, reviewed_changes_are_not_shown_again)
{
    struct review_case {
        const char* label;
        bool accept;
        std::wstring second_call;
        std::wstring second_arguments;
        std::vector<shown_change> shown;
    };
    const std::vector<review_case> cases = {
        {"accepted, then an edit elsewhere",
         true,
         L"insert_text",
         insert_args(1, 0, L"> "),
         {{{{1, 0}, {1, 2}}, L"", L"> "}}},
        {"rejected, then an edit elsewhere",
         false,
         L"get_text",
         L"{}", // the rejection stops the modifying tools
         {}},
        {"accepted, then an edit over it",
         true,
         L"replace_text",
         replace_args(0, 0, 0, 2, L"SO"),
         {{{{0, 0}, {0, 2}}, L"So", L"SO"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script = fake_agent_script();
        results.clear();
        doc.set_text(L"Hello world\nsecond line");
        make_agent(doc_access_mode::write);
        script.reply_function_call("c1", L"insert_text", insert_args(0, 0, L"So "));
        script.reply_function_call("c2", c.second_call, c.second_arguments);
        script.reply_message(L"Done.");
        auto handle = agent->send_message(L"edit", completion());
        queue.impl().run_one(); // the first edit is made and shown
        ASSERT_EQ(changes_of(doc), (std::vector<shown_change>{{{{0, 0}, {0, 3}}, L"", L"So "}}));
        if (c.accept)
            agent->accept_modification(modification_at(doc, 0));
        else
            agent->reject_modification(modification_at(doc, 0));
        queue.impl().run_pending();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(changes_of(doc), c.shown);
    }
}

TEST_F(text_agent_test, log_and_busy_state_in_order)
{
    std::vector<std::wstring> events;
    boost::signals2::scoped_connection on_busy =
        agent->busy_changed.connect([&](bool b) { events.push_back(b ? L"busy" : L"idle"); });
    boost::signals2::scoped_connection on_log = agent->get_log().message_added.connect([&](const log_message*) {
        events.push_back(log_lines().back() + (agent->is_busy() ? L" (busy)" : L" (idle)"));
    });

    script.reply_message(L"Hi there");
    script.reply_error(L"Server responded with HTTP error 500");
    auto first = agent->send_message(L"Hi", [&](const async::async_result<std::wstring>& r) {
        events.push_back(L"completion " + r.value.value_or(L"-") + L" / " + std::to_wstring(log_lines().size()));
    });
    queue.impl().run_pending();
    auto second = agent->send_message(L"Again", [&](const async::async_result<std::wstring>& r) {
        events.push_back(L"completion error " + r.error);
    });
    queue.impl().run_pending();

    EXPECT_EQ(events,
              (std::vector<std::wstring>{
                  L"user: Hi (idle)",
                  L"busy",
                  L"idle",
                  L"agent: Hi there (idle)",
                  L"completion Hi there / 2",
                  L"user: Again (idle)",
                  L"busy",
                  L"idle",
                  L"completion error Server responded with HTTP error 500",
              }));
    // A failed reply adds nothing after the user's message.
    EXPECT_EQ(log_lines(), (std::vector<std::wstring>{L"user: Hi", L"agent: Hi there", L"user: Again"}));
}

TEST_F(text_agent_test, busy_is_one_flag_not_a_count)
{
    script.reply_message(L"one");
    script.reply_message(L"two");
    auto first = agent->send_message(L"a", completion());
    auto second = agent->send_message(L"b", completion());
    EXPECT_TRUE(agent->is_busy());
    queue.impl().run_one();
    EXPECT_FALSE(agent->is_busy());
    queue.impl().run_pending();
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(busy_events, (std::vector<bool>{true, false}));
}

TEST_F(text_agent_test, back_end_that_throws_fails_the_turn_later)
{
    script.throw_on_request("service down \xC3\xA9");
    auto handle = agent->send_message(L"Hi", completion());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(agent->is_busy());
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, L"service down \u00e9");
    EXPECT_FALSE(results[0].value);
    EXPECT_FALSE(agent->is_busy());
    EXPECT_EQ(log_lines(), (std::vector<std::wstring>{L"user: Hi"}));
}

TEST_F(text_agent_test, text_back_end_hears_the_mode_before_each_message)
{
    support::fake_text_action_script actions;
    agent = std::make_unique<text_agent>(std::make_unique<support::fake_text_agent_impl>(script, actions, queue), queue,
                                         doc, doc_access_mode::read);
    script.reply_message(L"1");
    script.reply_message(L"2");
    agent->set_doc_access_mode(doc_access_mode::write);
    EXPECT_TRUE(actions.modes().empty()); // only with the next message
    run_turn(L"a");
    agent->set_doc_access_mode(doc_access_mode::none);
    run_turn(L"b");
    EXPECT_EQ(actions.modes(), (std::vector<doc_access_mode>{doc_access_mode::write, doc_access_mode::none}));
    EXPECT_EQ(script.requests()[1].instructions, L"");
    EXPECT_TRUE(script.requests()[1].tool_names.empty());
}

TEST_F(text_agent_test, cancelled_turn_handle)
{
    struct cancel_case {
        const char* label;
        int replies_before_cancel;
        bool completes;
    };
    // Cancelled before the first reply the turn ends at once, silently; after
    // it, the handle no longer reaches the turn.
    for (const cancel_case& c :
         std::vector<cancel_case>{{"before the first reply", 0, false}, {"after the first reply", 1, true}}) {
        SCOPED_TRACE(c.label);
        script = fake_agent_script();
        results.clear();
        make_agent(doc_access_mode::write);
        busy_events.clear();
        script.reply_function_call("id", L"get_text", L"{}");
        script.reply_message(L"done");
        auto handle = agent->send_message(L"go", completion());
        for (int i = 0; i < c.replies_before_cancel; ++i)
            queue.impl().run_one();
        handle.cancel_and_release();
        if (!c.completes) {
            EXPECT_FALSE(agent->is_busy());
            EXPECT_EQ(busy_events, (std::vector<bool>{true, false}));
        }
        queue.impl().run_pending();
        EXPECT_EQ(results.size(), c.completes ? 1u : 0u);
        EXPECT_EQ(busy_events, (std::vector<bool>{true, false}));
        EXPECT_EQ(log_lines(),
                  c.completes ? (std::vector<std::wstring>{L"user: go", L"agent: done"})
                              : std::vector<std::wstring>{L"user: go"});
    }
}

// A turn cancelled before its reply does not leave the agent busy: the next
// message gets its answer as usual.
TEST_F(text_agent_test, next_message_after_a_cancelled_turn_is_answered)
{
    script.reply_message(L"never seen");
    script.reply_message(L"Hello");
    auto first = agent->send_message(L"first", completion());
    first.cancel();
    first.cancel(); // twice: still one busy change
    EXPECT_FALSE(agent->is_busy());

    run_turn(L"second");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"Hello");
    EXPECT_EQ(busy_events, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(log_lines(), (std::vector<std::wstring>{L"user: first", L"user: second", L"agent: Hello"}));
    EXPECT_FALSE(agent->is_busy());
}

// The agent replaced while a turn is under way: whoever follows the busy state
// learns that the turn is over.
TEST_F(text_agent_test, destroying_the_agent_ends_its_busy_state)
{
    script.reply_function_call("id", L"get_text", L"{}");
    script.reply_message(L"never");
    auto handle = agent->send_message(L"go", completion());
    queue.impl().run_one(); // the first reply: the turn is in its tool step
    ASSERT_TRUE(agent->is_busy());
    agent.reset();
    queue.impl().run_pending();
    EXPECT_EQ(busy_events, (std::vector<bool>{true, false}));
    EXPECT_TRUE(results.empty());
}

// Under the sanitizers: nothing that the agent started reaches it once it is
// gone, whether its caller still holds the turn's handle, dropped it, or the
// turn is already in a later step.
TEST_F(text_agent_test, destroyed_while_a_turn_and_a_text_action_are_pending)
{
    struct pending_case {
        const char* label;
        int steps_before_destruction;
        bool keep_handle;
        bool text_back_end;
    };
    const std::vector<pending_case> cases = {
        {"first request, handle dropped", 0, false, false},
        {"first request, handle kept", 0, true, true},
        {"tool output queued", 1, true, false},
        {"result request pending", 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        script = fake_agent_script();
        actions = support::fake_text_action_script();
        results.clear();
        doc.set_text(L"Hello world");
        make_agent(doc_access_mode::write, c.text_back_end);
        script.reply_function_call("id", L"insert_text", insert_args(0, 0, L"> "));
        script.reply_message(L"never");
        script.reply_message(L"never either");
        actions.reply_text(L"never");

        auto handle = agent->send_message(L"go", completion());
        if (!c.keep_handle)
            handle = {};
        for (int i = 0; i < c.steps_before_destruction; ++i)
            queue.impl().run_one();
        doc.selection.set_selection({0, 0}, {0, 5});
        agent->start_action(L"Shout");
        ASSERT_EQ(doc.popups().size(), c.steps_before_destruction > 0 ? 2u : 1u);

        int failures = 0;
        boost::signals2::scoped_connection on_failure =
            doc.action_failed.connect([&](const std::wstring&) { ++failures; });
        const std::wstring text = doc.get_text();
        const int destroyed = script.destroyed_impls();
        agent.reset();
        queue.impl().run_pending();
        handle.cancel_and_release(); // a handle outliving the agent does nothing

        EXPECT_TRUE(results.empty());
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(doc.get_text(), text);
        // The running text action went with the agent; the change already made
        // keeps its review.
        const std::size_t reviews = c.steps_before_destruction > 0 ? 1u : 0u;
        ASSERT_EQ(doc.popups().size(), reviews);
        if (reviews > 0) {
            EXPECT_NE(modification_at(doc, 0), nullptr);
        }
        EXPECT_EQ(script.destroyed_impls(), destroyed + 1);
    }
}

// A text action sent as a plain message goes into the chat's conversation,
// which takes no new input while a call of a chat turn lacks its output: the
// action fails at once instead of being refused, or answering the call for it
// and cutting the turn short. Once the turn has answered, it goes out.
// A text action while a chat turn's call waits for its output goes apart from
// the conversation: it carries nothing of what the chat owes and does not
// wait for the chat, and both end.
TEST_F(text_agent_test, a_text_action_beside_a_chat_turn_goes_apart_and_both_end)
{
    std::vector<std::wstring> failures;
    boost::signals2::scoped_connection failed =
        doc.action_failed.connect([&](const std::wstring& error) { failures.push_back(error); });
    script.reply_function_call("c1", L"get_text", L"{}");
    script.reply_message(L"HELLO");
    script.reply_message(L"read");
    auto handle = agent->send_message(L"read it", completion());
    ASSERT_TRUE(queue.impl().run_one()); // the call; its output is queued
    ASSERT_TRUE(agent->has_open_call());
    doc.selection.set_selection({0, 0}, {0, 5});
    agent->start_action(L"Shout");
    queue.impl().run_pending();

    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(doc.get_text(), L"HELLO world\nsecond line");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"read");
    ASSERT_EQ(script.requests().size(), 3u);
    EXPECT_TRUE(script.requests()[1].is_message);
    EXPECT_EQ(script.requests()[1].message.rfind(L"Instruction:\nShout", 0), 0u);
    EXPECT_TRUE(script.requests()[1].unanswered_calls.empty());
    EXPECT_EQ(script.requests()[2].call_id, "c1");
    EXPECT_FALSE(agent->has_open_call());
}

// Deleting the chat replaces the document's agent. The agent's changes are no
// undo steps, so a review that went with the old agent would make its change
// permanent: every review stays, whichever turn made it, and the new agent
// answers its buttons.
TEST_F(text_agent_test, reviews_of_every_turn_outlive_the_agent_and_the_next_agent_answers_them)
{
    make_agent(doc_access_mode::write, true);
    script.reply_function_call("c1", L"insert_text", insert_args(1, 0, L"> "));
    script.reply_message(L"quoted");
    run_turn(L"quote the second line");
    script.reply_function_call("c2", L"replace_text", replace_args(0, 6, 0, 11, L"there"));
    script.reply_message(L"replaced");
    run_turn(L"greet differently");
    // The answer of a text action waits for review, another text action still runs.
    doc.selection.set_selection({0, 0}, {0, 5});
    actions.reply_text(L"HELLO");
    agent->start_action(L"Shout");
    queue.impl().run_pending();
    doc.selection.set_selection({1, 2}, {1, 8});
    agent->start_action(L"Again");
    ASSERT_EQ(doc.popups().size(), 4u);
    ASSERT_EQ(doc.get_text(), L"HELLO there\n> second line");

    make_agent(doc_access_mode::write, true);
    queue.impl().run_pending();

    const std::vector<shown_change> reviews = {
        {{{1, 0}, {1, 2}}, L"", L"> "},
        {{{0, 6}, {0, 11}}, L"world", L"there"},
        {{{0, 0}, {0, 5}}, L"Hello", L"HELLO"},
    };
    EXPECT_EQ(changes_of(doc), reviews);
    EXPECT_EQ(doc.popups().size(), 3u) << "the running text action goes with the old agent";
    EXPECT_EQ(doc.get_text(), L"HELLO there\n> second line");

    // Reject on the last turn's change, through the new agent.
    agent->reject_modification(modification_at(doc, 1));
    EXPECT_EQ(doc.get_text(), L"HELLO world\n> second line");
    agent->reject_modification(modification_at(doc, 0));
    EXPECT_EQ(doc.get_text(), L"HELLO world\nsecond line");
    agent->accept_modification(modification_at(doc, 0));
    EXPECT_TRUE(doc.popups().empty());
    // The answer stays one undo step of its own.
    doc.controller.undo();
    EXPECT_EQ(doc.get_text(), L"Hello world\nsecond line");
}

} // namespace
} // namespace quobit::text
