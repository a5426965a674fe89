/*
 * Checks a message log that takes its messages as unique_ptr and tells listeners about changes
 * through signals. Each test connects lambdas to the log, adds or removes messages, and compares
 * what the lambdas recorded with what the log holds. The lambdas look into the log while the
 * signal runs, so the tests pin down the order of signal and change: one signal comes before an
 * addition, one after it, and one after a removal.
 */
#include "quobit/text/interactive_log.h"

#include "quobit/text/agent_response.h"
#include "quobit/text/user_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quobit::text;

// The text of a message as a view would show it, or "?" for another kind.
std::wstring shown(const log_message* m)
{
    if (const auto* u = dynamic_cast<const user_message*>(m))
        return L"user: " + u->text;
    if (const auto* a = dynamic_cast<const agent_response*>(m))
        return L"agent: " + a->text;
    // A null pointer ends here too, because dynamic_cast of null gives null.
    return L"?";
}

TEST(interactive_log, signals_around_the_addition)
{
    interactive_log log;
    std::vector<std::wstring> events;
    log.before_message_added.connect([&](const log_message* m) {
        // The empty check comes first because back() on an empty vector is undefined, and the
        // first message added meets an empty list here.
        const bool present = !log.messages().empty() && log.messages().back().get() == m;
        events.push_back(L"before " + shown(m) + (present ? L" (present)" : L" (absent)"));
    });
    log.message_added.connect([&](const log_message* m) {
        const bool last = !log.messages().empty() && log.messages().back().get() == m;
        events.push_back(L"added " + shown(m) + (last ? L" (last)" : L" (not last)"));
    });

    log.add_message(std::make_unique<user_message>(L"fix it"));
    log.add_message(std::make_unique<agent_response>(L"done"));
    // An empty text is still a message with both its signals; it is shown as "user: ", hence the
    // two spaces before "(absent)" below.
    log.add_message(std::make_unique<user_message>(L""));

    EXPECT_EQ(events,
              (std::vector<std::wstring>{L"before user: fix it (absent)", L"added user: fix it (last)",
                                         L"before agent: done (absent)", L"added agent: done (last)",
                                         L"before user:  (absent)", L"added user:  (last)"}));
    ASSERT_EQ(log.messages().size(), 3u);
    EXPECT_EQ(shown(log.messages()[0].get()), L"user: fix it");
    EXPECT_EQ(shown(log.messages()[1].get()), L"agent: done");
}

TEST(interactive_log, works_through_the_interface)
{
    interactive_log log;
    int added = 0;
    log.message_added.connect([&](const log_message*) { ++added; });
    // The signal belongs to the derived log, while the additions go through the base reference.
    agent_log& base = log;
    for (int i = 0; i < 5; ++i)
        base.add_message(std::make_unique<agent_response>(std::to_wstring(i)));
    EXPECT_EQ(added, 5);
    EXPECT_EQ(shown(log.messages()[4].get()), L"agent: 4");
}

TEST(interactive_log, removing_a_message_announces_it_once_it_is_out)
{
    interactive_log log;
    log.add_message(std::make_unique<user_message>(L"first"));
    log.add_message(std::make_unique<agent_response>(L"answer"));
    log.add_message(std::make_unique<user_message>(L"failed"));
    // This pointer names the message to remove. The listener below still reads the message's text
    // through it, so the message must outlive the signal although it has already left the list.
    const log_message* failed = log.messages().back().get();
    std::vector<std::wstring> events;
    log.message_removed.connect([&](const log_message* m) {
        std::wstring left;
        for (const auto& kept : log.messages())
            left += L" [" + shown(kept.get()) + L"]";
        events.push_back(L"removed " + shown(m) + L", left:" + left);
    });

    EXPECT_TRUE(log.remove_message(failed));
    EXPECT_EQ(events, (std::vector<std::wstring>{L"removed user: failed, left: [user: first] [agent: answer]"}));

    // A message that the log no longer holds, or never held, changes nothing.
    const user_message elsewhere(L"elsewhere");
    EXPECT_FALSE(log.remove_message(&elsewhere));
    EXPECT_FALSE(log.remove_message(nullptr));
    EXPECT_EQ(events.size(), 1u);
    ASSERT_EQ(log.messages().size(), 2u);

    // One in the middle keeps the order of the others.
    log.add_message(std::make_unique<user_message>(L"again"));
    // The list is now first, answer, again; taking out index 1 moves "again" from index 2 to 1.
    EXPECT_TRUE(log.remove_message(log.messages()[1].get()));
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(shown(log.messages()[0].get()), L"user: first");
    EXPECT_EQ(shown(log.messages()[1].get()), L"user: again");
}

} // namespace
