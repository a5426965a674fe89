// The text action and document operations of the HTTP cloud client against a
// local server: method, path, headers and body of each request, and the value
// read from the reply.

#include "quobit/net/http_cloud_client.h"

#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "support/cloud_record_text.h"
#include "support/gzipped.h"
#include "support/manual_event_queue.h"
#include "support/repeated_text.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using quobit::net::cloud_client;
using quobit::net::http_client;
using quobit::net::http_cloud_client;
using support::answer_log;
using support::bytes_of;
using support::recorded_request;
using support::scripted_response;
using operation_handle = cloud_client::operation_handle;
using user_action = cloud_client::user_action;

// Widens byte by byte, so it is right for ASCII alone: the two UTF-8 bytes of an accented letter
// would become two separate characters. The fixture passes it only the server's URL.
std::wstring wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// True only when the whole text is one UUID in lower-case hex, 36 characters in groups of
// 8-4-4-4-12. regex_match leaves no room for anything before or after, and the version digits are
// not looked at.
bool is_uuid(const std::string& text)
{
    // Static, so the pattern is compiled on the first call and reused by the later ones.
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_match(text, uuid);
}

// The boundary of a multipart request, from its Content-Type; empty for any other.
std::string boundary_of(const recorded_request& request)
{
    const std::string prefix = "multipart/form-data; boundary=";
    const std::string type = request.header("Content-Type");
    // rfind with position 0 can match only at the start, which makes this a prefix test. Whatever
    // follows the prefix is returned unchanged, so the length check in the tests sees all of it.
    return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : std::string();
}

// The body as sent; a multipart body, which the server hands over only parsed,
// as its parts: "name: content" for a plain part, and for a file part also the
// file name and the content type.
std::string body_of(const recorded_request& request)
{
    // An empty boundary marks a request that is not multipart; only then is the raw body the thing
    // to compare.
    if (boundary_of(request).empty())
        return request.body;
    std::string parts;
    for (const support::recorded_part& part : request.parts) {
        // The text is empty only before the first part, so the separator goes between parts and
        // never in front.
        parts += parts.empty() ? "" : " | ";
        parts += part.name;
        // Either property is enough to mark a file part. A part with a content type but no file
        // name would show as file "", which makes a lost name visible in the comparison.
        if (!part.filename.empty() || !part.content_type.empty())
            parts += " (file \"" + part.filename + "\", " + part.content_type + ")";
        parts += ": " + part.content;
    }
    return parts;
}

// Gives each test its own server, queue, HTTP client and cloud client, so request counts start at
// zero and scripted replies do not carry over from one test to the next.
class actions_documents_over_http : public ::testing::Test {
protected:
    // The members are complete when this body runs, so the server already has its URL. The login
    // and key set here are the ones the table test looks for in the request headers.
    actions_documents_over_http()
    {
        client.set_base_url(wide(server.url()));
        client.set_user_login(L"user@example.com");
        client.set_user_key(L"key-1");
    }

    // Waits until `log` holds `count` answers.
    bool wait_for_answers(const answer_log& log, std::size_t count)
    {
        // At least `count` lines end the wait, so one answer too many does not hang here; tests
        // that care compare the whole of `lines` afterwards.
        return support::wait_until([&] { return log.lines.size() >= count; });
    }

    // The order of these members matters. The client is built from the HTTP client and the queue,
    // so both must be declared before it; destruction runs backwards and takes the client away
    // first.
    support::test_http_server server;
    support::manual_event_queue queue;
    http_client http{std::make_unique<quobit::net::qt_http_client_impl>()};
    http_cloud_client client{http, queue};
};

// ---------------------------------------------------------------------------
// One row per operation: what goes out and what the reply becomes.

enum class content { none, json, multipart };

// One operation with the request it must cause and the answer it must give. The test compares
// every field, so a row also fixes what must be absent, such as a Request-Id or a Content-Type.
struct operation_case {
    const char* name;
    // Takes the abstract client and starts the operation with a callback that writes its result
    // into the log. The handle is passed back so that the caller decides how long to keep it.
    std::function<operation_handle(cloud_client&, answer_log&)> call;
    const char* method;
    const char* path;
    // Selects the Content-Type check; `none` demands that the header is missing altogether.
    content content_type;
    // Whether a Request-Id header must be there; false means that it must not be.
    bool request_id;
    std::string body; // as sent; the parts of a multipart body, as body_of writes them
    scripted_response reply;
    // The single line that the log must hold once the operation has answered.
    std::string answer;
};

// googletest prints a row through this operator when a test fails. Without it the report would
// show the raw bytes of the struct. It must be in the namespace of operation_case to be found.
std::ostream& operator<<(std::ostream& out, const operation_case& c)
{
    return out << c.name;
}

// The id 42 and the order 3 differ from the numbers that the calls pass in, so the expected "42#3"
// can come only from the reply.
const std::string action_reply = R"({"id": 42, "name": "Fix", "prompt": "Fix it", "orderIndex": 3, "data": null})";
// The half second in updatedAt does not appear in the expected answers, which show t=1735689600.
// The negative id shows that ids are read as signed numbers.
const std::string document_reply = R"({"id": -7, "name": "Notes", "contentType": "text/plain", "sizeBytes": 5,
                                       "updatedAt": 1735689600.5, "associatedChatSessionId": "c-9"})";

// Must stay below the two reply strings: objects in one source file are initialised from top to
// bottom, and the rows copy those strings. In the list_actions row the reply gives action 1 with
// order 2 and then action 2 with none; the answer is 2#0 before 1#2, so a missing order reads as 0
// and the list comes back sorted by order.
const operation_case operation_cases[] = {
    {"create_action",
     [](cloud_client& c, answer_log& log) {
         // Neither 99 nor 4 appears in the expected body, which carries only data, name and
         // prompt. The keys are in alphabetical order because nlohmann::json sorts them.
         return c.create_action({99, 4, L"Fix", L"Fix it", {{"shortcut", "Ctrl+1"}}}, log.record<user_action>());
     },
     "POST",
     "/api/actions",
     content::json,
     true,
     "{\n    \"data\": {\n        \"shortcut\": \"Ctrl+1\"\n    },\n    \"name\": \"Fix\",\n    \"prompt\": \"Fix "
     "it\"\n}",
     {201, action_reply},
     "42#3 Fix / Fix it null"},
    {"list_actions",
     [](cloud_client& c, answer_log& log) { return c.list_actions(log.record<std::vector<user_action>>()); },
     "GET",
     "/api/actions",
     content::none,
     false,
     "",
     {200, R"([{"id": 1, "name": "a", "prompt": "p", "orderIndex": 2}, {"id": 2, "name": "b", "prompt": "p"}])"},
     "[2#0 b / p null | 1#2 a / p null]"},
    {"update_action",
     [](cloud_client& c, answer_log& log) {
         // The 42 goes into the path and the 8 is not sent. An empty data object is written as
         // null, not as {}.
         return c.update_action({42, 8, L"Fix", L"Fix it", nlohmann::json::object()}, log.record<user_action>());
     },
     "PUT",
     "/api/actions/42",
     content::json,
     true,
     "{\n    \"data\": null,\n    \"name\": \"Fix\",\n    \"prompt\": \"Fix it\"\n}",
     {200, action_reply},
     "42#3 Fix / Fix it null"},
    {"update_actions_batch",
     [](cloud_client& c, answer_log& log) {
         // The entries go out in the order of the call and without their ids. The reply's order is
         // kept as well: 5#1 stays ahead of 4#0, where list_actions would have put the lower order
         // first.
         return c.update_actions_batch({{5, 0, L"B", L"b", 1}, {4, 0, L"A", L"a", nullptr}},
                                       log.record<std::vector<user_action>>());
     },
     "PUT",
     "/api/actions/batch",
     content::json,
     true,
     "{\n"
     "    \"actions\": [\n"
     "        {\n"
     "            \"data\": 1,\n"
     "            \"name\": \"B\",\n"
     "            \"prompt\": \"b\"\n"
     "        },\n"
     "        {\n"
     "            \"data\": null,\n"
     "            \"name\": \"A\",\n"
     "            \"prompt\": \"a\"\n"
     "        }\n"
     "    ]\n"
     "}",
     {200, R"([{"id": 5, "name": "B", "prompt": "b", "orderIndex": 1}, {"id": 4, "name": "A", "prompt": "a"}])"},
     "[5#1 B / b null | 4#0 A / a null]"},
    {"delete_action",
     [](cloud_client& c, answer_log& log) { return c.delete_action(-3, log.record<bool>()); },
     "DELETE",
     "/api/actions/-3",
     content::none,
     true,
     "",
     {204, ""},
     "true"},
    {"execute_action",
     [](cloud_client& c, answer_log& log) { return c.execute_action(7, L"Some \u00e9", log.record<std::wstring>()); },
     "POST",
     "/api/actions/7/execute",
     content::json,
     true,
     "{\n    \"text\": \"Some \xC3\xA9\"\n}",
     {200, R"({"text": "Done"})"},
     "Done"},
    {"get_documents",
     [](cloud_client& c, answer_log& log) {
         // The reply is the shared document wrapped in an array, so the list reader must give the
         // same text for it as the single-document operations, only in brackets.
         return c.get_documents(log.record<std::vector<cloud_client::document>>());
     },
     "GET",
     "/api/documents",
     content::none,
     false,
     "",
     {200, "[" + document_reply + "]"},
     "[-7 Notes text/plain 5B t=1735689600 chat=c-9]"},
    {"create_document",
     [](cloud_client& c, answer_log& log) {
         // The name is sent twice, as the file name of the "file" part and as the content of the
         // "name" part.
         return c.create_document(L"Notes", bytes_of("hello"), "text/plain", log.record<cloud_client::document>());
     },
     "POST",
     "/api/documents",
     content::multipart,
     false,
     "file (file \"Notes\", text/plain): hello | name: Notes",
     {201, document_reply},
     "-7 Notes text/plain 5B t=1735689600 chat=c-9"},
    {"load_document",
     [](cloud_client& c, answer_log& log) { return c.load_document(-7, log.record<std::vector<std::byte>>()); },
     "GET",
     "/api/documents/-7/content",
     content::none,
     false,
     "",
     {200, "not JSON {"},
     "bytes 'not JSON {'"},
    {"update_document",
     [](cloud_client& c, answer_log& log) {
         // A missing chat id is written as an explicit null, so this call sends a value for the
         // association even though the caller named only a new name.
         return c.update_document(5, L"Renamed", std::nullopt, log.record<cloud_client::document>());
     },
     "PATCH",
     "/api/documents/5",
     content::json,
     false,
     "{\n    \"associatedChatSessionId\": null,\n    \"name\": \"Renamed\"\n}",
     {200, document_reply},
     "-7 Notes text/plain 5B t=1735689600 chat=c-9"},
    {"save_document",
     [](cloud_client& c, answer_log& log) {
         // The CR LF inside the content must arrive as it is, although line breaks also delimit
         // the parts of a multipart body.
         return c.save_document(5, L"Notes", bytes_of("a\r\nb"), "text/plain", log.record<cloud_client::document>());
     },
     "PUT",
     "/api/documents/5",
     content::multipart,
     false,
     "file (file \"Notes\", text/plain): a\r\nb | name: Notes",
     {200, document_reply},
     "-7 Notes text/plain 5B t=1735689600 chat=c-9"},
    {"delete_document",
     [](cloud_client& c, answer_log& log) { return c.delete_document(12, log.record<bool>()); },
     "DELETE",
     "/api/documents/12",
     content::none,
     false,
     "",
     {200, "not JSON"},
     "true"},
};

// Joins the fixture to the row parameter, so each row runs as a test of its own with a fresh
// server and client.
class actions_documents_operation : public actions_documents_over_http,
                                    public ::testing::WithParamInterface<operation_case> {};

// Scripts the reply, starts the operation, waits for its one answer, and then takes the recorded
// request apart: line, body, credentials, Request-Id and content type.
TEST_P(actions_documents_operation, sends_its_request_and_reads_the_reply)
{
    const operation_case& c = GetParam();
    // The reply has to be in place before the call, as the request may reach the server as soon as
    // events run.
    server.on(c.method, c.path, c.reply);
    answer_log log;
    operation_handle handle = c.call(client, log);
    // Callers rely on the callback not running inside the call itself; the log can fill only once
    // the wait below lets events through.
    EXPECT_TRUE(log.lines.empty());
    ASSERT_TRUE(wait_for_answers(log, 1));
    // Compares the whole list, so a second answer that had already arrived would fail here too.
    EXPECT_EQ(log.lines, std::vector<std::string>{c.answer});

    // Stops the test on a wrong count, because the next line needs a request at index 0.
    ASSERT_EQ(server.request_count(), 1u);
    const recorded_request request = server.requests().at(0);
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.path);
    EXPECT_EQ(body_of(request), c.body);

    EXPECT_EQ(request.header("X-User-Login"), "user@example.com");
    EXPECT_EQ(request.header("X-User-Key"), "key-1");
    // Checked in both directions: a Request-Id on an operation that should not carry one fails as
    // well.
    EXPECT_EQ(request.has_header("Request-Id"), c.request_id);
    if (c.request_id) {
        EXPECT_TRUE(is_uuid(request.header("Request-Id"))) << request.header("Request-Id");
    }
    switch (c.content_type) {
    case content::none:
        EXPECT_FALSE(request.has_header("Content-Type")) << request.header("Content-Type");
        break;
    case content::json:
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        break;
    case content::multipart:
        // 56 is the 20 characters of "----quobit-boundary-" plus the 36 of a UUID, so nothing can
        // follow the UUID unnoticed.
        EXPECT_EQ(boundary_of(request).size(), 56u) << request.header("Content-Type");
        EXPECT_EQ(boundary_of(request).rfind("----quobit-boundary-", 0), 0u);
        // Skips the 20-character prefix and checks that the rest is a UUID.
        EXPECT_TRUE(is_uuid(boundary_of(request).substr(20)));
        break;
    }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores, as googletest demands.
INSTANTIATE_TEST_SUITE_P(actions_and_documents, actions_documents_operation, ::testing::ValuesIn(operation_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST_F(actions_documents_over_http, each_upload_and_each_action_request_is_new)
{
    // Both calls of each pair below use the same arguments, so a boundary or an id that differs
    // must have been made anew for the request.
    server.on("POST", "/api/documents", {201, document_reply});
    server.on("DELETE", "/api/actions/1", {204, ""});
    answer_log log;
    // The returned handles are dropped at once. That does not cancel anything, as the wait for all
    // four answers shows.
    client.create_document(L"a", {}, "text/plain", log.record<cloud_client::document>());
    client.create_document(L"a", {}, "text/plain", log.record<cloud_client::document>());
    client.delete_action(1, log.record<bool>());
    client.delete_action(1, log.record<bool>());
    ASSERT_TRUE(wait_for_answers(log, 4));
    std::vector<std::string> boundaries;
    std::vector<std::string> request_ids;
    for (const recorded_request& request : server.requests()) {
        // The four requests may be recorded in any order, so they are sorted by method: the
        // uploads are the POSTs and the rest are the deletions.
        if (request.method == "POST")
            boundaries.push_back(boundary_of(request));
        else
            request_ids.push_back(request.header("Request-Id"));
    }
    // Both lists are indexed below, so a missing request must end the test here.
    ASSERT_EQ(boundaries.size(), 2u);
    ASSERT_EQ(request_ids.size(), 2u);
    EXPECT_NE(boundaries[0], boundaries[1]);
    EXPECT_NE(request_ids[0], request_ids[1]);
}

// The file name sits in a quoted header value, where a quote or line break would end it early. It
// is percent-escaped there, while the "name" part carries the same name unescaped as its content.
TEST_F(actions_documents_over_http, a_name_with_quotes_line_breaks_or_backslashes_stays_inside_its_parts)
{
    struct row {
        std::wstring name;
        std::string name_utf8;
        // The file name with its escapes still in place: a\"b becomes a%5C%22b, with %5C for the
        // backslash and %22 for the quote. Letters outside ASCII stay as UTF-8.
        std::string filename;
    };
    const std::vector<row> rows = {
        {L"My \"best\"\r\nX-Injected: 1\r\n\r\n\u00e9", "My \"best\"\r\nX-Injected: 1\r\n\r\n\xC3\xA9",
         "My %22best%22%0D%0AX-Injected: 1%0D%0A%0D%0A\xC3\xA9"},
        // A backslash before the closing quote would escape it for a strict parser.
        {L"C:\\notes\\", "C:\\notes\\", "C:%5Cnotes%5C"},
        {L"a\\\"b", "a\\\"b", "a%5C%22b"},
    };
    server.on("POST", "/api/documents", {201, document_reply});
    // Content chosen to upset a parser: a line that begins like a boundary, and a NUL byte.
    const char raw_content[] = "line 1\r\n--not a boundary\r\n\0end";
    // The length is given because a plain C string would end at the NUL. The minus one removes
    // only the terminator that the compiler adds.
    const std::string content(raw_content, sizeof raw_content - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(r.name_utf8);
        answer_log log;
        client.create_document(r.name, bytes_of(content), "text/plain", log.record<cloud_client::document>());
        ASSERT_TRUE(wait_for_answers(log, 1));
        EXPECT_EQ(log.lines.at(0), "-7 Notes text/plain 5B t=1735689600 chat=c-9");

        // The server keeps the requests of earlier rows. Each row sends one and waits for its
        // answer, so row i owns request i.
        const recorded_request request = server.requests().at(i);
        ASSERT_EQ(request.parts.size(), 2u) << request.body;
        // Finds the parts by name, since their order is not what is tested. If neither part has
        // the wanted name, the name checks below fail.
        const support::recorded_part& file = request.parts[0].name == "file" ? request.parts[0] : request.parts[1];
        const support::recorded_part& name_part = request.parts[0].name == "name" ? request.parts[0] : request.parts[1];
        EXPECT_EQ(name_part.name, "name");
        EXPECT_EQ(name_part.content, r.name_utf8);
        EXPECT_EQ(file.name, "file");
        EXPECT_EQ(file.content, content);
        EXPECT_EQ(file.content_type, "text/plain");
        EXPECT_EQ(file.filename, r.filename);
    }
}

TEST_F(actions_documents_over_http, bytes_that_are_not_utf8_are_replaced_and_the_request_still_goes_out)
{
    server.on("PUT", "/api/actions/batch", {200, "[]"});
    server.on("POST", "/api/chat/c-1/message/tools", {200, R"({"type": "message", "content": "ok"})"});
    answer_log log;
    // The bytes FF and FE cannot occur anywhere in UTF-8.
    client.update_actions_batch({{1, 0, L"A", L"a", {{"icon", "\xFF\xFE"}}}}, log.record<std::vector<user_action>>());
    // C3 opens a two-byte character, but the string ends right after it, so this is a truncated
    // sequence and not a foreign byte.
    client.send_tools_result(L"c-1", "call-\xC3", L"get_text", L"text", cloud_client::access_mode::read,
                             log.record<cloud_client::tools_message_response>());
    ASSERT_TRUE(wait_for_answers(log, 2));
    std::sort(log.lines.begin(), log.lines.end()); // the replies may come in either order
    // After sorting, "[]" comes first because '[' is a lower character code than 't'.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"[]", "type 0 'ok' tool '' call '' args ''"}));

    ASSERT_EQ(server.request_count(), 2u);
    for (const recorded_request& request : server.requests()) {
        SCOPED_TRACE(request.path);
        // U+FFFD stands in for what could not be written.
        EXPECT_NE(request.body.find("\xEF\xBF\xBD"), std::string::npos) << request.body;
        // With exceptions turned off, a body that cannot be parsed gives a discarded value, and
        // the check reports it instead of a throw ending the test.
        EXPECT_FALSE(nlohmann::json::parse(request.body, nullptr, false).is_discarded());
    }
}

// A document opens with all of its content or fails: a compressed body that
// broke off is never content, and the list of documents fails with the
// transfer's message, not as a reply that could not be read.
TEST_F(actions_documents_over_http, a_document_loads_only_its_whole_content)
{
    // The line has 56 characters; 300000 of them make 16.8 million, enough for the body to arrive
    // in many pieces even when compressed.
    const std::string text =
        support::repeated(std::string("A line of the document that the cloud keeps, once more.\n"), 300000);
    const std::string encoded = support::gzipped(text);
    struct load_case {
        const char* name;
        bool chunked;
        // How many compressed bytes go out before the connection drops; no value sends them all.
        std::optional<std::size_t> sent;
    };
    const std::vector<load_case> cases = {
        {"whole", false, std::nullopt},
        {"whole, chunked", true, std::nullopt},
        {"cut at 80 %", false, encoded.size() * 8 / 10},
        {"chunked, cut at 80 %", true, encoded.size() * 8 / 10},
    };
    // Counts up with each case, so every case asks for a path of its own and gets its own scripted
    // reply.
    int id = 0;
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_response reply{200, encoded};
        reply.content_type = "application/octet-stream";
        reply.headers = {{"Content-Encoding", "gzip"}};
        if (c.chunked)
            reply.chunked = 16384;
        // The limit counts bytes of the compressed body, so the cut falls inside the gzip stream.
        reply.drop_after = c.sent;
        server.on("GET", "/api/documents/" + std::to_string(++id) + "/content", reply);

        // The outer optional tells "not answered yet" from "answered with an error". The result is
        // kept as it is, since the log would turn millions of bytes into text.
        std::optional<quobit::async::async_result<std::vector<std::byte>>> loaded;
        operation_handle handle =
            client.load_document(id, [&](const quobit::async::async_result<std::vector<std::byte>>& r) { loaded = r; });
        ASSERT_TRUE(support::wait_until([&] { return loaded.has_value(); }));

        if (!c.sent) {
            ASSERT_TRUE(loaded->value) << std::string(loaded->error.begin(), loaded->error.end());
            // The sizes are compared first because std::equal walks the full length of the text
            // and would run past the end of a shorter result. A plain true or false also keeps the
            // content out of the failure message.
            EXPECT_TRUE(loaded->value->size() == text.size()
                        && std::equal(text.begin(), text.end(), loaded->value->begin(),
                                      [](char a, std::byte b) { return static_cast<std::byte>(a) == b; }))
                << loaded->value->size() << " bytes of " << text.size();
        } else {
            EXPECT_FALSE(loaded->value) << loaded->value->size() << " bytes of " << text.size();
            EXPECT_FALSE(loaded->error.empty());
        }
    }

    // Builds 2000 valid entries, so the only thing wrong with the reply is that it breaks off.
    std::string list = "[";
    for (int i = 0; i < 2000; ++i)
        list += std::string(i ? ", " : "") + R"({"id": )" + std::to_string(i)
            + R"(, "name": "Notes", "contentType": "text/plain", "sizeBytes": 5, "updatedAt": 1700000000})";
    list += "]";
    const std::string list_encoded = support::gzipped(list);
    scripted_response cut_list{200, list_encoded};
    cut_list.content_type = "application/octet-stream";
    cut_list.headers = {{"Content-Encoding", "gzip"}};
    cut_list.drop_after = list_encoded.size() * 8 / 10;
    server.on("GET", "/api/documents", cut_list);
    answer_log log;
    operation_handle handle = client.get_documents(log.record<std::vector<cloud_client::document>>());
    ASSERT_TRUE(wait_for_answers(log, 1));
    // The transfer's failure has to win over the parser's: a cut list must not be handed on and
    // then blamed on its JSON.
    EXPECT_EQ(log.lines.at(0).find("malformed JSON"), std::string::npos) << log.lines.at(0);
    EXPECT_EQ(log.lines.at(0).rfind("error: ", 0), 0u) << log.lines.at(0);
}

TEST_F(actions_documents_over_http, a_cancelled_operation_never_answers)
{
    server.on("GET", "/api/documents", {200, "[]"});
    server.on("GET", "/api/actions", {200, "[]"});
    answer_log log;
    operation_handle cancelled = client.get_documents(log.record<std::vector<cloud_client::document>>());
    // Cancelled before any event has run, so the request has had no chance to be answered.
    cancelled.cancel_and_release();
    // Both replies are "[]", so the final check counts lines: one line means that the cancelled
    // operation stayed silent.
    client.list_actions(log.record<std::vector<user_action>>());
    ASSERT_TRUE(wait_for_answers(log, 1));
    // Wait for the client to free the cancelled request: it reported nothing.
    ASSERT_TRUE(support::wait_until([&] { return http.live_request_count() == 0; }));
    EXPECT_EQ(log.lines, std::vector<std::string>{"[]"});
}

TEST_F(actions_documents_over_http, answers_arrive_after_the_client_is_gone)
{
    server.on("GET", "/api/documents/3/content", {200, "abc"});
    answer_log log;
    {
        // Shares the fixture's HTTP client and queue, which outlive it; they carry the request to
        // its end after the block closes.
        http_cloud_client short_lived(http, queue);
        short_lived.set_base_url(wide(server.url()));
        // The handle is dropped here and the client a line later, so only the pending request
        // still holds the callback.
        short_lived.load_document(3, log.record<std::vector<std::byte>>());
    }
    ASSERT_TRUE(wait_for_answers(log, 1));
    EXPECT_EQ(log.lines.at(0), "bytes 'abc'");
}

} // namespace
