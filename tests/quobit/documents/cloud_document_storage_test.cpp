#include "quobit/documents/cloud_document_storage.h"

#include "quobit/net/fake_cloud_client.h"
#include "quobit/runtime/qt_string_converter.h"

#include "support/manual_event_queue.h"
#include "support/result_recorder.h"

#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quobit {
namespace {

using net::cloud_client;
using support::result_recorder;
using content_type = document_storage::content_type;

content_type bytes(const std::string& text)
{
    content_type result(text.size());
    std::transform(text.begin(), text.end(), result.begin(), [](char c) { return static_cast<std::byte>(c); });
    return result;
}

class cloud_document_storage_test : public ::testing::Test {
protected:
    // The service's own records, read past the storage.
    std::vector<cloud_client::document> service_documents()
    {
        result_recorder<std::vector<cloud_client::document>> documents;
        client.get_documents(documents.callback());
        queue.impl().run_pending();
        return documents.last().value.value_or(std::vector<cloud_client::document>{});
    }

    std::optional<cloud_client::document> service_document(int id)
    {
        for (const auto& document : service_documents())
            if (document.id == id)
                return document;
        return std::nullopt;
    }

    std::vector<document_storage_item> listed()
    {
        result_recorder<std::vector<document_storage_item>> list;
        storage.get_list(list.callback());
        queue.impl().run_pending();
        return list.last().value.value_or(std::vector<document_storage_item>{});
    }

    document_storage_item created(const std::wstring& name, const std::string& content)
    {
        result_recorder<document_storage_item> result;
        storage.create(name, bytes(content), result.callback());
        queue.impl().run_pending();
        return result.last().value.value_or(document_storage_item{});
    }

    qt_string_converter converter;
    support::manual_event_queue queue;
    net::fake_cloud_client client{queue};
    cloud_document_storage storage{client, queue};
};

TEST_F(cloud_document_storage_test, listed_items_carry_the_decimal_id_no_time_and_the_chat_id_in_utf8)
{
    const std::vector<document_storage_item> expected{
        {L"1", L"Welcome Document", 0, "fake-chat-1"},
        {L"2", L"Sample Notes", 0, "fake-chat-2"},
        {L"3", L"Project Ideas", 0, "fake-chat-3"},
    };
    EXPECT_EQ(listed(), expected);
}

TEST_F(cloud_document_storage_test, the_mapping_of_one_service_record)
{
    cloud_client::document document;
    document.id = -7;
    document.name = L"Name";
    document.content_type = "text/markdown";
    document.size_bytes = 99;
    document.update_time = std::chrono::system_clock::now();
    EXPECT_EQ(cloud_document_storage::to_document_storage_item(document),
              (document_storage_item{L"-7", L"Name", 0, ""}));

    document.id = INT_MIN;
    document.chat_session_id = utf::from_utf16(u"chat-\u00e9\U0001F600");
    EXPECT_EQ(cloud_document_storage::to_document_storage_item(document),
              (document_storage_item{L"-2147483648", L"Name", 0, "chat-\xc3\xa9\xf0\x9f\x98\x80"}));
}

TEST_F(cloud_document_storage_test, create_uploads_plain_text_and_delivers_the_new_item)
{
    const document_storage_item item = created(L"Draft", "draft text");

    EXPECT_EQ(item, (document_storage_item{L"10", L"Draft", 0, ""}));
    const auto document = service_document(10);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->content_type, "text/plain");

    result_recorder<content_type> loaded;
    storage.load(item.id, loaded.callback());
    queue.impl().run_pending();
    EXPECT_EQ(loaded.last().value, bytes("draft text"));
}

TEST_F(cloud_document_storage_test, save_uploads_plain_text_and_succeeds_with_true)
{
    client.save_document(1, L"Welcome", bytes("x"), "text/markdown", [](const auto&) {});
    result_recorder<bool> saved;
    storage.save(L"1", L"Renamed by save", bytes("new content"), saved.callback());
    queue.impl().run_pending();

    ASSERT_EQ(saved.count(), 1u);
    EXPECT_EQ(saved.last().value, true);
    EXPECT_TRUE(saved.last().error.empty());
    const auto document = service_document(1);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->content_type, "text/plain");
    EXPECT_EQ(document->name, L"Renamed by save");
}

TEST_F(cloud_document_storage_test, ids_are_read_as_leading_decimal_numbers)
{
    created(L"a", "");
    created(L"b", "");
    created(L"twelve", "content of 12"); // the fake's third new id

    struct load_case {
        std::wstring id;
        std::optional<std::string> content;
        std::wstring error;
    };
    const load_case cases[] = {
        {L"12", "content of 12", L""},
        {L" 12", "content of 12", L""}, // leading white space is skipped
        {L"\t+12", "content of 12", L""},
        {L"012", "content of 12", L""},
        {L"12abc", "content of 12", L""}, // reading stops at the first other character
        {L"-7", std::nullopt, L"Document not found"}, // a negative id is asked for
        {L"2147483647", std::nullopt, L"Document not found"},
        {L"-2147483648", std::nullopt, L"Document not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id.begin(), c.id.end()));
        result_recorder<content_type> loaded;
        storage.load(c.id, loaded.callback());
        queue.impl().run_pending();
        ASSERT_EQ(loaded.count(), 1u);
        EXPECT_EQ(loaded.last().error, c.error);
        EXPECT_EQ(loaded.last().value, c.content ? std::optional(bytes(*c.content)) : std::nullopt);
    }
}

TEST_F(cloud_document_storage_test, parse_document_id_table)
{
    struct parse_case {
        std::wstring text;
        std::optional<int> id;
    };
    const parse_case cases[] = {
        {L"42", 42},
        {L"-7", -7},
        {L" 12", 12},
        {L"\n\v\f\r 3", 3},
        {L"+5", 5},
        {L"0", 0},
        {L"7 8", 7},
        {L"2147483647", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"00000000000000000042", 42},
        {L"2147483648", std::nullopt},
        {L"-2147483649", std::nullopt},
        {L"99999999999999999999999", std::nullopt},
        {L"", std::nullopt},
        {L" ", std::nullopt},
        {L"-", std::nullopt},
        {L"+-1", std::nullopt},
        {L"abc", std::nullopt},
        {L"x12", std::nullopt},
        {L"\u0661\u0662", std::nullopt}, // non-ASCII digits
        {L"0b2f6c1e-8d3a-4f5b-9c7d-1a2b3c4d5e6f", 0}, // a local id happens to begin with a digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(cloud_document_storage::parse_document_id(c.text), c.id);
    }
}

TEST_F(cloud_document_storage_test, ids_that_name_no_cloud_document_send_nothing_and_fail_later)
{
    const auto before = service_documents();
    for (const std::wstring id : {L"", L"abc", L"2147483648", L"-2147483649", L" - 1"}) {
        SCOPED_TRACE(std::string(id.begin(), id.end()));
        result_recorder<bool> saved, deleted, updated;
        result_recorder<content_type> loaded;
        storage.save(id, L"n", bytes("x"), saved.callback());
        storage.delete_document(id, deleted.callback());
        storage.load(id, loaded.callback());
        storage.update({id, L"n", 0, "c"}, updated.callback());
        EXPECT_EQ(saved.count() + deleted.count() + loaded.count() + updated.count(), 0u) << "never inside the call";
        queue.impl().run_pending();
        for (const auto* error :
             {&saved.last().error, &deleted.last().error, &loaded.last().error, &updated.last().error})
            EXPECT_EQ(*error, L"invalid document id");
        EXPECT_FALSE(saved.last().value || deleted.last().value || loaded.last().value || updated.last().value);
    }
    const auto after = service_documents();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].chat_session_id, before[i].chat_session_id);
    }
}

TEST_F(cloud_document_storage_test, a_chat_id_travels_unchanged_both_ways)
{
    const std::string chat_id = "chat-\xc3\xa9-\xf0\x9f\x98\x80"; // UTF-8 of "chat-é-" and an emoji
    result_recorder<bool> updated;
    storage.update({L"2", L"Renamed", 0, chat_id}, updated.callback());
    queue.impl().run_pending();
    EXPECT_EQ(updated.last().value, true);

    const auto document = service_document(2);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->chat_session_id, utf::from_utf16(u"chat-\u00e9-\U0001F600"));
    EXPECT_EQ(listed().at(1), (document_storage_item{L"2", L"Renamed", 0, chat_id}));
}

TEST_F(cloud_document_storage_test, an_update_with_an_empty_chat_id_keeps_the_service_association)
{
    result_recorder<bool> updated;
    storage.update({L"3", L"New name", 123, ""}, updated.callback());
    queue.impl().run_pending();

    EXPECT_EQ(updated.last().value, true);
    EXPECT_EQ(listed().at(2), (document_storage_item{L"3", L"New name", 0, "fake-chat-3"}));
}

TEST_F(cloud_document_storage_test, service_failures_arrive_unchanged)
{
    result_recorder<bool> saved, updated;
    result_recorder<content_type> loaded;
    storage.save(L"404", L"n", bytes("x"), saved.callback());
    storage.update({L"404", L"n", 0, ""}, updated.callback());
    storage.load(L"404", loaded.callback());
    queue.impl().run_pending();

    for (const auto* error : {&saved.last().error, &updated.last().error, &loaded.last().error}) {
        EXPECT_EQ(*error, L"Document not found");
    }
    EXPECT_FALSE(saved.last().value || updated.last().value || loaded.last().value);
}

TEST_F(cloud_document_storage_test, delete_succeeds_with_true_and_removes_the_document)
{
    result_recorder<bool> deleted;
    storage.delete_document(L"2", deleted.callback());
    queue.impl().run_pending();

    EXPECT_EQ(deleted.last().value, true);
    EXPECT_EQ(listed().size(), 2u);
}

TEST_F(cloud_document_storage_test, cancelling_the_handle_suppresses_the_completion)
{
    result_recorder<document_storage_item> cancelled, dropped;
    result_recorder<bool> invalid;
    storage.create(L"cancelled", {}, cancelled.callback()).cancel();
    storage.update({L"abc", L"n", 0, ""}, invalid.callback()).cancel();
    storage.create(L"dropped", {}, dropped.callback()); // handle released at once
    queue.impl().run_pending();

    EXPECT_EQ(cancelled.count(), 0u);
    EXPECT_EQ(invalid.count(), 0u);
    EXPECT_EQ(dropped.count(), 1u);
    EXPECT_EQ(listed().size(), 5u) << "cancelling suppresses only the completion";
}

TEST_F(cloud_document_storage_test, completions_still_arrive_after_the_storage_is_destroyed)
{
    auto doomed = std::make_unique<cloud_document_storage>(client, queue);
    result_recorder<bool> saved, deleted, updated, invalid;
    result_recorder<content_type> loaded;
    result_recorder<std::vector<document_storage_item>> list;
    result_recorder<document_storage_item> created;
    doomed->save(L"1", L"n", bytes("x"), saved.callback());
    doomed->delete_document(L"2", deleted.callback());
    doomed->update({L"3", L"n", 0, ""}, updated.callback());
    doomed->update({L"abc", L"n", 0, ""}, invalid.callback());
    doomed->load(L"1", loaded.callback());
    doomed->get_list(list.callback());
    doomed->create(L"new", {}, created.callback());

    doomed.reset();
    queue.impl().run_pending();

    for (std::size_t count : {saved.count(), deleted.count(), updated.count(), invalid.count(), loaded.count(),
                              list.count(), created.count()})
        EXPECT_EQ(count, 1u);
    EXPECT_EQ(created.last().value, (document_storage_item{L"10", L"new", 0, ""}));
}

// Every operation may be started without a callback: its work is done and
// nothing is called.
TEST_F(cloud_document_storage_test, operations_without_a_callback_do_their_work_and_call_nothing)
{
    const document_storage::callback_type<bool> no_bool;
    const document_storage::callback_type<content_type> no_content;
    const document_storage::callback_type<std::vector<document_storage_item>> no_list;
    const document_storage::callback_type<document_storage_item> no_item;
    storage.save(L"1", L"Welcome", bytes("saved"), no_bool);
    storage.load(L"1", no_content);
    storage.load(L"404", no_content);
    storage.load(L"abc", no_content);
    storage.update({L"2", L"Renamed", 0, ""}, no_bool);
    storage.delete_document(L"3", no_bool);
    storage.get_list(no_list);
    storage.create(L"new", bytes("n"), no_item);
    EXPECT_NO_THROW(queue.impl().run_pending());

    const auto documents = listed();
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[1].name, L"Renamed");
    EXPECT_EQ(documents[2].name, L"new");
    result_recorder<content_type> loaded;
    storage.load(L"1", loaded.callback());
    queue.impl().run_pending();
    EXPECT_EQ(loaded.last().value, bytes("saved"));
}

} // namespace
} // namespace quobit
