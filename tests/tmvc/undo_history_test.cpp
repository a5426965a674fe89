#include "tmvc/undo_history.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace tmvc {
namespace {

struct recorded_history : undo_history {
    recorded_history()
    {
        connections.emplace_back(can_undo_changed.connect([this] { events.push_back("can_undo"); }));
        connections.emplace_back(can_redo_changed.connect([this] { events.push_back("can_redo"); }));
        connections.emplace_back(saved_state_changed.connect([this] { events.push_back("saved"); }));
    }

    modification<wchar_t>* push()
    {
        auto step = std::make_unique<modification<wchar_t>>();
        modification<wchar_t>* raw = step.get();
        push_modification(std::move(step));
        return raw;
    }

    std::vector<std::string> take_events() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    std::vector<boost::signals2::scoped_connection> connections;
};

using events = std::vector<std::string>;

TEST(undo_history, push_undo_redo_from_the_saved_state_signal_each_change)
{
    recorded_history h;
    EXPECT_EQ(h.level(), 0);
    EXPECT_FALSE(h.can_undo());

    h.push();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "saved"}));
    EXPECT_EQ(h.level(), 1);

    h.step_undone();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "can_redo", "saved"}));
    EXPECT_EQ(h.level(), 0);

    h.step_redone();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "can_redo", "saved"}));
    EXPECT_EQ(h.level(), 1);

    h.push();
    EXPECT_EQ(h.take_events(), events{}) << "nothing became empty or non-empty";
    h.step_undone();
    EXPECT_EQ(h.take_events(), events{"can_redo"});
    h.push();
    EXPECT_EQ(h.take_events(), events{"can_redo"}) << "the redo list was emptied";
    EXPECT_FALSE(h.can_redo());
}

TEST(undo_history, undo_and_redo_of_empty_lists_do_nothing)
{
    recorded_history h;
    h.step_undone();
    h.step_redone();
    EXPECT_TRUE(h.take_events().empty());
    EXPECT_EQ(h.level(), 0);
}

TEST(undo_history, keeps_at_most_the_newest_thousand_steps)
{
    recorded_history h;
    h.push(); // the oldest, dropped below
    const modification<wchar_t>* second = h.push();
    for (int i = 2; i < 1001; ++i)
        h.push();
    EXPECT_EQ(h.undo_list().size(), 1000u);
    EXPECT_EQ(h.undo_list().front().get(), second);
    EXPECT_EQ(h.level(), 1001);

    for (int i = 0; i < 1000; ++i)
        h.step_undone();
    EXPECT_FALSE(h.can_undo());
    EXPECT_EQ(h.level(), 1) << "the saved state went with the dropped step";
    EXPECT_EQ(h.redo_list().size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        h.step_redone();
    EXPECT_EQ(h.undo_list().size(), 1000u);
    EXPECT_EQ(h.level(), 1001);
}

// One letter per operation: p push, u undo, r redo, s mark saved, m mark
// modified, d discard steps.
struct level_case {
    const char* ops;
    int expected_level;
};

TEST(undo_history, level_tracks_the_distance_from_the_saved_state)
{
    const std::vector<level_case> cases = {
        {"pp", 2},           {"ppuu", 0},         {"ppsu", -1}, // undo past the save point: modified
        {"ppsur", 0}, // redo back to it: saved
        {"ppsuu", -2},       {"psup", INT_MAX}, // new step after undoing past the save point: unreachable
        {"psupuu", INT_MAX}, {"psupur", INT_MAX}, {"psupus", 0}, // saving again makes it reachable
        {"pd", INT_MAX}, // dropped steps: the saved state is gone
        {"psd", 0}, // dropped steps at the save point: still saved
        {"m", INT_MAX},      {"msp", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ops);
        recorded_history h;
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
            case 'p':
                h.push();
                break;
            case 'u':
                h.step_undone();
                break;
            case 'r':
                h.step_redone();
                break;
            case 's':
                h.mark_saved();
                break;
            case 'm':
                h.mark_modified();
                break;
            case 'd':
                h.discard_steps();
                break;
            }
        }
        EXPECT_EQ(h.level(), c.expected_level);
    }
}

TEST(undo_history, discard_steps_empties_both_lists_and_says_so)
{
    recorded_history h;
    h.push();
    h.push();
    h.step_undone();
    h.take_events();
    h.discard_steps();
    EXPECT_EQ(h.take_events(), (events{"can_undo", "can_redo"}));
    EXPECT_FALSE(h.can_undo());
    EXPECT_FALSE(h.can_redo());
    EXPECT_EQ(h.level(), INT_MAX);

    h.discard_steps();
    EXPECT_TRUE(h.take_events().empty());
}

TEST(undo_history, mark_modified_signals_only_when_leaving_the_saved_state)
{
    recorded_history h;
    h.mark_modified();
    EXPECT_EQ(h.take_events(), events{"saved"});
    h.mark_modified();
    EXPECT_TRUE(h.take_events().empty());
    h.mark_saved();
    EXPECT_TRUE(h.take_events().empty()) << "marking saved is silent";
}

TEST(undo_history, tracked_edits_nest)
{
    undo_history h;
    EXPECT_FALSE(h.tracking());
    {
        undo_history::tracked_edit outer(h);
        {
            undo_history::tracked_edit inner(h);
            EXPECT_TRUE(h.tracking());
        }
        EXPECT_TRUE(h.tracking());
    }
    EXPECT_FALSE(h.tracking());
}

} // namespace
} // namespace tmvc
