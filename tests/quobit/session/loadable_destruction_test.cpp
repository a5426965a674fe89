// Loadable documents destroyed at every step of their loading and chat reset
// chains, over the fake cloud on the manual queue: no completion may reach the
// destroyed document (the sanitizers catch any that does) and nothing is
// announced afterwards.

#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_storage.h"
#include "quobit/documents/filesystem_document_storage.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/session/loadable_cloud_ai_text_document.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "support/chat_counting_fake_cloud.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/result_recorder.h"

#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using events_type = std::vector<std::string>;

// Holds what the documents under test share: the fake cloud, the list, the settings and one file
// on disk. The documents themselves belong to the tests, which destroy them between queued steps
// while all of this lives on.
class loadable_destruction_test : public ::testing::Test {
protected:
    loadable_destruction_test()
    {
        list = std::make_unique<quobit::cloud_document_list>(
            queue, settings, std::make_unique<quobit::cloud_document_storage>(cloud, queue),
            std::make_unique<quobit::filesystem_document_storage>(dir.path().toStdString(), settings, queue,
                                                                  "document_list_settings/local_documents"));
        // Fills the list, from which one of the openers takes its first item.
        queue.impl().run_pending();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a document reads it.
        std::ofstream(file, std::ios::binary) << "text";
    }

    // Takes the common base, so cloud and file documents are watched alike. The failure text is
    // dropped: "failed" alone already breaks the expected sequences.
    void listen(quobit::loadable_ai_document& doc)
    {
        connections.emplace_back(doc.loaded.connect([this](quobit::document*) { events.push_back("loaded"); }));
        connections.emplace_back(doc.load_failed.connect([this](const std::wstring&) { events.push_back("failed"); }));
        connections.emplace_back(doc.chat_changed.connect([this] { events.push_back("chat changed"); }));
    }

    // Makes another item at each call, because one used in an earlier round may already have been
    // given a chat. The queue is drained before returning, so the steps counted later belong to
    // the document and not to this creation.
    quobit::cloud_document_list_item* new_item()
    {
        support::result_recorder<quobit::cloud_document_list_item*> created;
        list->create(L"Fresh", {}, created.callback()).release();
        queue.impl().run_pending();
        return created.count() == 1 && created.last().value ? *created.last().value : nullptr;
    }

    // The ways a document is opened, each taking another road to its chat.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<quobit::loadable_ai_document>()>>> openers()
    {
        // Each entry restores its own starting state when called, since the tests call it once per
        // round and earlier rounds leave chat ids behind.
        return {
            {"cloud item without chat",
             [this] {
                 return std::make_unique<quobit::loadable_cloud_ai_text_document>(cloud, queue, *list, new_item(),
                                                                                  std::nullopt);
             }},
            {"cloud item with chat",
             [this] {
                 return std::make_unique<quobit::loadable_cloud_ai_text_document>(
                     cloud, queue, *list, list->get_items().at(0).get(), std::nullopt);
             }},
            {"file without chat",
             [this] {
                 // An earlier round may have stored a chat id for this file; without the removal
                 // the document would take the other road.
                 settings.remove(quobit::loadable_file_ai_text_document::file_chat_id_key(file));
                 return std::make_unique<quobit::loadable_file_ai_text_document>(file, L"", cloud, queue, settings,
                                                                                 std::nullopt);
             }},
            {"file with chat",
             [this] {
                 // Set again each time, as a reset in an earlier round may have replaced it.
                 settings.set_value(quobit::loadable_file_ai_text_document::file_chat_id_key(file), "fake-chat-1");
                 return std::make_unique<quobit::loadable_file_ai_text_document>(file, L"", cloud, queue, settings,
                                                                                 std::nullopt);
             }},
            {"new document",
             [this] {
                 // With an empty path there is no file to read, and the name is given directly.
                 return std::make_unique<quobit::loadable_file_ai_text_document>(std::filesystem::path(), L"Untitled-1",
                                                                                 cloud, queue, settings, std::nullopt);
             }},
        };
    }

    quobit::qt_string_converter converter;
    QTemporaryDir dir;
    // Built from `dir`, so it has to be declared after it.
    std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "a.txt";
    support::manual_event_queue queue;
    support::chat_counting_fake_cloud cloud{queue};
    quobit::test::in_memory_settings_storage settings;
    std::unique_ptr<quobit::cloud_document_list> list;
    events_type events;
    std::vector<boost::signals2::scoped_connection> connections;
};

// Runs `steps` queued actions one at a time; false when the queue ran dry first.
bool run_steps(support::manual_event_queue& queue, std::size_t steps)
{
    for (std::size_t i = 0; i < steps; ++i) {
        // Stops early on an empty queue. Zero steps run nothing, which covers destruction right
        // after opening.
        if (!queue.impl().run_one())
            return false;
    }
    return true;
}

// Searches for the length of the chain by trying 0, 1, 2 and so on steps, with a new document each
// time. While the chain is incomplete, the document is destroyed at that point and the rest of the
// queue is run; once both signals have come, the search ends. A chain of one content step and one
// chat step, for example, is cut at 0 and 1 and completes at 2.
TEST_F(loadable_destruction_test, destroyed_at_every_step_of_loading)
{
    for (auto& [what, open] : openers()) {
        std::size_t steps = 0;
        for (;; ++steps) {
            // Turns a chain that doesn't complete into a failure instead of an endless loop.
            ASSERT_LT(steps, 20u) << what;
            events.clear();
            auto doc = open();
            listen(*doc);
            run_steps(queue, steps);
            // The text comes first, the chat after it.
            const events_type seen = events;
            if (seen == events_type{"loaded", "chat changed"})
                break;
            ASSERT_TRUE(seen.empty() || seen == events_type{"loaded"}) << what << " after " << steps;
            doc.reset();
            queue.impl().run_pending();
            // What was announced before the destruction must be all there is after the leftover
            // actions have run.
            EXPECT_EQ(events, seen) << what << " after " << steps;
            EXPECT_EQ(queue.impl().pending_count(), 0u);
        }
        // Every road has a step for its content and at least one for its chat.
        EXPECT_GE(steps, 2u) << what;
    }
}

// The same search, started from a loaded document: loading is run to its end first, and only the
// reset's own steps are counted.
TEST_F(loadable_destruction_test, destroyed_at_every_step_of_a_chat_reset)
{
    for (auto& [what, open] : openers()) {
        std::size_t steps = 0;
        for (;; ++steps) {
            ASSERT_LT(steps, 20u) << what;
            auto doc = open();
            queue.impl().run_pending();
            ASSERT_NE(doc->get_loaded_document(), nullptr) << what;
            events.clear();
            // Connected after loading, so the signals of the opening don't count as the reset's.
            listen(*doc);
            doc->reset_chat();
            run_steps(queue, steps);
            // The first signal ends the search; it must be the chat's alone, as a reset neither
            // loads nor fails the document again.
            if (!events.empty())
                break;
            doc.reset();
            queue.impl().run_pending();
            EXPECT_TRUE(events.empty()) << what << " after " << steps;
        }
        EXPECT_EQ(events, (events_type{"chat changed"})) << what;
        // The signal must not come before the second step, so at least two cut points, 0 and 1,
        // were tried.
        EXPECT_GE(steps, 2u) << what;
    }
}

} // namespace
