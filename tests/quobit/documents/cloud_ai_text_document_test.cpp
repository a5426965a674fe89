/*
 * Drives a cloud_ai_text_document through autosaves and explicit saves, with a scripted storage in
 * place of the service. A text change starts a wait of 10 seconds on the manual queue's clock,
 * which later changes restart; when it ends, the text goes up as a "save" call. The test answers
 * or fails that call, and the result reaches the save callbacks, the autosave signals and the
 * modified flag. Explicit saves upload without the wait, but queue up behind an upload in flight.
 * Deleting the item or destroying the document changes how such saves end.
 */
#include "quobit/documents/cloud_ai_text_document.h"
#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/settings_list.h"
#include "quobit/runtime/string_converter.h"
#include "support/ai_text_parts.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_storage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quobit::cloud_ai_text_document;
using quobit::document_storage_item;
template <class T>
using result = quobit::async::async_result<T>;

// The explicit length keeps zero bytes and needs no terminator, so uploads are compared byte for
// byte.
std::string as_string(const std::vector<std::byte>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A cloud document of the listed item "A" whose text is "hello", over a
// scripted storage; the test answers the uploads.
class cloud_ai_text_document_test : public ::testing::Test {
protected:
    // The order matters: the settings name the item before the list is built, and storage call 0,
    // the list's own, is answered before make_document() takes the first item.
    cloud_ai_text_document_test()
    {
        quobit::write_settings_list(settings, "document_list",
                                    std::vector<quobit::document_storage_item>{{L"A", L"notes", 1, "chat"}});
        list = std::make_unique<support::scripted_document_list>(queue, settings, script);
        script.answer(0,
                      result<std::vector<document_storage_item>>{
                          {}, std::vector<document_storage_item>{{L"A", L"notes", 1, "chat"}}});
        make_document();
    }

    // Connections are added to those already held, so a test that makes a second document clears
    // them first. The events go into one vector, which lets tests check the order between autosave
    // and modified signals.
    void make_document()
    {
        auto parts = support::make_ai_text_parts(L"hello", agent_script, queue);
        doc = std::make_unique<cloud_ai_text_document>(*list, list->get_items().at(0).get(), queue,
                                                       std::move(parts.text), std::move(parts.agent),
                                                       std::vector<quobit::net::cloud_client::chat_message>{});
        connections.emplace_back(doc->autosave_started.connect([this] { events.push_back(L"started"); }));
        connections.emplace_back(doc->autosave_finished.connect(
            [this](const std::wstring& error) { events.push_back(L"finished " + error); }));
        connections.emplace_back(
            doc->modified_changed.connect([this](bool m) { events.push_back(m ? L"modified" : L"saved"); }));
    }

    quobit::text::text_document& text() { return doc->get_text_document(); }

    // The uploads so far: indexes of the storage's save calls.
    std::vector<std::size_t> uploads() const
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < script.calls().size(); ++i)
            if (script.call(i).operation == "save")
                out.push_back(i);
        return out;
    }

    // The number counts uploads, not storage calls, since the list's calls share the script. With
    // calls 0 load, 1 update, 2 save and 3 delete, upload 0 is call 2. The at() throws if that
    // upload was never sent.
    std::string uploaded(std::size_t upload) const { return as_string(script.call(uploads().at(upload)).content); }

    void answer_upload(std::size_t upload, bool ok = true)
    {
        if (ok)
            script.answer(uploads().at(upload), result<bool>{{}, true});
        else
            script.fail(uploads().at(upload), L"server says no");
    }

    // Members are destroyed in reverse order: the connections go before the document, the document
    // before the list that holds its item, and the list before the script, settings and queue it
    // was built with.
    support::manual_event_queue queue;
    quobit::test::in_memory_settings_storage settings;
    support::storage_script script;
    support::fake_agent_script agent_script;
    std::unique_ptr<support::scripted_document_list> list;
    std::unique_ptr<cloud_ai_text_document> doc;
    std::vector<boost::signals2::scoped_connection> connections;
    std::vector<std::wstring> events;
    std::vector<result<bool>> results;
};

TEST_F(cloud_ai_text_document_test, typing_for_a_minute_uploads_once_after_the_last_change)
{
    // The last key falls at 59 s and the loop ends at 60 s, so 1000 ms of the wait have passed.
    // Another 8999 ms make 9999, still too early, and 1 ms more completes the 10000.
    for (int second = 0; second < 60; ++second) {
        support::type_text(text(), L"x");
        queue.impl().advance(1000ms);
    }
    EXPECT_TRUE(uploads().empty());

    queue.impl().advance(8999ms);
    EXPECT_TRUE(uploads().empty());
    queue.impl().advance(1ms);
    ASSERT_EQ(uploads().size(), 1u);
    // The caret starts at the front of the text, so typed characters come before "hello".
    EXPECT_EQ(uploaded(0), std::string(60, 'x') + "hello");
    EXPECT_EQ(script.call(uploads()[0]).id, L"A");
    // Sixty keystrokes give one "modified", because the signal tells changes of the flag and not
    // of the text.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"modified", L"started"}));

    answer_upload(0);
    EXPECT_EQ(events, (std::vector<std::wstring>{L"modified", L"started", L"saved", L"finished "}));
    EXPECT_FALSE(doc->is_modified());
    // With no further change a whole minute starts nothing: the wait is started by edits and does
    // not repeat.
    queue.impl().advance(60000ms);
    EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(cloud_ai_text_document_test, every_kind_of_change_restarts_the_wait)
{
    struct change_case {
        const char* what;
        std::function<void(quobit::text::text_document&)> change;
    };
    // The controller is called directly where typing would not do: {0, 5} is the end of "hello",
    // and erasing from {0, 0} to {0, 1} removes the "h".
    const std::vector<change_case> cases = {
        {"insert",
         [](auto& t) {
             t.controller.insert_at({0, 5}, u"!");
         }},
        {"erase",
         [](auto& t) {
             t.controller.erase({{0, 0}, {0, 1}});
         }},
        {"overwrite",
         [](auto& t) {
             t.controller.overwrite = true;
             t.controller.type_character(L'j');
         }},
        {"undo back to the saved text",
         [](auto& t) {
             // The text ends equal to the saved one and the document is unmodified, yet an upload
             // is still expected: the wait follows changes, not the flag.
             support::type_text(t, L"x");
             t.controller.undo();
         }},
        {"redo",
         [](auto& t) {
             support::type_text(t, L"x");
             t.controller.undo();
             t.controller.redo();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document starts from "hello" again, with overwrite mode and undo history gone. The
        // script keeps its calls across cases, so the number of uploads is compared with the one
        // taken before the change.
        doc.reset();
        connections.clear();
        make_document();
        const std::size_t before = uploads().size();
        c.change(text());
        queue.impl().advance(10000ms);
        ASSERT_EQ(uploads().size(), before + 1);
        EXPECT_EQ(uploaded(before), quobit::wide_to_utf8(text().get_text()));
        // Answered so that no upload of this document is in flight when the next case destroys it.
        answer_upload(before);
    }
}

TEST_F(cloud_ai_text_document_test, change_during_an_upload_keeps_the_document_modified)
{
    support::type_text(text(), L"a");
    // An explicit save uploads at once, without advancing the clock; release() lets it run on
    // without a handle.
    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploaded(0), "ahello");

    // Typed after the upload took its text, so the answer covers "ahello" while the editor holds
    // "abhello".
    support::type_text(text(), L"b");
    answer_upload(0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].value);
    EXPECT_TRUE(doc->is_modified()) << "the upload did not hold the last change";

    // The autosave that the change started uploads the rest.
    queue.impl().advance(10000ms);
    ASSERT_EQ(uploads().size(), 2u);
    EXPECT_EQ(uploaded(1), "abhello");
    answer_upload(1);
    EXPECT_FALSE(doc->is_modified());
}

// The service holds what an upload carried, whatever the text became meanwhile:
// an undo back to the text saved before must not make the document count as
// saved, or closing it would lose what the user sees.
TEST_F(cloud_ai_text_document_test, undo_to_the_earlier_saved_text_during_an_upload_keeps_the_document_modified)
{
    support::type_text(text(), L"x");
    doc->save({}).release();
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploaded(0), "xhello");

    text().controller.undo();
    EXPECT_FALSE(doc->is_modified()) << "back at the text saved before";
    // The answer makes "xhello" the saved text, so the flag turns true although nothing was edited
    // at that moment.
    answer_upload(0);
    EXPECT_TRUE(doc->is_modified()) << "the service holds \"xhello\", the editor \"hello\"";

    // The autosave that the undo started uploads the text shown.
    queue.impl().advance(10000ms);
    ASSERT_EQ(uploads().size(), 2u);
    EXPECT_EQ(uploaded(1), "hello");
    answer_upload(1);
    EXPECT_FALSE(doc->is_modified());
}

TEST_F(cloud_ai_text_document_test, save_during_a_wait_leaves_the_wait)
{
    support::type_text(text(), L"a");
    queue.impl().advance(5000ms);
    doc->save({}).release();
    EXPECT_EQ(uploads().size(), 1u);
    answer_upload(0);
    EXPECT_FALSE(doc->is_modified());

    // The typing started the wait at 0 s, so 5000 ms before the save and 5000 ms after it complete
    // it. The autosave then sends "ahello" a second time, although the document is already
    // unmodified.
    queue.impl().advance(5000ms);
    ASSERT_EQ(uploads().size(), 2u);
    EXPECT_EQ(uploaded(1), "ahello");
}

TEST_F(cloud_ai_text_document_test, text_goes_up_as_utf8)
{
    // Removes the fixture's "hello", so that the upload holds just the typed characters.
    text().set_text(L"");
    support::type_text(text(), L"\xd83d\xde00\u00e9\n\u20ac");
    queue.impl().advance(10000ms);
    ASSERT_EQ(uploads().size(), 1u);
    // The surrogate pair becomes one character of 4 bytes, not two of 3 each; with 2 bytes for
    // U+00E9, 1 for the newline and 3 for U+20AC the upload has 10 bytes.
    EXPECT_EQ(uploaded(0), "\xf0\x9f\x98\x80\xc3\xa9\n\xe2\x82\xac");
}

TEST_F(cloud_ai_text_document_test, failed_upload_keeps_the_flag_and_reports_through_autosave_finished)
{
    support::type_text(text(), L"a");
    queue.impl().advance(10000ms);
    answer_upload(0, false);
    // No "saved" appears between "started" and "finished", and the storage's error text arrives
    // unchanged.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"modified", L"started", L"finished server says no"}));
    EXPECT_TRUE(doc->is_modified());

    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    // The failed autosave keeps its place as upload 0, so the explicit save is upload 1. Its error
    // goes to the save's own callback.
    answer_upload(1, false);
    EXPECT_EQ(results[0].error, L"server says no");
}

TEST_F(cloud_ai_text_document_test, destroyed_while_waiting_uploads_nothing)
{
    support::type_text(text(), L"a");
    doc.reset();
    // Twice the wait, so a timer that outlived the document would have fired by now.
    queue.impl().advance(20000ms);
    EXPECT_TRUE(uploads().empty());
}

TEST_F(cloud_ai_text_document_test, destroyed_during_an_upload)
{
    support::type_text(text(), L"a");
    queue.impl().advance(10000ms); // an autosave upload
    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    ASSERT_EQ(uploads().size(), 1u) << "the save waits for the upload in flight";
    // Upload 0 already has its text and stays with the storage. The waiting save was to read the
    // text when its turn came, which a destroyed document can no longer give, so it has to end
    // with an error rather than stay unanswered.
    doc.reset();
    events.clear();

    answer_upload(0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(uploads().size(), 1u) << "nothing is uploaded for a closed document";
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].value);
    EXPECT_EQ(results[0].error, L"The document was closed before it could be saved");
}

// The counterpart of a save that still waits: this one took its text when it started, so it no
// longer needs the document and its caller is told of success.
TEST_F(cloud_ai_text_document_test, a_save_started_before_destruction_still_completes)
{
    support::type_text(text(), L"a");
    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    doc.reset();
    answer_upload(0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].value);
}

// The service may apply two uploads sent over parallel connections in either
// order: one at a time, and a save asked for meanwhile sends the text as it is
// when its turn comes. Saves that waited together share one upload.
TEST_F(cloud_ai_text_document_test, saves_during_an_upload_wait_for_it_and_send_the_latest_text)
{
    // Puts the caller's name into the shared event list, so the order in which the saves are told
    // can be checked along with their results.
    const auto recorded = [this](const char* name) {
        return [this, name](const result<bool>& r) {
            events.push_back(quobit::utf8_to_wide(name) + (r.value ? L" saved" : L" failed " + r.error));
        };
    };
    support::type_text(text(), L"a");
    doc->save(recorded("first")).release();
    support::type_text(text(), L"b");
    doc->save(recorded("second")).release();
    doc->save(recorded("third")).release();
    // Typed after the second and third saves were asked for. Upload 1 still carries "abchello",
    // which shows that a waiting save reads the text when it starts and not when it is requested.
    support::type_text(text(), L"c");
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploaded(0), "ahello");
    events.clear();

    answer_upload(0);
    ASSERT_EQ(uploads().size(), 2u);
    EXPECT_EQ(uploaded(1), "abchello");
    EXPECT_EQ(events, (std::vector<std::wstring>{L"first saved"}));
    EXPECT_TRUE(doc->is_modified()) << "the first upload did not hold the text";

    // One failure ends both saves that shared the upload, in the order they were asked for, and
    // neither is sent again by itself.
    answer_upload(1, false);
    EXPECT_EQ(
        events,
        (std::vector<std::wstring>{L"first saved", L"second failed server says no", L"third failed server says no"}));
    EXPECT_EQ(uploads().size(), 2u);
    EXPECT_TRUE(doc->is_modified());
}

TEST_F(cloud_ai_text_document_test, a_save_from_a_completion_waits_behind_the_next_upload)
{
    support::type_text(text(), L"a");
    doc->save([this](const result<bool>&) {
           // As a caller that saves again when the text changed during its upload.
           doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
       })
        .release();
    support::type_text(text(), L"b");
    doc->save({}).release();

    // Upload 1 belongs to the save that was already waiting. Had the save made inside the
    // completion gone out at once, the count would be 3 here; it becomes upload 2 only after
    // upload 1 is answered.
    answer_upload(0);
    EXPECT_EQ(uploads().size(), 2u) << "one upload in flight, the save from the completion waits";
    answer_upload(1);
    ASSERT_EQ(uploads().size(), 3u);
    answer_upload(2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].value);
    EXPECT_FALSE(doc->is_modified());
}

TEST_F(cloud_ai_text_document_test, a_cancelled_save_that_waits_is_not_told_and_sends_nothing)
{
    support::type_text(text(), L"a");
    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    auto waiting = doc->save([this](const result<bool>& r) { results.push_back(r); });
    // Cancelled before its turn, this save leaves the queue: answering upload 0 starts no upload
    // 1, and the only result is that of the first save.
    waiting.cancel();
    waiting.release();
    answer_upload(0);
    EXPECT_EQ(uploads().size(), 1u);
    EXPECT_EQ(results.size(), 1u);

    // Cancelling the handle of an upload in flight only silences its caller.
    auto running = doc->save([this](const result<bool>& r) { results.push_back(r); });
    running.cancel();
    running.release();
    // Waits behind the silenced upload 1, so it can go out only if the end of that upload is still
    // handled. The second result is its own.
    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    answer_upload(1);
    ASSERT_EQ(uploads().size(), 3u) << "the upload still ended, and the next one started";
    answer_upload(2);
    EXPECT_EQ(results.size(), 2u);
}

// A rename of the document's item is the document's: tabs and titles follow
// name_changed. A save changes the item too, but not its name.
TEST_F(cloud_ai_text_document_test, a_rename_of_its_item_emits_the_new_name_once)
{
    std::vector<std::wstring> names;
    connections.emplace_back(doc->name_changed.connect([&](const std::wstring& name) { names.push_back(name); }));
    auto* item = list->get_items().at(0).get();
    list->update(item, L"renamed", item->chat_id, {}).release();
    // The update has just been sent, so its call is the last one in the script.
    script.answer(script.calls().size() - 1, result<bool>{{}, true});
    EXPECT_EQ(names, std::vector<std::wstring>{L"renamed"});
    EXPECT_EQ(doc->get_name(), L"renamed");

    support::type_text(text(), L"a");
    doc->save({}).release();
    answer_upload(0);
    // Changes the chat id and keeps the name, so the item changes without a second name_changed.
    list->update(item, L"renamed", "another chat", {}).release();
    script.answer(script.calls().size() - 1, result<bool>{{}, true});
    EXPECT_EQ(names, std::vector<std::wstring>{L"renamed"}) << "only a new name is told";
}

TEST_F(cloud_ai_text_document_test, follows_its_item_and_lets_go_of_it_when_it_leaves_the_list)
{
    auto* item = list->get_items().at(0).get();
    std::vector<result<bool>> done;
    list->update(item, L"renamed", item->chat_id, [&](const result<bool>& r) { done.push_back(r); }).release();
    // Call 0 loaded the list, so the update is call 1, the upload below is call 2 and the deletion
    // is call 3.
    script.answer(1, result<bool>{{}, true});
    EXPECT_EQ(doc->get_name(), L"renamed");

    // An upload in flight while the item is deleted.
    support::type_text(text(), L"a");
    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    list->delete_document(item, [&](const result<bool>& r) { done.push_back(r); }).release();
    script.answer(3, result<bool>{{}, true});
    // The document drops its pointer once the deletion has succeeded but keeps the last name, so
    // get_name() still works without an item.
    EXPECT_EQ(doc->get_item(), nullptr);
    EXPECT_EQ(doc->get_name(), L"renamed");
    // The upload began before the item left the list, and its caller still gets a result.
    answer_upload(0);
    ASSERT_EQ(results.size(), 1u);

    // Later saves fail without reaching the storage.
    support::type_text(text(), L"b");
    const std::size_t calls = script.calls().size();
    doc->save([this](const result<bool>& r) { results.push_back(r); }).release();
    // The failure may arrive through the queue instead of from within save(), so the queue runs
    // before the result is read.
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].error, L"Document was removed");
    EXPECT_EQ(script.calls().size(), calls);
    EXPECT_TRUE(doc->is_modified());

    // So do autosaves, and they say why.
    events.clear();
    queue.impl().advance(10000ms);
    // The wait still runs for a document without an item: "started" is emitted first, and the
    // reason comes with "finished", so the two signals stay paired.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"started", L"finished Document was removed"}));
}

} // namespace
