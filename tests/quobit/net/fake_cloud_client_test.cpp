/*
 * Exercises a cloud client that works in memory, checking that a change takes effect inside the
 * call while its answer waits in an event queue the test runs by hand. Most operations are covered
 * by a table: a small factory wraps an operation and its arguments in a function, the table lists
 * such functions with the expected texts, and one parameterised test makes the calls, runs the
 * queue and compares the log. The remaining tests cover what the table cannot show: cancelling,
 * destroying the client early, the base URL, the exact canned bytes and icons, and the cut of long
 * text. The table test also sets a process-wide threshold in the support code and has to put it
 * back when it ends.
 */
#include "quobit/net/fake_cloud_client.h"

#include "support/cloud_record_text.h"
#include "support/manual_event_queue.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quobit::async::async_result;
using quobit::net::cloud_client;
using quobit::net::fake_cloud_client;
using support::answer_log;
using support::bytes_of;
using support::manual_event_queue;
using support::seconds_of;
using support::text_of;
using operation_handle = cloud_client::operation_handle;
using access_mode = cloud_client::access_mode;

using call = std::function<operation_handle(cloud_client&, answer_log&)>;

// ---------------------------------------------------------------------------
// Each case makes its calls one after another, all before the queue runs, then
// runs the queue: the answers show the change each call made at once and the
// snapshot it answered with.

struct fake_case {
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // hold letters, digits and underscores alone, as GoogleTest demands.
    const char* name;
    // Run in this order on one fresh client, so a later call sees the changes of the earlier ones.
    std::vector<call> calls;
    // One line per call, in call order. A call that fails logs "error: " and its message instead
    // of a record.
    std::vector<std::string> answers;
};

// GoogleTest looks this up by the type's namespace when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const fake_case& c)
{
    return out << c.name;
}

// The calls used by the cases, one per operation.
call text_action(std::wstring prompt, std::wstring text)
{
    // Captures by copy, as the factories below do: the table is built during static initialisation
    // and the function runs much later, when the parameters are long gone. The prompt plays no
    // part in the answer, which quotes the first 40 units of the text at most and then adds "...",
    // even after a text as short as "abc".
    return [=](cloud_client& c, answer_log& log) { return c.text_action(prompt, text, log.record<std::wstring>()); };
}
// Chats draw their number from the same counter as documents and actions. With a chat, a document,
// an action and a chat made in turn, the ids are fake-chat-10, 11, 12 and fake-chat-13.
call create_chat()
{
    return [](cloud_client& c, answer_log& log) { return c.create_chat(log.record<std::wstring>()); };
}
call send_chat_message(std::wstring chat, std::wstring text)
{
    return
        [=](cloud_client& c, answer_log& log) { return c.send_chat_message(chat, text, log.record<std::wstring>()); };
}
// Logged as type, text, tool, call and arguments; the last three come out empty because the canned
// answer asks for no tool.
call send_tools_message(std::wstring chat, std::wstring text)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.send_tools_message(chat, {}, text, access_mode::write,
                                    log.record<cloud_client::tools_message_response>());
    };
}
// The call id handed in is not echoed: "call-1" goes in and the logged answer still has an empty
// call.
call send_tools_result(std::wstring chat, std::string call_id)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.send_tools_result(chat, call_id, L"get_text", L"ok", access_mode::read,
                                   log.record<cloud_client::tools_message_response>());
    };
}
// The same two messages come back for any chat name, even one that was never created, so messages
// sent earlier cannot be checked through this call.
call get_chat_log(std::wstring chat)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.get_chat_log(chat, log.record<std::vector<cloud_client::chat_message>>());
    };
}
call delete_chat(std::wstring chat)
{
    return [=](cloud_client& c, answer_log& log) { return c.delete_chat(chat, log.record<bool>()); };
}
call get_me()
{
    return [](cloud_client& c, answer_log& log) { return c.get_me(log.record<cloud_client::user_info>()); };
}
// Wraps the record get_me answers with in a status, logged as "status 0: " and the user. It reads
// the same user, so a rename shows here too.
call try_get_me()
{
    return [](cloud_client& c, answer_log& log) { return c.try_get_me(log.record<cloud_client::try_get_me_result>()); };
}
// The name is the one field given. In the rename case a get_me made before this call still answers
// "Demo User" although the queue runs after the rename, which proves the answer was fixed at the
// call.
call update_user_info(std::wstring name)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.update_user_info({name}, log.record<cloud_client::user_info>());
    };
}
call register_user()
{
    return [](cloud_client& c, answer_log& log) {
        return c.register_user(L"new@example.com", L"New", L"pw", L"invite", log.record<std::wstring>());
    };
}
call verify_email(std::wstring code)
{
    return [=](cloud_client& c, answer_log& log) { return c.verify_email(code, log.record<bool>()); };
}
call resend_verification_email()
{
    return [](cloud_client& c, answer_log& log) { return c.resend_verification_email(log.record<bool>()); };
}
call reset_api_key()
{
    return [](cloud_client& c, answer_log& log) { return c.reset_api_key(log.record<std::wstring>()); };
}
// Answers an optional key, which the log writes with "key " in front.
call login(std::wstring email, std::wstring password)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.login(email, password, log.record<std::optional<std::wstring>>());
    };
}
call logout()
{
    return [](cloud_client& c, answer_log& log) { return c.logout(log.record<bool>()); };
}
// The email is remembered during the call itself. That is why a reset_password made right after
// it, before any answer has run, already reports this address as its login.
call request_password_recovery(std::wstring email)
{
    return [=](cloud_client& c, answer_log& log) { return c.request_password_recovery(email, log.record<bool>()); };
}
// The code is not checked. The login in the answer comes from an earlier recovery request and is
// empty when there was none.
call reset_password(std::wstring code)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.reset_password(code, L"new password", log.record<cloud_client::password_reset_result>());
    };
}
call change_password()
{
    return [](cloud_client& c, answer_log& log) { return c.change_password(L"secret", log.record<bool>()); };
}
// Takes the fields in the order of the record, which the log prints as id#order name / prompt
// data: action(5, 2, L"B", L"b", nullptr) reads "5#2 B / b null".
cloud_client::user_action action(int id, int order, std::wstring name, std::wstring prompt, nlohmann::json data)
{
    return {id, order, std::move(name), std::move(prompt), std::move(data)};
}
// The id in the record is ignored and a fresh one given, while the order index is kept: 99 with
// order 4 becomes 12#4 in the case that makes a chat and a document first.
call create_action(cloud_client::user_action a)
{
    return
        [=](cloud_client& c, answer_log& log) { return c.create_action(a, log.record<cloud_client::user_action>()); };
}
// Answers in the order the list is held, not by order index: a batch of 5#2 and 4#1 comes back in
// just that order.
call list_actions()
{
    return [](cloud_client& c, answer_log& log) {
        return c.list_actions(log.record<std::vector<cloud_client::user_action>>());
    };
}
// The id picks the entry; name, prompt and data are replaced, but the order index is not. Updating
// action 2 with order 9 still answers 2#0.
call update_action(cloud_client::user_action a)
{
    return
        [=](cloud_client& c, answer_log& log) { return c.update_action(a, log.record<cloud_client::user_action>()); };
}
// Replaces the whole list rather than merging into it. An id of 0, or one already used earlier in
// the batch, gets a fresh number: ids 0, 4, 0, 4 become 10, 4, 11, 12. An empty batch leaves an
// empty list.
call update_actions_batch(std::vector<cloud_client::user_action> list)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.update_actions_batch(list, log.record<std::vector<cloud_client::user_action>>());
    };
}
// Answers true even for an id that is not in the list, so the cases list the actions afterwards to
// see what was really removed.
call delete_action(int id)
{
    return [=](cloud_client& c, answer_log& log) { return c.delete_action(id, log.record<bool>()); };
}
// Quotes the text with the same 40-unit cut as text_action, and needs no action with that id: 999
// works.
call execute_action(int id, std::wstring text)
{
    return [=](cloud_client& c, answer_log& log) { return c.execute_action(id, text, log.record<std::wstring>()); };
}
call get_documents()
{
    return [](cloud_client& c, answer_log& log) {
        return c.get_documents(log.record<std::vector<cloud_client::document>>());
    };
}
// The content is a std::string so that it can hold a zero byte, as "a\0b" with its length of 3
// does; it must be stored and loaded back as 3 bytes. The type differs from the canned text/plain,
// which shows that the given one is kept. A new document has no chat and logs "chat=none".
call create_document(std::wstring name, std::string content)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.create_document(name, bytes_of(content), "text/markdown", log.record<cloud_client::document>());
    };
}
// An id without a document answers with an error, be it one never used, such as 4, or one deleted
// earlier in the same case.
call load_document(int id)
{
    return [=](cloud_client& c, answer_log& log) { return c.load_document(id, log.record<std::vector<std::byte>>()); };
}
// An empty optional means "leave as it is", so name and chat can be changed apart from each other.
// Size, type and time stay untouched.
call update_document(int id, std::optional<std::wstring> name, std::optional<std::wstring> chat)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.update_document(id, name, chat, log.record<cloud_client::document>());
    };
}
// Replaces name, type and bytes, and the size follows: document 2 goes from 39B text/plain to 5B
// text/x-c. Its time and chat stay as they were. An unknown id is an error here and does not
// create a document.
call save_document(int id, std::wstring name, std::string content)
{
    return [=](cloud_client& c, answer_log& log) {
        return c.save_document(id, name, bytes_of(content), "text/x-c", log.record<cloud_client::document>());
    };
}
// Like delete_action, succeeds for an unknown id; a later get_documents shows whether anything
// went.
call delete_document(int id)
{
    return [=](cloud_client& c, answer_log& log) { return c.delete_document(id, log.record<bool>()); };
}

// These strings must stay above the table: it copies them during static initialisation, which runs
// in order of definition within a source file, so a string defined further down would still be
// unconstructed when read.
const std::string demo = "1 demo@example.com Demo User email user verified";
// The last word of each entry is the action's data, shown as "icon" instead of its long base64
// text. The closing bracket has to remain the last character, because the case for create_action
// cuts it off and appends a fourth entry.
const std::string canned_actions =
    "[1#0 Check Grammar / Check grammar in text icon | 2#0 Improve Text / Improve text icon"
    " | 3#0 Enrich Text / Enrich text icon]";
// The log gives times as seconds since the epoch; the three documents lie 86400 seconds, one day,
// apart.
const std::string doc1 = "1 Welcome Document text/plain 58B t=1735689600 chat=fake-chat-1";
const std::string doc2 = "2 Sample Notes text/plain 39B t=1735776000 chat=fake-chat-2";
const std::string doc3 = "3 Project Ideas text/plain 69B t=1735862400 chat=fake-chat-3";
// 50 units in groups of ten, so the cut is easy to see: 40 units end at "klmnopqrst" and drop
// "KLMNOPQRST".
const std::wstring fifty = L"0123456789abcdefghijABCDEFGHIJklmnopqrstKLMNOPQRST";
// 39 units, then a character outside the Basic Multilingual Plane (two units).
const std::wstring pair_at_cut = std::wstring(39, L'x') + L"\xD83D\xDE00" + L"tail";

// Each case starts from the canned data, with new ids from 10. Since all calls come before the
// first answer, a list taken before a change must not show it: in answers_are_snapshots the first
// get_documents has three entries and the second, after create_document, has four. Cases about
// unknown ids follow up with a list where the call could have changed something by mistake.
const fake_case fake_cases[] = {
    // Chats and AI.
    {"text_action_cuts_to_40_units",
     {text_action(L"ignored prompt", fifty)},
     {"[Fake AI response to: 0123456789abcdefghijABCDEFGHIJklmnopqrst...]"}},
    {"text_action_keeps_a_short_text", {text_action(L"p", L"abc")}, {"[Fake AI response to: abc...]"}},
    {"text_action_never_splits_a_surrogate_pair",
     {text_action(L"p", pair_at_cut)},
     {"[Fake AI response to: " + std::string(39, 'x') + "...]"}},
    {"ids_run_from_10_across_chats_documents_and_actions",
     {create_chat(), create_document(L"New", "abc"), create_action(action(99, 4, L"A", L"P", nullptr)), create_chat()},
     {"fake-chat-10", "11 New text/markdown 3B t=now chat=none", "12#4 A / P null", "fake-chat-13"}},
    {"send_chat_message",
     {send_chat_message(L"fake-chat-1", L"hi")},
     {"This is a fake AI response. In a real session I would analyze your text and provide helpful suggestions."}},
    {"send_tools_message",
     {send_tools_message(L"c", L"hi")},
     {"type 0 'This is a fake tools response.' tool '' call '' args ''"}},
    {"send_tools_result",
     {send_tools_result(L"c", "call-1")},
     {"type 0 'Tool result acknowledged by fake client.' tool '' call '' args ''"}},
    {"get_chat_log_answers_any_chat",
     {get_chat_log(L"never-created")},
     {"[user: Hello, can you help me edit this document? | assistant: Of course! I am your fake AI assistant. What "
      "would you like to do?]"}},
    {"delete_chat", {delete_chat(L"x")}, {"true"}},
    // Account.
    {"get_me", {get_me()}, {demo}},
    {"try_get_me_is_always_signed_in", {try_get_me()}, {"status 0: " + demo}},
    {"update_user_info_renames_the_demo_user",
     {get_me(), update_user_info(L"Renamed"), get_me(), try_get_me()},
     {demo, "1 demo@example.com Renamed email user verified", "1 demo@example.com Renamed email user verified",
      "status 0: 1 demo@example.com Renamed email user verified"}},
    {"register_user", {register_user()}, {"mock-svc-tok-7777777777777777"}},
    {"verify_email_takes_any_code", {verify_email(L"000000")}, {"true"}},
    {"resend_verification_email", {resend_verification_email()}, {"true"}},
    {"reset_api_key", {reset_api_key()}, {"mock-svc-tok-8888888888888888"}},
    {"login_takes_any_password", {login(L"a@b.c", L"wrong")}, {"key mock-svc-tok-entry7777777777777"}},
    {"logout", {logout()}, {"true"}},
    {"reset_password_without_recovery_has_no_login",
     {reset_password(L"any")},
     {"status 0 login '' key mock-svc-tok-renew9999999999999"}},
    {"reset_password_after_recovery_answers_its_email",
     {request_password_recovery(L"who@example.com"), reset_password(L"any")},
     {"true", "status 0 login 'who@example.com' key mock-svc-tok-renew9999999999999"}},
    {"change_password", {change_password()}, {"true"}},
    // Text actions.
    {"list_actions_answers_the_canned_three", {list_actions()}, {canned_actions}},
    {"create_action_appends_with_a_new_id",
     {create_action(action(0, 7, L"Mine", L"Do", {{"k", 1}})), list_actions()},
     {"10#7 Mine / Do {\"k\":1}",
      canned_actions.substr(0, canned_actions.size() - 1) + " | 10#7 Mine / Do {\"k\":1}]"}},
    {"update_action_replaces_name_prompt_and_data",
     {update_action(action(2, 9, L"Better", L"Improve more", "x")), list_actions()},
     {"2#0 Better / Improve more \"x\"",
      "[1#0 Check Grammar / Check grammar in text icon | 2#0 Better / Improve more \"x\" | 3#0 Enrich Text / Enrich "
      "text icon]"}},
    {"update_action_of_an_unknown_id_fails",
     {update_action(action(77, 0, L"N", L"P", nullptr)), list_actions()},
     {"error: Action not found", canned_actions}},
    {"update_actions_batch_replaces_the_list",
     {update_actions_batch({action(5, 2, L"B", L"b", nullptr), action(4, 1, L"A", L"a", nullptr)}), list_actions()},
     {"[5#2 B / b null | 4#1 A / a null]", "[5#2 B / b null | 4#1 A / a null]"}},
    {"update_actions_batch_gives_new_and_repeated_ids_fresh_ones",
     {update_actions_batch({action(0, 0, L"N", L"n", nullptr), action(4, 1, L"A", L"a", nullptr),
                            action(0, 2, L"M", L"m", nullptr), action(4, 3, L"B", L"b", nullptr)}),
      list_actions()},
     {"[10#0 N / n null | 4#1 A / a null | 11#2 M / m null | 12#3 B / b null]",
      "[10#0 N / n null | 4#1 A / a null | 11#2 M / m null | 12#3 B / b null]"}},
    {"update_actions_batch_with_none_empties_the_list", {update_actions_batch({}), list_actions()}, {"[]", "[]"}},
    {"delete_action_removes_the_one",
     {delete_action(2), list_actions()},
     {"true", "[1#0 Check Grammar / Check grammar in text icon | 3#0 Enrich Text / Enrich text icon]"}},
    {"delete_action_of_an_unknown_id_still_succeeds", {delete_action(42), list_actions()}, {"true", canned_actions}},
    {"execute_action_does_not_look_up_the_id",
     {execute_action(999, fifty)},
     {"[Fake action result for: 0123456789abcdefghijABCDEFGHIJklmnopqrst...]"}},
    // Documents.
    {"get_documents_answers_the_canned_three", {get_documents()}, {"[" + doc1 + " | " + doc2 + " | " + doc3 + "]"}},
    {"answers_are_snapshots",
     {get_documents(), create_document(L"New", "abc"), get_documents()},
     {"[" + doc1 + " | " + doc2 + " | " + doc3 + "]", "10 New text/markdown 3B t=now chat=none",
      "[" + doc1 + " | " + doc2 + " | " + doc3 + " | 10 New text/markdown 3B t=now chat=none]"}},
    {"create_document_content_loads_back",
     {create_document(L"New", std::string("a\0b", 3)), load_document(10)},
     {"10 New text/markdown 3B t=now chat=none", "bytes '" + std::string("a\0b", 3) + "'"}},
    {"load_document_answers_the_content", {load_document(2)}, {"bytes 'Sample notes content.\n\nLine 2.\nLine 3.\n'"}},
    {"load_document_of_an_unknown_id_fails", {load_document(4)}, {"error: Document not found"}},
    {"update_document_with_only_a_chat_keeps_the_name",
     {update_document(1, std::nullopt, L"chat-x"), get_documents()},
     {"1 Welcome Document text/plain 58B t=1735689600 chat=chat-x",
      "[1 Welcome Document text/plain 58B t=1735689600 chat=chat-x | " + doc2 + " | " + doc3 + "]"}},
    {"update_document_with_only_a_name_keeps_the_chat",
     {update_document(3, L"Renamed", std::nullopt)},
     {"3 Renamed text/plain 69B t=1735862400 chat=fake-chat-3"}},
    {"update_document_of_an_unknown_id_fails", {update_document(9, L"X", L"Y")}, {"error: Document not found"}},
    {"save_document_keeps_time_and_chat",
     {save_document(2, L"Saved", "12345"), load_document(2)},
     {"2 Saved text/x-c 5B t=1735776000 chat=fake-chat-2", "bytes '12345'"}},
    {"save_document_of_an_unknown_id_fails", {save_document(0, L"X", "x")}, {"error: Document not found"}},
    {"delete_document_removes_the_one",
     {delete_document(1), get_documents(), load_document(1)},
     {"true", "[" + doc2 + " | " + doc3 + "]", "error: Document not found"}},
    {"delete_document_of_an_unknown_id_still_succeeds",
     {delete_document(8), get_documents()},
     {"true", "[" + doc1 + " | " + doc2 + " | " + doc3 + "]"}},
};

// Holds no state: the test body builds its own queue and client, so no case inherits ids or
// changes from another.
class fake_cloud_client_table : public ::testing::TestWithParam<fake_case> {};

TEST_P(fake_cloud_client_table, changes_at_the_call_and_answers_from_the_queue)
{
    const fake_case& c = GetParam();
    // Times from this moment on are logged as "t=now", which lets the table expect a fixed text
    // for documents made during the case, while the canned times, being older, keep their numbers.
    support::record_text_now_from = seconds_of(std::chrono::system_clock::now());
    // Made before the client, which is given a reference to it, and so destroyed after it.
    manual_event_queue queue;
    fake_cloud_client client(queue);
    answer_log log;
    std::vector<operation_handle> handles;
    for (const call& make : c.calls) {
        handles.push_back(make(client, log));
        // A handle must be valid even for a call whose answer will be an error.
        EXPECT_TRUE(handles.back());
        // Checked after each call, not once at the end, so the failure is reported for the call
        // that answered too early.
        EXPECT_TRUE(log.lines.empty()) << "an answer ran inside its call";
    }
    // One queued answer per call, failures included: nothing is dropped and nothing is posted
    // twice.
    EXPECT_EQ(queue.impl().pending_count(), c.calls.size());
    queue.impl().run_pending();
    EXPECT_EQ(log.lines, c.answers);
    // Puts the threshold back so that later tests see plain numbers. The checks above are EXPECT,
    // not ASSERT, so a failed one does not return before this line.
    support::record_text_now_from = std::numeric_limits<long long>::max();
}

INSTANTIATE_TEST_SUITE_P(all_operations, fake_cloud_client_table, ::testing::ValuesIn(fake_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(fake_cloud_client, cancelled_answer_never_runs_but_its_change_stays)
{
    // Cancelling concerns the answer alone. The document is created during the call, so it is
    // there with id 10 even though its answer never runs.
    manual_event_queue queue;
    fake_cloud_client client(queue);
    answer_log log;
    client.create_document(L"Kept", bytes_of("x"), "text/plain", log.record<cloud_client::document>()).cancel();
    queue.impl().run_pending();
    EXPECT_TRUE(log.lines.empty());

    // The handle is discarded here and the answer still arrives: it takes cancel(), not the loss
    // of the handle, to stop one.
    client.get_documents(log.record<std::vector<cloud_client::document>>());
    queue.impl().run_pending();
    ASSERT_EQ(log.lines.size(), 1u);
    // Looks for the part of the record before the time, which depends on the clock.
    EXPECT_NE(log.lines[0].find("10 Kept text/plain 1B"), std::string::npos) << log.lines[0];
}

// Queued answers have to carry their own data, because the client they came from no longer exists
// when they run. The queue and the log are declared outside the inner scope since the answers
// still use both.
TEST(fake_cloud_client, answers_queued_when_the_client_is_destroyed_still_run)
{
    manual_event_queue queue;
    answer_log log;
    {
        auto client = std::make_unique<fake_cloud_client>(queue);
        client->load_document(3, log.record<std::vector<std::byte>>());
        client->list_actions(log.record<std::vector<cloud_client::user_action>>());
        // Changes the name just before the client goes; the answer must still hold the renamed
        // record.
        client->update_document(1, L"Gone", std::nullopt, log.record<cloud_client::document>());
    }
    // run_pending returns how many answers it ran.
    EXPECT_EQ(queue.impl().run_pending(), 3u);
    EXPECT_EQ(
        log.lines,
        (std::vector<std::string>{"bytes 'Project ideas:\n- Idea 1: improve the editor\n- Idea 2: add cloud sync\n'",
                                  canned_actions, "1 Gone text/plain 58B t=1735689600 chat=fake-chat-1"}));
}

TEST(fake_cloud_client, keeps_the_base_url_and_ignores_credentials)
{
    manual_event_queue queue;
    fake_cloud_client client(queue);
    EXPECT_FALSE(client.base_url().empty());
    // The .invalid top-level domain is reserved and never resolves, so code that did try to
    // connect would reach no host.
    EXPECT_NE(client.base_url().find(L".invalid"), std::wstring::npos) << "must name no real server";
    client.set_user_login(L"someone@example.com");
    client.set_user_key(L"key");
    client.set_base_url(L"http://127.0.0.1:1/");
    EXPECT_EQ(client.base_url(), L"http://127.0.0.1:1/");
    // The setters answer nobody and must leave the queue empty.
    EXPECT_EQ(queue.impl().pending_count(), 0u);
}

// ---------------------------------------------------------------------------
// The canned data, byte for byte.

TEST(fake_cloud_client_canned_data, documents_hold_their_exact_contents_sizes_and_times)
{
    manual_event_queue queue;
    fake_cloud_client client(queue);
    // Stays empty if the answer never runs or carries an error, which the check after the queue
    // has run tells apart from an empty list.
    std::optional<std::vector<cloud_client::document>> records;
    client.get_documents([&](const auto& result) { records = result.value; });
    std::vector<std::string> contents;
    // The answers arrive in call order, so contents[i] belongs to the document with id i + 1,
    // matching the order of the records.
    for (int id : {1, 2, 3})
        client.load_document(id, [&](const auto& result) { contents.push_back(text_of(result.value.value())); });
    queue.impl().run_pending();

    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    ASSERT_EQ(contents.size(), 3u);
    const std::string expected_contents[] = {
        "Welcome to Pelkora!\n\nThis is a fake document for testing.\n",
        "Sample notes content.\n\nLine 2.\nLine 3.\n",
        "Project ideas:\n- Idea 1: improve the editor\n- Idea 2: add cloud sync\n",
    };
    // Counted in bytes with the line ends: the first text is 19 + 2 + 36 + 1 = 58.
    const std::size_t expected_sizes[] = {58, 39, 69};
    // Midnight UTC of 2025-01-01, 2025-01-02 and 2025-01-03.
    const std::chrono::system_clock::time_point expected_times[] = {
        std::chrono::system_clock::time_point(1735689600s),
        std::chrono::system_clock::time_point(1735776000s),
        std::chrono::system_clock::time_point(1735862400s),
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contents[i], expected_contents[i]);
        EXPECT_EQ(contents[i].size(), expected_sizes[i]);
        // The listed size is compared apart from the loaded bytes, since a record could state a
        // size its content does not have.
        EXPECT_EQ((*records)[i].size_bytes, expected_sizes[i]);
        EXPECT_EQ((*records)[i].update_time, expected_times[i]);
        EXPECT_EQ((*records)[i].content_type, "text/plain");
    }
}

struct canned_icon {
    int id;
    // Characters of the encoded text, padding included.
    std::size_t base64_length;
};

// Counts the elements of an SVG document and checks its frame and paint.
void expect_one_filled_path(const QByteArray& svg)
{
    QXmlStreamReader xml(svg);
    int elements = 0;
    int paths = 0;
    // The reader also reports its end after a parse error, so a broken document leaves the loop
    // early and has to be caught by the hasError check below.
    while (!xml.atEnd()) {
        // Skips text, comments and end tags, so an element counts once.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        ++elements;
        const auto attributes = xml.attributes();
        if (xml.name() == u"svg") {
            EXPECT_EQ(attributes.value(QLatin1String("width")), u"20");
            EXPECT_EQ(attributes.value(QLatin1String("height")), u"20");
        } else if (xml.name() == u"path") {
            ++paths;
            EXPECT_EQ(attributes.value(QLatin1String("fill")), u"#007ACC");
            EXPECT_FALSE(attributes.value(QLatin1String("d")).isEmpty());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The svg element and one path; a group, a title or a second shape would make it more.
    EXPECT_EQ(elements, 2);
    EXPECT_EQ(paths, 1);

    QSvgRenderer renderer(svg);
    // A failed ASSERT returns from this helper alone, and the calling test goes on to the next
    // icon.
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(20, 20));
    // Drawn at its own size on white, the icon paints only the accent colour.
    QImage image(20, 20, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without the fill the count below could meet
    // leftover values.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    // Ends the painting before the pixels are read.
    painter.end();
    int painted = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const QColor color = image.pixelColor(x, y);
            // An exact match: edge pixels blended with the white background do not count.
            if (color == QColor(0x00, 0x7A, 0xCC))
                ++painted;
        }
    }
    // More than 20 of the 400 pixels, enough to tell a drawn shape from an empty or misplaced one
    // without fixing its outline.
    EXPECT_GT(painted, 20);
}

TEST(fake_cloud_client_canned_data, action_icons_are_svgs_of_the_given_base64_lengths)
{
    manual_event_queue queue;
    fake_cloud_client client(queue);
    std::optional<std::vector<cloud_client::user_action>> actions;
    client.list_actions([&](const auto& result) { actions = result.value; });
    queue.impl().run_pending();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), 3u);

    // In the order the client lists its actions; the ids are compared below as well.
    const canned_icon icons[] = {{1, 356}, {2, 472}, {3, 560}};
    for (std::size_t i = 0; i < 3; ++i) {
        const cloud_client::user_action& a = (*actions)[i];
        // Names the action in failures, including those raised inside expect_one_filled_path.
        SCOPED_TRACE(a.id);
        EXPECT_EQ(a.id, icons[i].id);
        EXPECT_EQ(a.order_index, 0);
        // The data holds the icon and nothing else, and the icon just its format and its text.
        ASSERT_EQ(a.data.size(), 1u);
        const nlohmann::json& icon = a.data.at("icon");
        ASSERT_EQ(icon.size(), 2u);
        EXPECT_EQ(icon.at("format"), "svg");
        const std::string base64 = icon.at("base64").get<std::string>();
        EXPECT_EQ(base64.size(), icons[i].base64_length);

        // Without the abort option Qt skips characters outside the alphabet, and damaged text
        // would still decode to something.
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64), QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded);
        // Standard alphabet with padding: encoding the bytes again gives the same text.
        EXPECT_EQ(decoded.decoded.toBase64().toStdString(), base64);
        // Four characters carry three bytes, less up to two for padding: 356 / 4 * 3 = 267, so at
        // least 265 bytes.
        EXPECT_GE(decoded.decoded.size(), static_cast<qsizetype>(icons[i].base64_length / 4 * 3 - 2));
        expect_one_filled_path(decoded.decoded);
    }
}

// The snippet is the bare cut text; the "..." seen in the answers of the table is not part of it.
TEST(fake_cloud_client_snippet, cuts_at_40_units_without_splitting_a_pair)
{
    EXPECT_EQ(fake_cloud_client::snippet(std::wstring(40, L'a')), std::wstring(40, L'a'));
    // One unit past the limit: 41 go in and 40 come out.
    EXPECT_EQ(fake_cloud_client::snippet(std::wstring(41, L'a')), std::wstring(40, L'a'));
    EXPECT_EQ(fake_cloud_client::snippet(L""), L"");
    // A pair that ends at unit 40 stays whole.
    const std::wstring pair_ends_at_40 = std::wstring(38, L'a') + L"\xD83D\xDE00" + L"b";
    // 38 letters and the pair's two units fill the limit exactly, so the "b", unit 41, is all that
    // goes. In pair_at_cut above the pair starts at unit 40 instead, and the cut falls back to 39.
    EXPECT_EQ(fake_cloud_client::snippet(pair_ends_at_40), pair_ends_at_40.substr(0, 40));
}

} // namespace
