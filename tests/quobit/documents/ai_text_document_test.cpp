/*
 * Checks how a file_ai_text_document turns a chat history into log messages of its agent, how its
 * modified state follows the text, and what replacing the agent changes. The fixture builds each
 * document from a text and an agent that share a fake script and a manual queue, and it records
 * what modified_changed emits. The tests then compare the agent's log, the stored history and the
 * recorded events.
 */
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/text/user_message.h"
#include "support/ai_text_parts.h"
#include "support/manual_event_queue.h"
#include "support/text_agent_views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quobit::file_ai_text_document;
using quobit::net::cloud_client;

class ai_text_document_test : public ::testing::Test {
protected:
    // The empty first argument goes with a document named "Untitled". The single scoped connection
    // follows the latest document: a second call in one test would disconnect the first document's
    // events.
    std::unique_ptr<file_ai_text_document> make_document(std::vector<cloud_client::chat_message> history)
    {
        auto parts = support::make_ai_text_parts(L"text", script, queue);
        auto doc = std::make_unique<file_ai_text_document>("", L"Untitled", queue, std::move(parts.text),
                                                           std::move(parts.agent), std::move(history));
        modified_connection = doc->modified_changed.connect([this](bool m) { modified_events.push_back(m); });
        return doc;
    }

    // The documents are locals of the tests, so they are destroyed before the queue and the script
    // they were built with.
    support::manual_event_queue queue;
    support::fake_agent_script script;
    boost::signals2::scoped_connection modified_connection;
    std::vector<bool> modified_events;
};

// Of these spellings only "user" and "USER" give a user message; "User", an empty role and the
// other roles give agent responses. An empty text still gets its log line, so 7 entries give 7
// lines.
TEST_F(ai_text_document_test, history_roles_decide_user_messages_and_agent_responses)
{
    const auto doc = make_document({{L"user", L"one"},
                                    {L"assistant", L"two"},
                                    {L"USER", L"three"},
                                    {L"tool", L"four"},
                                    {L"User", L"five"},
                                    {L"", L"six"},
                                    {L"system", L""}});
    EXPECT_EQ(support::log_lines(doc->get_text_agent().get_log()),
              (std::vector<std::wstring>{L"user: one", L"agent: two", L"user: three", L"agent: four", L"agent: five",
                                         L"agent: six", L"agent: "}));
    EXPECT_EQ(doc->get_chat_history().size(), 7u);
    EXPECT_EQ(doc->get_agent(), &doc->get_text_agent());
}

TEST_F(ai_text_document_test, empty_history_adds_nothing)
{
    const auto doc = make_document({});
    EXPECT_TRUE(doc->get_text_agent().get_log().messages().empty());
    EXPECT_TRUE(doc->get_chat_history().empty());
}

// The flag compares the text with its unmodified state instead of latching on the first edit:
// typing gives true, undo gives false, and typing again gives true.
TEST_F(ai_text_document_test, modified_state_follows_the_text_through_edits_and_undo)
{
    const auto doc = make_document({});
    EXPECT_FALSE(doc->is_modified());

    support::type_text(doc->get_text_document(), L"x");
    EXPECT_TRUE(doc->is_modified());
    doc->get_text_document().controller.undo();
    EXPECT_FALSE(doc->is_modified());
    support::type_text(doc->get_text_document(), L"y");
    EXPECT_EQ(modified_events, (std::vector<bool>{true, false, true}));
}

TEST_F(ai_text_document_test, set_agent_appends_the_new_history_to_the_new_agent)
{
    const auto doc = make_document({{L"user", L"old"}});
    // The new agent works on the document's own text.
    auto agent =
        std::make_unique<quobit::text::text_agent>(std::make_unique<support::fake_agent_impl>(script, queue), queue,
                                                   doc->get_text_document(), quobit::text::doc_access_mode::read);
    // Present before set_agent() so that the log check can tell appending the new history from
    // replacing the log.
    agent->get_log().add_message(std::make_unique<quobit::text::user_message>(L"already there"));
    // Taken before the move, which leaves agent empty; the document owns the object afterwards.
    auto* installed = agent.get();

    doc->set_agent(std::move(agent), {{L"USER", L"new"}, {L"assistant", L"reply"}});

    EXPECT_EQ(doc->get_agent(), installed);
    EXPECT_EQ(support::log_lines(installed->get_log()),
              (std::vector<std::wstring>{L"user: already there", L"user: new", L"agent: reply"}));
    // The log is extended but the stored history is replaced: "old" is gone and the two new
    // entries remain.
    ASSERT_EQ(doc->get_chat_history().size(), 2u);
    EXPECT_EQ(doc->get_chat_history()[0].text, L"new");

    // The text and its modified forwarding are those of before.
    support::type_text(doc->get_text_document(), L"z");
    // A single true shows both that set_agent() emitted no change of its own and that the
    // connection made before it still works.
    EXPECT_EQ(modified_events, (std::vector<bool>{true}));
}

} // namespace
