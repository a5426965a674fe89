// The uploads of a cloud document over the real HTTP cloud client and the Qt
// transport, to a scripted server on 127.0.0.1 that decides when each upload
// is answered.

#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/cloud_document_storage.h"
#include "quobit/documents/filesystem_document_storage.h"
#include "quobit/net/http_client.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/net/qt_http_client_impl.h"
#include "quobit/runtime/qt_string_converter.h"
#include "support/ai_text_parts.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string document_reply = R"({"id": 5, "name": "Notes", "contentType": "text/plain", "sizeBytes": 5,
                                       "updatedAt": 1735689600.5, "associatedChatSessionId": "c-9"})";

// The HTTP cloud client, with every upload it sends counted as it is sent.
class counting_cloud_client : public quobit::net::http_cloud_client {
public:
    using http_cloud_client::http_cloud_client;

    operation_handle save_document(int id, const std::wstring& name, const std::vector<std::byte>& content,
                                   const std::string& content_type, const callback_type<document>& callback) override
    {
        ++uploads_sent;
        return http_cloud_client::save_document(id, name, content, content_type, callback);
    }

    int uploads_sent = 0;
};

class cloud_document_uploads_over_local_server_test : public ::testing::Test {
protected:
    cloud_document_uploads_over_local_server_test()
    {
        server.on("GET", "/api/documents", {200, "[" + document_reply + "]"});
        cloud.set_base_url(converter.utf8_to_wide(server.url()));
        list = std::make_unique<quobit::cloud_document_list>(
            queue, settings, std::make_unique<quobit::cloud_document_storage>(cloud, queue),
            std::make_unique<quobit::filesystem_document_storage>(dir.path().toStdString(), settings, queue,
                                                                  "document_list_settings/local_documents"));
        EXPECT_TRUE(pump_until([&] { return !list->get_items().empty(); }));
        auto parts = support::make_ai_text_parts(L"", agent_script, queue);
        doc = std::make_unique<quobit::cloud_ai_text_document>(*list, list->get_items().at(0).get(), queue,
                                                               std::move(parts.text), std::move(parts.agent),
                                                               std::vector<quobit::net::cloud_client::chat_message>{});
    }

    // Runs the queue's actions and the Qt loop, which carries the replies.
    template <class Condition>
    bool pump_until(Condition condition)
    {
        return support::wait_until([&] {
            queue.impl().run_pending();
            return condition();
        });
    }

    // The uploads that reached the server, as their content.
    std::vector<std::string> uploads_received() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
            if (request.method == "PUT" && request.path == "/api/documents/5")
                for (const auto& part : request.parts)
                    if (part.name == "file")
                        out.push_back(part.content);
        return out;
    }

    quobit::qt_string_converter converter;
    QTemporaryDir dir;
    support::test_http_server server;
    support::manual_event_queue queue;
    quobit::net::http_client client{std::make_unique<quobit::net::qt_http_client_impl>()};
    counting_cloud_client cloud{client, queue};
    quobit::test::in_memory_settings_storage settings;
    support::fake_agent_script agent_script;
    std::unique_ptr<quobit::cloud_document_list> list;
    std::unique_ptr<quobit::cloud_ai_text_document> doc;
};

// Two uploads in flight over parallel connections may be applied in either
// order, keeping the older text: a Save during an automatic upload is sent
// only once that upload is answered, with the text as it is by then.
TEST_F(cloud_document_uploads_over_local_server_test, a_save_during_an_automatic_upload_is_sent_after_its_answer)
{
    support::scripted_response held(200, document_reply);
    held.held = true;
    server.on("PUT", "/api/documents/5", held);
    server.on("PUT", "/api/documents/5", {200, document_reply});

    support::type_text(doc->get_text_document(), L"one");
    queue.impl().advance(quobit::cloud_ai_text_document::autosave_delay);
    ASSERT_TRUE(pump_until([&] { return uploads_received().size() == 1; }));
    EXPECT_EQ(uploads_received().at(0), "one");

    std::vector<quobit::async::async_result<bool>> results;
    support::type_text(doc->get_text_document(), L" two");
    doc->save([&](const quobit::async::async_result<bool>& r) { results.push_back(r); }).release();
    support::type_text(doc->get_text_document(), L" three");
    EXPECT_EQ(cloud.uploads_sent, 1) << "a second upload was sent while the first had no answer";

    server.release_held();
    ASSERT_TRUE(pump_until([&] { return results.size() == 1; }));
    EXPECT_EQ(cloud.uploads_sent, 2);
    EXPECT_EQ(uploads_received(), (std::vector<std::string>{"one", "one two three"}));
    EXPECT_TRUE(results[0].value);
    EXPECT_FALSE(doc->is_modified());
}

} // namespace
