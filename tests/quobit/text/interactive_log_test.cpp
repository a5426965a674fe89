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
    return L"?";
}

TEST(interactive_log, signals_around_the_addition)
{
    interactive_log log;
    std::vector<std::wstring> events;
    log.before_message_added.connect([&](const log_message* m) {
        const bool present = !log.messages().empty() && log.messages().back().get() == m;
        events.push_back(L"before " + shown(m) + (present ? L" (present)" : L" (absent)"));
    });
    log.message_added.connect([&](const log_message* m) {
        const bool last = !log.messages().empty() && log.messages().back().get() == m;
        events.push_back(L"added " + shown(m) + (last ? L" (last)" : L" (not last)"));
    });

    log.add_message(std::make_unique<user_message>(L"fix it"));
    log.add_message(std::make_unique<agent_response>(L"done"));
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
    agent_log& base = log;
    for (int i = 0; i < 5; ++i)
        base.add_message(std::make_unique<agent_response>(std::to_wstring(i)));
    EXPECT_EQ(added, 5);
    EXPECT_EQ(shown(log.messages()[4].get()), L"agent: 4");
}

} // namespace
