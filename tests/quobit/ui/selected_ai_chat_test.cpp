/*
 * Checks which agent the selected AI chat offers, and which signals it sends, while documents are
 * opened, switched, reset, retried and closed. Loading and chat creation wait in a queue until a
 * test runs it, so the states in between can be observed. The fixture turns the two signals into a
 * list of words, and take() hands over what has gathered since the last call. In the tests,
 * letting go of an agent gives "before", and a later "changed" entry tells whether an agent is
 * there at that moment.
 */
#include "chat_fixture.h"

#include "quobit/session/loadable_ai_document.h"

#include <string>
#include <vector>

namespace {

// Records the selected AI chat's signals, each with the agent it names then.
class selected_ai_chat_test : public chat_test::chat_fixture {
protected:
    selected_ai_chat_test()
    {
        // The chat belongs to the base fixture, which is already built when this body runs, so it
        // can be connected to here.
        before = chat->before_agent_changed.connect([this] { events.push_back("before"); });
        after = chat->agent_changed.connect(
            [this] { events.push_back(chat->get_agent() ? "changed agent" : "changed none"); });
    }

    // Returns the signals so far and empties the list, so each expectation covers just the steps
    // since the previous call. A call without a check discards the signals of the preparation.
    std::vector<std::string> take()
    {
        auto out = events;
        events.clear();
        return out;
    }

    std::vector<std::string> events;
    // The connections stand after the list they write to, so they are cut before it is destroyed.
    boost::signals2::scoped_connection before;
    boost::signals2::scoped_connection after;
};

using strings = std::vector<std::string>;

TEST_F(selected_ai_chat_test, no_document_no_agent)
{
    EXPECT_EQ(chat->get_agent(), nullptr);
    // Without a document the reset still announces that it lets go, but no agent follows.
    chat->reset_chat();
    EXPECT_EQ(take(), (strings{"before"}));
}

TEST_F(selected_ai_chat_test, a_loading_document_gives_its_agent_once_loaded)
{
    quobit::document* doc = open(0);
    EXPECT_EQ(take(), (strings{"before"}));
    EXPECT_EQ(chat->get_agent(), nullptr);

    // The text first, then its chat.
    queue.impl().run_pending();
    EXPECT_EQ(take(), (strings{"changed none", "changed agent"}));
    EXPECT_EQ(chat->get_agent(), agent_of(doc));
}

TEST_F(selected_ai_chat_test, switching_between_loaded_documents)
{
    quobit::document* first = open_loaded(0);
    // Opening a document also selects it, so the second one is selected when the switching below
    // begins.
    quobit::document* second = open_loaded(1);
    take();

    manager->set_selected_document(first);
    EXPECT_EQ(take(), (strings{"before", "changed agent"}));
    EXPECT_EQ(chat->get_agent(), agent_of(first));
    manager->set_selected_document(second);
    EXPECT_EQ(take(), (strings{"before", "changed agent"}));
    EXPECT_EQ(chat->get_agent(), agent_of(second));
}

TEST_F(selected_ai_chat_test, a_document_left_while_loading_emits_nothing_when_it_loads)
{
    quobit::document* loaded = open_loaded(0);
    // This document is selected while it loads and left before the queue runs, so its load
    // finishes in the background.
    open(1);
    manager->set_selected_document(loaded);
    take();

    queue.impl().run_pending();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(chat->get_agent(), agent_of(loaded));
}

TEST_F(selected_ai_chat_test, a_failed_load_never_gives_an_agent)
{
    // Has to be set before the document is opened, so that its load meets the failure.
    cloud.fail_loads = true;
    open(0);
    queue.impl().run_pending();
    EXPECT_EQ(chat->get_agent(), nullptr);
}

TEST_F(selected_ai_chat_test, reset_chat_lets_go_and_attaches_the_new_agent)
{
    quobit::document* doc = open_loaded(0);
    quobit::text::text_agent* old_agent = agent_of(doc);
    take();

    chat->reset_chat();
    EXPECT_EQ(take(), (strings{"before"}));
    queue.impl().run_pending();
    EXPECT_EQ(take(), (strings{"changed agent"}));
    EXPECT_NE(chat->get_agent(), nullptr);
    EXPECT_EQ(chat->get_agent(), agent_of(doc));
    // A fresh chat has no messages, while the document's own chat in this fixture has two, so an
    // empty log shows that the chat was really replaced.
    EXPECT_TRUE(agent_of(doc)->get_log().messages().empty());
    (void)old_agent;
}

TEST_F(selected_ai_chat_test, a_document_whose_reset_is_under_way_gives_no_agent_until_the_new_chat)
{
    quobit::document* first = open_loaded(0);
    quobit::document* second = open_loaded(1);
    manager->set_selected_document(first);
    quobit::text::text_agent* old_agent = agent_of(first);
    take();

    chat->reset_chat();
    EXPECT_EQ(take(), (strings{"before"}));
    // Away and back while the new chat is being made: the old agent, which is
    // about to go, takes no message.
    manager->set_selected_document(second);
    EXPECT_EQ(take(), (strings{"before", "changed agent"}));
    manager->set_selected_document(first);
    EXPECT_EQ(take(), (strings{"before", "changed none"}));
    EXPECT_EQ(chat->get_agent(), nullptr);
    EXPECT_EQ(chat->get_chat_error(), L"");
    // The document still holds its old agent during the reset. The chat has to hide it by knowing
    // about the reset, not by finding the document without an agent.
    EXPECT_EQ(agent_of(first), old_agent);

    queue.impl().run_pending();
    EXPECT_EQ(take(), (strings{"changed agent"}));
    EXPECT_EQ(chat->get_agent(), agent_of(first));
    EXPECT_TRUE(agent_of(first)->get_log().messages().empty());
}

TEST_F(selected_ai_chat_test, a_chat_that_could_not_be_made_gives_its_error_until_a_try_succeeds)
{
    cloud.fail_chats = true;
    quobit::document* doc = open_loaded(0);
    // The first "changed none" comes when the text is loaded, the second when making the chat has
    // failed and there is an error to show.
    EXPECT_EQ(take(), (strings{"before", "changed none", "changed none"}));
    EXPECT_EQ(chat->get_agent(), nullptr);
    EXPECT_EQ(chat->get_chat_error(), L"Can't load AI assistant session: Service unavailable");

    // Still unavailable: while the attempt runs there is no error to show.
    chat->retry_chat();
    // This signal comes at once, before the queue runs, and tells that the error text is gone; the
    // one after the queue has run tells that it is back.
    EXPECT_EQ(take(), (strings{"changed none"}));
    EXPECT_EQ(chat->get_chat_error(), L"");
    queue.impl().run_pending();
    EXPECT_EQ(take(), (strings{"changed none"}));
    EXPECT_EQ(chat->get_chat_error(), L"Can't load AI assistant session: Service unavailable");

    cloud.fail_chats = false;
    chat->retry_chat();
    queue.impl().run_pending();
    // Both steps of the retry are taken together here: the error disappears, then the agent
    // arrives.
    EXPECT_EQ(take(), (strings{"changed none", "changed agent"}));
    EXPECT_EQ(chat->get_agent(), agent_of(doc));
    EXPECT_EQ(chat->get_chat_error(), L"");
    EXPECT_EQ(agent_of(doc)->get_log().messages().size(), 2u) << "the document's own chat, read again";

    // Nothing to try once the chat is there.
    chat->retry_chat();
    EXPECT_TRUE(take().empty());
}

TEST_F(selected_ai_chat_test, closing_the_selected_document)
{
    quobit::document* first = open_loaded(0);
    quobit::document* second = open_loaded(1);
    take();
    // The second document was opened last and is the selected one, so closing it makes the first
    // the selected document again.
    manager->close_document(second, true);
    EXPECT_EQ(chat->get_agent(), agent_of(first));
    // Just the last signal is compared, as it describes the state that remains after closing.
    EXPECT_EQ(take().back(), "changed agent");
    manager->close_document(first, true);
    EXPECT_EQ(chat->get_agent(), nullptr);
    EXPECT_EQ(take().back(), "changed none");
}

} // namespace
