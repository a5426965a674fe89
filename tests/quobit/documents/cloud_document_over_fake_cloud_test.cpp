#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_storage.h"
#include "quobit/documents/filesystem_document_storage.h"
#include "quobit/net/fake_cloud_client.h"
#include "quobit/runtime/string_converter.h"
#include "support/ai_text_parts.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using events_type = std::vector<std::string>;

// The fake cloud, with each upload noted among the test's events.
class recording_fake_cloud : public quobit::net::fake_cloud_client {
public:
    recording_fake_cloud(quobit::async::event_queue& queue, events_type& events)
        : fake_cloud_client(queue), events_(events)
    {}

    operation_handle save_document(int id, const std::wstring& name, const std::vector<std::byte>& content,
                                   const std::string& content_type, const callback_type<document>& callback) override
    {
        events_.push_back("upload " + std::string(reinterpret_cast<const char*>(content.data()), content.size()));
        return fake_cloud_client::save_document(id, name, content, content_type, callback);
    }

private:
    events_type& events_;
};

// A document of the fake cloud's list, open as a cloud AI text document, all
// over the manual event queue and its clock.
class cloud_document_over_fake_cloud_test : public ::testing::Test {
protected:
    cloud_document_over_fake_cloud_test()
    {
        list = std::make_unique<quobit::cloud_document_list>(
            queue, settings, std::make_unique<quobit::cloud_document_storage>(cloud, queue),
            std::make_unique<quobit::filesystem_document_storage>(dir.path().toStdString(), settings, queue,
                                                                  "document_list_settings/local_documents"));
        queue.impl().run_pending();
        EXPECT_FALSE(list->get_items().empty());
        auto parts = support::make_ai_text_parts(L"", agent_script, queue);
        doc = std::make_unique<quobit::cloud_ai_text_document>(*list, list->get_items().at(0).get(), queue,
                                                               std::move(parts.text), std::move(parts.agent),
                                                               std::vector<quobit::net::cloud_client::chat_message>{});
        connections.emplace_back(doc->autosave_started.connect([this] { events.push_back("started"); }));
        connections.emplace_back(doc->autosave_finished.connect(
            [this](const std::wstring& error) { events.push_back("finished " + quobit::wide_to_utf8(error)); }));
    }

    quobit::text::text_document& text() { return doc->get_text_document(); }

    QTemporaryDir dir;
    support::manual_event_queue queue;
    events_type events;
    recording_fake_cloud cloud{queue, events};
    quobit::test::in_memory_settings_storage settings;
    support::fake_agent_script agent_script;
    std::unique_ptr<quobit::cloud_document_list> list;
    std::unique_ptr<quobit::cloud_ai_text_document> doc;
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST_F(cloud_document_over_fake_cloud_test, a_minute_of_typing_is_one_upload_ten_seconds_after_the_last_character)
{
    for (int second = 0; second < 60; ++second) {
        support::type_text(text(), L"x");
        queue.impl().advance(1000ms);
    }
    EXPECT_TRUE(events.empty());
    queue.impl().advance(8999ms);
    EXPECT_TRUE(events.empty());
    queue.impl().advance(1ms);
    queue.impl().run_pending();
    EXPECT_EQ(events, (events_type{"started", "upload " + std::string(60, 'x'), "finished "}));
    EXPECT_FALSE(doc->is_modified());
}

TEST_F(cloud_document_over_fake_cloud_test, undo_back_to_the_saved_text_still_uploads)
{
    support::type_text(text(), L"ab");
    text().controller.undo();
    text().controller.undo();
    EXPECT_FALSE(doc->is_modified());
    queue.impl().advance(10000ms);
    queue.impl().run_pending();
    EXPECT_EQ(events, (events_type{"started", "upload ", "finished "}));
}

TEST_F(cloud_document_over_fake_cloud_test, destroyed_while_waiting_uploads_nothing)
{
    support::type_text(text(), L"a");
    doc.reset();
    queue.impl().advance(60000ms);
    EXPECT_TRUE(events.empty());
}

TEST_F(cloud_document_over_fake_cloud_test, save_during_a_wait_gives_two_uploads)
{
    support::type_text(text(), L"a");
    queue.impl().advance(3000ms);
    doc->save({}).release();
    queue.impl().advance(7000ms);
    queue.impl().run_pending();
    EXPECT_EQ(events, (events_type{"upload a", "started", "upload a", "finished "}));
}

TEST_F(cloud_document_over_fake_cloud_test, character_outside_the_bmp_goes_up_as_four_bytes)
{
    support::type_text(text(), L"\xd83d\xde00");
    queue.impl().advance(10000ms);
    queue.impl().run_pending();
    EXPECT_EQ(events, (events_type{"started", "upload \xf0\x9f\x98\x80", "finished "}));

    std::vector<std::byte> stored;
    list->load(doc->get_item(), [&](const auto& r) { stored = r.value.value_or(std::vector<std::byte>{}); }).release();
    queue.impl().run_pending();
    EXPECT_EQ(stored.size(), 4u);
}

TEST_F(cloud_document_over_fake_cloud_test, document_and_list_destroyed_with_uploads_pending)
{
    std::vector<quobit::async::async_result<bool>> results;
    support::type_text(text(), L"a");
    queue.impl().advance(10000ms); // the autosave's upload is on its way back
    doc->save([&](const auto& r) { results.push_back(r); }).release();
    list->save(list->get_items().at(1).get(), {}, [&](const auto& r) { results.push_back(r); }).release();
    doc.reset();
    list.reset();
    events.clear();

    queue.impl().run_pending();
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].value);
    EXPECT_TRUE(results[1].value);
}

TEST_F(cloud_document_over_fake_cloud_test, item_deleted_during_an_upload)
{
    std::vector<quobit::async::async_result<bool>> results;
    support::type_text(text(), L"a");
    doc->save([&](const auto& r) { results.push_back(r); }).release();
    list->delete_document(doc->get_item(), [&](const auto& r) { results.push_back(r); }).release();
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(doc->get_item(), nullptr);

    doc->save([&](const auto& r) { results.push_back(r); }).release();
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2].error, L"Document was removed");
}

} // namespace
