/*
 * Takes calls through the steps of owed_calls and checks what it hands to its store, what it
 * reports as due and which refusals it accepts. The store used here writes into a vector of the
 * test, so a test can read what was saved at any moment, or fill the vector beforehand to play the
 * state an earlier life left behind. An entry is either certain, and goes with the next message,
 * or in doubt, because the service may already have its output.
 */
#include "quobit/ai/owed_calls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using quobit::ai::owed_call;
using quobit::ai::owed_call_store;
using quobit::ai::owed_calls;

// Keeps only a reference, so the vector has to be declared before the owed_calls that owns the
// store. Saving replaces the whole list, so the vector shows the latest state and not a history.
class listed_store : public owed_call_store {
public:
    explicit listed_store(std::vector<owed_call>& saved) : saved_(saved) {}
    std::vector<owed_call> load() const override { return saved_; }
    void save(const std::vector<owed_call>& calls) override { saved_ = calls; }

private:
    std::vector<owed_call>& saved_;
};

// Turns each entry into its id, its output and a mark if it is in doubt. The output is narrowed
// character by character, so it has to be ASCII. The tool's name is left out.
std::vector<std::string> described(const std::vector<owed_call>& calls)
{
    std::vector<std::string> lines;
    for (const auto& owed : calls)
        lines.push_back(owed.call.call_id + " " + std::string(owed.call.output.begin(), owed.call.output.end())
                        + (owed.in_doubt ? " (in doubt)" : ""));
    return lines;
}

// What is saved after each step is what the conversation owes once the agent,
// or the program, ends right there.
TEST(owed_calls, what_is_saved_is_what_is_owed_if_the_agent_ends_there)
{
    struct row {
        const char* label;
        std::function<void(owed_calls&)> steps;
        std::vector<std::string> saved;
    };
    // A call is saved as stopped from the moment it is made, so an end at any point leaves an
    // answer for it. Sending puts it in doubt, delivery removes it, and giving it back makes it
    // certain again.
    const std::vector<row> rows = {
        {"a call whose tool runs",
         [](owed_calls& o) { o.called("a", L"get_text"); },
         {"a error: the turn was stopped"}},
        {"its output on the way",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             o.sending("a");
         },
         {"a error: the turn was stopped (in doubt)"}},
        {"its output taken",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             o.sending("a");
             o.delivered({"a"}, false);
         },
         {}},
        {"its output failed",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             o.sending("a");
             o.give_back({"a"}, L"error: down");
         },
         {"a error: down"}},
        {"due, then out with a message",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             o.give_back({"a"}, L"error: down");
             EXPECT_EQ(o.take_due().size(), 1u);
         },
         {"a error: down (in doubt)"}},
        {"a message refused: back with the outputs they had",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             o.give_back({"a"}, L"error: down");
             o.take_due();
             // An empty text means that the output the call already had is kept: "error: down"
             // stays and only the doubt is lifted.
             o.give_back({"a"}, L"");
         },
         {"a error: down"}},
        {"a message refused for another reason: held back, the service may have it",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             o.give_back({"a"}, L"error: down");
             o.take_due();
             // Unlike give_back, this leaves the output in doubt, so it is not offered again with
             // the next message.
             o.hold_back({"a"});
             EXPECT_TRUE(o.due().empty());
         },
         {"a error: down (in doubt)"}},
        {"a running call is not held back",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             // The id "unknown" must not create an entry, and "a" has no output on the way, so it
             // stays open.
             o.hold_back({"a", "unknown"});
             EXPECT_TRUE(o.has_open_call());
         },
         {"a error: the turn was stopped"}},
        {"the agent closed: its teardown changes nothing",
         [](owed_calls& o) {
             o.called("a", L"get_text");
             o.sending("a");
             o.close();
             // Before close() this would have lifted the doubt, and the next line would have added
             // "b". Neither may reach the store any more.
             o.give_back({"a"}, L"error: the turn was stopped");
             o.called("b", L"get_text");
         },
         {"a error: the turn was stopped (in doubt)"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<owed_call> saved;
        owed_calls owed(std::make_unique<listed_store>(saved));
        r.steps(owed);
        // Compared while `owed` is still alive, so the steps themselves must have saved, not the
        // destructor.
        EXPECT_EQ(described(saved), r.saved);
    }
}

// A later life starts with what was saved: what is certainly owed goes with
// the next message; an output in doubt waits for the service to ask for it,
// and goes once the service takes new input.
TEST(owed_calls, a_later_life_answers_what_is_due_and_asks_nothing_in_doubt)
{
    std::vector<owed_call> saved = {{{"due", L"get_text", L"error: the turn was stopped"}, false},
                                    {{"doubt", L"get_text", L"ok"}, true}};
    owed_calls owed(std::make_unique<listed_store>(saved));
    // Only the certain entry is handed out; "doubt" stays behind, as sending it again might answer
    // the call twice.
    const auto taken = owed.take_due();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].call_id, "due");
    EXPECT_FALSE(owed.refused("due")) << "its output is on the way";

    // Only "due" is named, yet "doubt" leaves the saved list too: the true passed here says that
    // the service took new input.
    owed.delivered({"due"}, true);
    EXPECT_TRUE(saved.empty());
}

// The service says which call lacks an output: one in doubt or never heard of
// is answered as stopped; one that a running turn is answering is left to it.
TEST(owed_calls, a_refused_call_is_answered_unless_a_turn_is_answering_it)
{
    std::vector<owed_call> saved = {{{"doubt", L"get_text", L"ok"}, true}};
    owed_calls owed(std::make_unique<listed_store>(saved));
    owed.called("running", L"get_text");
    EXPECT_TRUE(owed.has_open_call());
    EXPECT_FALSE(owed.refused("running"));
    EXPECT_TRUE(owed.refused("doubt"));
    // An id with no entry gets one, so that the service's demand can be met. Its name stays empty,
    // as nothing but the id is known.
    EXPECT_TRUE(owed.refused("never_heard"));
    const auto due = owed.due();
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].call_id, "doubt");
    // The saved "ok" is replaced: once refused, the call is answered as stopped and not with its
    // old output.
    EXPECT_EQ(due[0].output, L"error: the turn was stopped");
    EXPECT_EQ(due[1].call_id, "never_heard");
    EXPECT_EQ(due[1].name, L"");
}

} // namespace
