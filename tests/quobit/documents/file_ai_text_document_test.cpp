#include "quobit/documents/file_ai_text_document.h"
#include "quobit/documents/replacing_file.h"
#include "quobit/documents/save_step_hook.h"
#include "quobit/platform/native_file.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/ai_text_parts.h"
#include "support/file_size_limit.h"
#include "support/gate.h"
#include "support/manual_event_queue.h"
#include "support/repeated_text.h"
#include "support/wait_until.h"
#include "support/without_write_rights.h"

#include <QDir>
#include <QTemporaryDir>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using quobit::file_ai_text_document;
using result_type = quobit::async::async_result<bool>;

std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class file_ai_text_document_test : public ::testing::Test {
protected:
    std::filesystem::path in_dir(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }

    std::unique_ptr<file_ai_text_document> make_document(const std::filesystem::path& path, const std::wstring& text)
    {
        auto parts = support::make_ai_text_parts(text, script, queue);
        auto doc = std::make_unique<file_ai_text_document>(path, L"Untitled 1", queue, std::move(parts.text),
                                                           std::move(parts.agent),
                                                           std::vector<quobit::net::cloud_client::chat_message>{});
        modified_connection = doc->modified_changed.connect([this](bool m) { modified_events.push_back(m); });
        return doc;
    }

    // Types at the end of the text.
    static void type_at_end(file_ai_text_document& doc, const std::wstring& text)
    {
        auto& parts = doc.get_text_document();
        const tmvc::position end = parts.model.end_position();
        parts.selection.set_selection(end, end);
        support::type_text(parts, text);
    }

    quobit::document::save_completion completion()
    {
        return [this](const result_type& r) { results.push_back(r); };
    }

    // Saves and checks that the completion runs later, then lets it run.
    result_type save(file_ai_text_document& doc)
    {
        auto handle = doc.save(completion());
        handle.release();
        EXPECT_TRUE(results.empty()) << "completed inside save";
        queue.impl().run_pending();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? result_type{} : results.back();
    }

    QTemporaryDir dir;
    support::manual_event_queue queue;
    support::fake_agent_script script;
    boost::signals2::scoped_connection modified_connection;
    std::vector<bool> modified_events;
    std::vector<result_type> results;
};

TEST_F(file_ai_text_document_test, writes_the_text_as_utf8_bytes_without_translation)
{
    struct bytes_case {
        std::wstring text;
        std::string bytes;
    };
    const std::vector<bytes_case> cases = {
        {L"", ""},
        {L"one\ntwo\nthree", "one\ntwo\nthree"},
        {L"a\n\nb\n", "a\n\nb\n"},
        {L"\u00e4\u20ac\n\xd83d\xde00", "\xc3\xa4\xe2\x82\xac\n\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto path = in_dir("doc.txt");
        write_bytes(path, "old content that is longer than any case");
        results.clear();
        modified_events.clear();

        const auto doc = make_document(path, L"");
        support::type_text(doc->get_text_document(), c.text);
        EXPECT_EQ(doc->is_modified(), !c.text.empty());

        // Marked saved once written, before the completion runs.
        auto handle = doc->save([&](const result_type& r) {
            EXPECT_FALSE(doc->is_modified());
            results.push_back(r);
        });
        EXPECT_TRUE(results.empty());
        queue.impl().run_pending();

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].value, std::optional<bool>(true));
        EXPECT_EQ(results[0].error, L"");
        EXPECT_EQ(read_bytes(path), c.bytes);
        const std::vector<bool> expected_events = c.text.empty() ? std::vector<bool>{} : std::vector<bool>{true, false};
        EXPECT_EQ(modified_events, expected_events);
    }
}

TEST_F(file_ai_text_document_test, unopenable_paths_fail_with_the_path_and_the_reason_and_keep_the_flag)
{
    struct open_case {
        std::filesystem::path path;
        std::string shown;
        // The system's words after the path; none without a file name.
        std::string reason;
    };
    const auto reason = [](std::errc e) { return ": " + std::make_error_code(e).message(); };
    const std::vector<open_case> cases = {
        {in_dir("missing") / "doc.txt", (in_dir("missing") / "doc.txt").string(),
         reason(std::errc::no_such_file_or_directory)},
        {{}, "", ""},
        {in_dir(""), in_dir("").string(), reason(std::errc::is_a_directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        results.clear();
        modified_events.clear();
        const auto doc = make_document(c.path, L"text");
        support::type_text(doc->get_text_document(), L"!");

        const result_type r = save(*doc);
        EXPECT_FALSE(r.value);
        EXPECT_EQ(r.error,
                  L"Can't open file " + quobit::utf8_to_wide(c.shown) + L" for writing"
                      + quobit::utf8_to_wide(c.reason));
        EXPECT_TRUE(doc->is_modified());
        EXPECT_EQ(modified_events, std::vector<bool>{true});
    }
    EXPECT_FALSE(std::filesystem::exists(in_dir("missing")));
}

TEST_F(file_ai_text_document_test, failed_write_leaves_the_old_file_and_the_flag)
{
    const auto path = in_dir("doc.txt");
    const std::string old_bytes = "the user's old text\nsecond line";
    write_bytes(path, old_bytes);
    const auto doc = make_document(path, std::wstring(200000, L'x'));
    support::type_text(doc->get_text_document(), L"!");

    result_type r;
    {
        support::file_size_limit limit(4096);
        if (!limit.active())
            GTEST_SKIP() << "no file size limit on this platform";
        auto handle = doc->save(completion());
        handle.release();
        queue.impl().run_pending();
    }
    ASSERT_EQ(results.size(), 1u);
    r = results[0];

    EXPECT_FALSE(r.value);
    // Says why: the system's words for a file past the size limit.
    const std::wstring shown = quobit::utf8_to_wide(path.string());
    const std::wstring reason = L": " + quobit::utf8_to_wide(std::make_error_code(std::errc::file_too_large).message());
    EXPECT_TRUE(r.error == L"Can't write file " + shown + reason || r.error == L"Can't flush file " + shown + reason)
        << quobit::wide_to_utf8(r.error);
    EXPECT_EQ(read_bytes(path), old_bytes);
    EXPECT_TRUE(doc->is_modified());
    EXPECT_EQ(modified_events, std::vector<bool>{true});
    // The temporary file is gone too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.txt"});
}

// A file system takes names up to 255 bytes; the temporary file of a save must
// not be what pushes a name past that. CJK letters take three bytes each, so
// such a name is some 83 letters long.
TEST_F(file_ai_text_document_test, names_up_to_the_file_systems_limit_are_saved_and_leave_no_temporary_file)
{
    const auto repeated = [](const std::string& piece, std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            out += piece;
        return out;
    };
    const std::string cjk = "\xe6\x96\x87"; // one letter, three bytes
    const std::string smile = "\xf0\x9f\x98\x80"; // four bytes, a surrogate pair in UTF-16
    const std::vector<std::string> names = {
        repeated("a", 245) + ".txt", // 249 bytes
        repeated("a", 250), // 250
        repeated("a", 251) + ".txt", // 255
        repeated(cjk, 83), // 249
        repeated(cjk, 83) + ".txt", // 253
        repeated(cjk, 84) + ".tx", // 255
        repeated(cjk, 85), // 255
        repeated(smile, 63) + "abc", // 255
    };
    for (const std::string& name : names) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::to_string(name.size()) + " bytes" + (existing ? ", over a file" : ", a new file"));
            ASSERT_LE(name.size(), 255u);
            QDir folder(dir.path());
            for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden))
                folder.remove(entry);
            const auto path = in_dir("") / std::filesystem::path(std::u8string(name.begin(), name.end()));
            if (existing)
                write_bytes(path, "old text");
            results.clear();
            const auto doc = make_document(path, L"");
            support::type_text(doc->get_text_document(), L"new\ntext");

            const result_type r = save(*doc);
            EXPECT_EQ(r.value, std::optional<bool>(true)) << quobit::wide_to_utf8(r.error);
            EXPECT_FALSE(doc->is_modified());
            EXPECT_EQ(read_bytes(path), "new\ntext");
            EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromStdString(name)});
        }
    }
}

TEST_F(file_ai_text_document_test, writes_the_line_ends_it_was_given)
{
    struct line_end_case {
        quobit::text::line_end line_end;
        std::wstring text;
        std::string bytes;
    };
    using quobit::text::line_end;
    const std::vector<line_end_case> cases = {
        {line_end::crlf, L"a\nb", "a\r\nb"},       {line_end::crlf, L"\n\nb\n", "\r\n\r\nb\r\n"},
        {line_end::crlf, L"one line", "one line"}, {line_end::crlf, L"", ""},
        {line_end::lf, L"a\nb", "a\nb"},           {line_end::cr, L"a\n\nb\n", "a\r\rb\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto path = in_dir("doc.txt");
        const auto doc = make_document(path, L"");
        EXPECT_EQ(doc->get_line_end(), line_end::lf) << "a new document writes line feeds";
        doc->set_line_end(c.line_end);
        support::type_text(doc->get_text_document(), c.text);
        results.clear();
        EXPECT_EQ(save(*doc).value, std::optional<bool>(true));
        EXPECT_EQ(read_bytes(path), c.bytes);
    }
}

// A file the user may write, in a folder where the user may not add a file (a
// shared or system folder): there is no room for a temporary file beside it,
// so it is written in place.
TEST_F(file_ai_text_document_test, a_file_in_a_folder_closed_to_the_user_is_written_in_place)
{
    namespace fs = std::filesystem;
    const fs::path top(dir.path().toStdString());
    const fs::path shared = in_dir("shared");
    const fs::path path = shared / "doc.txt";
    fs::create_directory(shared);
    write_bytes(path, "old text");
    const auto doc = make_document(path, L"");
    support::type_text(doc->get_text_document(), L"new text");
    constexpr int folder_open = 3;
    constexpr int unreachable = 4;

    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned) {
            const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec;
            fs::permissions(top, readable);
            fs::permissions(shared, readable & ~fs::perms::owner_write);
            fs::permissions(path,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        },
        [&] {
            if (!std::ifstream(path).is_open())
                return unreachable;
            if (std::ofstream(shared / "probe").is_open())
                return folder_open;
            auto handle = doc->save(completion());
            handle.release();
            queue.impl().run_pending();
            if (results.size() != 1 || !results[0].value) {
                std::cerr << "save failed: " << (results.empty() ? "no answer" : quobit::wide_to_utf8(results[0].error))
                          << '\n';
                return 1;
            }
            return 0;
        });
    // Back to the owner's rights, so that the folder can be removed.
    fs::permissions(shared, fs::perms::owner_all);
    fs::permissions(top, fs::perms::owner_all);
    std::string skipped = run.skipped;
    if (skipped.empty() && run.exit_code == unreachable)
        skipped = "the temporary folder cannot be reached by the user without rights";
    if (!skipped.empty()) {
        std::cerr << "Skipped the save in a folder closed to the user: " << skipped << '\n';
        GTEST_SKIP() << skipped;
    }
    ASSERT_NE(run.exit_code, folder_open) << "the user could add a file to the folder: nothing is shown";
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_bytes(path), "new text");
    EXPECT_EQ(QDir(QString::fromStdString(shared.string())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"doc.txt"});
}

// The save takes the text as it is when it starts; the user goes on editing
// while it writes. A change that comes before the worker has read the lines
// is the harder case: the lines are read then, before they change.
TEST_F(file_ai_text_document_test, an_edit_during_a_save_leaves_the_document_modified_and_the_file_as_taken)
{
    struct edit_case {
        const char* name;
        std::function<void(file_ai_text_document&)> edit;
        std::wstring text_after;
    };
    const std::vector<edit_case> cases = {
        {"typing", [](file_ai_text_document& doc) { type_at_end(doc, L"!"); }, L"old+!"},
        // Back to the old file's text, which is no longer the file's.
        {"undo", [](file_ai_text_document& doc) { doc.get_text_document().controller.undo(); }, L"old"},
    };
    const auto path = in_dir("doc.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(path, "old");
        results.clear();
        const auto doc = make_document(path, L"old");
        type_at_end(*doc, L"+");

        doc->save(completion()).release();
        c.edit(*doc);
        queue.impl().run_pending();

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].value, std::optional<bool>(true));
        EXPECT_EQ(read_bytes(path), "old+");
        EXPECT_EQ(doc->get_text_document().get_text(), c.text_after);
        EXPECT_TRUE(doc->is_modified());

        // The next save writes what the user sees, and then it is saved.
        results.clear();
        EXPECT_EQ(save(*doc).value, std::optional<bool>(true));
        EXPECT_EQ(quobit::utf8_to_wide(read_bytes(path)), c.text_after);
        EXPECT_FALSE(doc->is_modified());
    }
}

// Edits made while the save's worker runs, on its own thread: wherever the
// save is when they come (encoding a text of megabytes, or held at a step of
// its write), the file gets the text as it was at Ctrl+S, the editor keeps
// the edited text and the document stays modified.
class edit_during_save_test : public file_ai_text_document_test {
protected:
    void TearDown() override { quobit::save_step_hook::set_for_testing({}); }

    std::unique_ptr<file_ai_text_document> make_threaded_document(const std::filesystem::path& path,
                                                                  const std::wstring& text)
    {
        auto parts = support::make_ai_text_parts(text, script, threaded);
        return std::make_unique<file_ai_text_document>(path, L"Untitled 1", threaded, std::move(parts.text),
                                                       std::move(parts.agent),
                                                       std::vector<quobit::net::cloud_client::chat_message>{});
    }

    quobit::async::event_queue threaded{std::make_unique<quobit::ui::qt_event_queue_impl>()};
};

TEST_F(edit_during_save_test, the_file_gets_the_text_at_the_save_and_the_editor_keeps_the_edit)
{
    struct moment_case {
        const char* name;
        // Where the worker is held while the edit comes; none: not held, the
        // edit comes while it encodes a text of megabytes.
        std::optional<quobit::save_step> held_at;
    };
    const std::vector<moment_case> moments = {
        {"while the text is encoded", std::nullopt},
        {"encoded, nothing written yet", quobit::save_step::target_checked},
        {"the temporary file written", quobit::save_step::temporary_written},
        {"renamed over the file", quobit::save_step::renamed},
    };
    struct edit_case {
        const char* name;
        std::function<void(quobit::text::text_document&)> edit;
    };
    const std::vector<edit_case> edits = {
        {"keys at the end",
         [](quobit::text::text_document& text) {
             const tmvc::position end = text.model.end_position();
             text.selection.set_selection(end, end);
             support::type_text(text, L"xyz");
             text.controller.new_line();
         }},
        {"a paste of lines inside a line",
         [](quobit::text::text_document& text) {
             text.selection.set_selection({1, 2}, {1, 2});
             text.controller.replace_selection(u"pasted\nlines\n");
         }},
        // Back to the file's old text, which is not the one being saved.
        {"undo of the change before the save", [](quobit::text::text_document& text) { text.controller.undo(); }},
        {"undo, then keys",
         [](quobit::text::text_document& text) {
             text.controller.undo();
             text.selection.set_selection({0, 0}, {0, 0});
             support::type_text(text, L"ab");
         }},
        {"all erased",
         [](quobit::text::text_document& text) {
             text.selection.set_selection({0, 0}, text.model.end_position());
             text.controller.erase_selection();
         }},
    };
    const std::wstring small = L"first line\nsecond line\nthird";
    const std::wstring large = support::repeated(L"a line of the large text\n", 400000) + L"end";
    const auto path = in_dir("doc.txt");
    for (const moment_case& moment : moments)
        for (const edit_case& edit : edits) {
            SCOPED_TRACE(std::string(moment.name) + ", " + edit.name);
            write_bytes(path, "old");
            auto held = std::make_shared<support::gate>();
            quobit::save_step_hook::set_for_testing([held, at = moment.held_at](quobit::save_step step) {
                if (step == at)
                    held->wait();
            });
            const auto doc = make_threaded_document(path, moment.held_at ? small : large);
            quobit::text::text_document& text = doc->get_text_document();
            text.selection.set_selection({0, 1}, {0, 1});
            support::type_text(text, L"+");
            const std::wstring at_save = text.get_text();

            std::optional<result_type> result;
            doc->save([&result](const result_type& r) { result = r; }).release();
            if (moment.held_at) {
                ASSERT_TRUE(support::wait_until([&] { return held->waiting(); }));
            }
            edit.edit(text);
            const std::wstring edited = text.get_text();
            held->open();
            ASSERT_TRUE(support::wait_until([&] { return result.has_value(); }));

            EXPECT_EQ(result->value, std::optional<bool>(true));
            EXPECT_TRUE(quobit::utf8_to_wide(read_bytes(path)) == at_save);
            EXPECT_TRUE(text.get_text() == edited);
            EXPECT_FALSE(edited == at_save);
            EXPECT_TRUE(doc->is_modified());
        }
}

// Saves asked for while one writes wait for it, run in the order asked, and
// a save of the document's own file writes where the document is when its
// turn comes (after a Save As before it: the new file).
TEST_F(file_ai_text_document_test, saves_asked_for_during_a_save_run_after_it_in_order)
{
    const auto old_path = in_dir("old.txt");
    const auto new_path = in_dir("new.txt");
    write_bytes(old_path, "old");
    const auto doc = make_document(old_path, L"old");
    std::vector<std::string> order;
    const auto note = [&](const std::string& name) {
        return [&order, name](const result_type& r) { order.push_back(name + (r.value ? "" : " failed")); };
    };

    type_at_end(*doc, L" one");
    doc->save_as(new_path, note("save as")).release();
    type_at_end(*doc, L" two");
    doc->save(note("save")).release();
    EXPECT_TRUE(order.empty());
    queue.impl().run_pending();

    EXPECT_EQ(order, (std::vector<std::string>{"save as", "save"}));
    EXPECT_EQ(doc->get_path(), new_path);
    EXPECT_EQ(read_bytes(new_path), "old one two");
    EXPECT_EQ(read_bytes(old_path), "old");
    EXPECT_FALSE(doc->is_modified());
}

// A document closed before its save's worker has begun hands it the text:
// the file is written and the completion runs, and no worker reads the text
// of a document that is gone. A save still waiting for its turn goes with it.
TEST_F(file_ai_text_document_test, a_document_destroyed_before_its_worker_began_is_still_saved)
{
    const auto path = in_dir("doc.txt");
    write_bytes(path, "old");
    auto doc = make_document(path, L"old");
    type_at_end(*doc, L"+");
    doc->save(completion()).release();
    doc->save(completion()).release();
    type_at_end(*doc, L"!");
    doc.reset();
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, std::optional<bool>(true));
    EXPECT_EQ(read_bytes(path), "old+");
}

// Stands in for the system when the temporary file is made: it refuses with
// the given reason, and no file is made.
class refusing_file_document final : public file_ai_text_document {
public:
    refusing_file_document(const std::filesystem::path& path, support::ai_text_parts parts,
                           quobit::async::event_queue& queue, std::errc refusal)
        : ai_text_document(std::move(parts.text), std::move(parts.agent), {}), file_document(path, L"Untitled 1"),
          file_ai_text_document(path, L"Untitled 1", queue, nullptr, nullptr, {}), refusal_(refusal)
    {}

protected:
    temporary_file_opener temporary_file_opening() const override
    {
        return [refusal = refusal_](quobit::replacing_file&) { return std::make_error_code(refusal); };
    }

private:
    std::errc refusal_;
};

// A folder may refuse new files for want of the right (permission denied) or
// because it may not change at all (an immutable folder: not permitted); the
// file in it is then written in place. Any other failure to make the
// temporary file (a full disk) leaves the file as it was.
TEST_F(file_ai_text_document_test, a_refused_temporary_file_falls_back_to_writing_in_place_only_when_refused)
{
    struct refusal_case {
        std::errc refusal;
        bool written;
    };
    const std::vector<refusal_case> cases = {
        {std::errc::permission_denied, true},
        {std::errc::operation_not_permitted, true},
        {std::errc::no_space_on_device, false},
        {std::errc::io_error, false},
    };
    const auto path = in_dir("doc.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::make_error_code(c.refusal).message());
        write_bytes(path, "old text");
        results.clear();
        refusing_file_document doc(path, support::make_ai_text_parts(L"", script, queue), queue, c.refusal);
        support::type_text(doc.get_text_document(), L"new\ntext");

        const result_type r = save(doc);
        if (c.written) {
            EXPECT_EQ(r.value, std::optional<bool>(true));
            EXPECT_EQ(read_bytes(path), "new\ntext");
            EXPECT_FALSE(doc.is_modified());
        } else {
            EXPECT_FALSE(r.value);
            EXPECT_EQ(r.error,
                      L"Can't open file " + quobit::utf8_to_wide(path.string()) + L" for writing: "
                          + quobit::utf8_to_wide(std::make_error_code(c.refusal).message()));
            EXPECT_EQ(read_bytes(path), "old text");
            EXPECT_TRUE(doc.is_modified());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.txt"});
    }
}

TEST_F(file_ai_text_document_test, destroyed_before_its_completion_still_completes)
{
    auto doc = make_document(in_dir("doc.txt"), L"text");
    auto handle = doc->save(completion());
    handle.release();
    doc.reset();
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].value);
}

// A document closed while its save writes, on a worker, at any step of the
// write, goes at once: nothing waits for the worker. The save ends without
// the document and completes, and the file holds the text it took.
TEST_F(file_ai_text_document_test, a_document_closed_while_its_save_writes_goes_at_once_and_the_save_completes)
{
    using quobit::save_step;
    const std::vector<save_step> steps = {save_step::target_checked,    save_step::temporary_made,
                                          save_step::temporary_written, save_step::temporary_completed,
                                          save_step::temporary_synced,  save_step::renamed,
                                          save_step::folder_synced};
    quobit::async::event_queue workers(std::make_unique<quobit::ui::qt_event_queue_impl>());
    for (const save_step step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        auto held = std::make_shared<support::gate>();
        quobit::save_step_hook::set_for_testing([held, step](save_step reached) {
            if (reached == step)
                held->wait();
        });
        const auto path = in_dir("doc" + std::to_string(static_cast<int>(step)) + ".txt");
        write_bytes(path, "old");
        auto parts = support::make_ai_text_parts(L"old", script, workers);
        auto doc = std::make_unique<file_ai_text_document>(path, L"doc", workers, std::move(parts.text),
                                                           std::move(parts.agent),
                                                           std::vector<quobit::net::cloud_client::chat_message>{});
        type_at_end(*doc, L" and new");
        std::vector<result_type> told;
        doc->save([&told](const result_type& r) { told.push_back(r); }).release();
        ASSERT_TRUE(support::wait_until([&] { return held->waiting(); }));

        // A destruction that waited for the worker would wait for good: the
        // gate opens on its own only after a deadline that bounds a broken test.
        std::promise<void> gone;
        std::thread deadline([held, went = gone.get_future()] {
            if (went.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
                held->open();
        });
        doc.reset();
        gone.set_value();
        deadline.join();
        EXPECT_FALSE(held->passed()) << "the document waited for its save";

        held->open();
        ASSERT_TRUE(support::wait_until([&] { return !told.empty(); }));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].value, std::optional<bool>(true));
        EXPECT_EQ(read_bytes(path), "old and new");
    }
    quobit::save_step_hook::set_for_testing({});
}

// Owners, groups, modes and links as POSIX systems have them.
#if defined(__unix__) || defined(__APPLE__)
namespace file_keeping {

namespace fs = std::filesystem;
using quobit::platform::file_status;
using quobit::platform::native_file;

file_status status_of(const fs::path& path)
{
    file_status status;
    EXPECT_FALSE(native_file::status_of(QString::fromStdString(path.string()), status)) << path;
    return status;
}

QStringList entries_of(const fs::path& folder)
{
    return QDir(QString::fromStdString(folder.string())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A document whose text is `text`, unsaved, to be saved to `path`.
class keeping_test : public file_ai_text_document_test {
protected:
    std::unique_ptr<file_ai_text_document> edited_document(const fs::path& path, const std::wstring& text)
    {
        auto doc = make_document(path, L"");
        support::type_text(doc->get_text_document(), text);
        return doc;
    }
};

// The user opens a file through a link in a folder that is itself a link (as
// dotfile managers lay them out): the save goes into the file the system
// opened, never into a new file beside the link's folder as written.
TEST_F(keeping_test, a_save_through_a_link_in_a_linked_folder_replaces_the_file_the_system_opened)
{
    const fs::path top = fs::canonical(in_dir(""));
    fs::create_directories(top / "data/real/project");
    fs::create_directories(top / "data/real/shared");
    fs::create_directories(top / "home");
    write_bytes(top / "data/real/shared/doc.txt", "old text");
    std::error_code linked;
    fs::create_directory_symlink(top / "data/real/project", top / "home/project", linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();
    fs::create_symlink("../shared/doc.txt", top / "data/real/project/doc.txt");
    fs::create_symlink("missing.txt", top / "data/real/project/dangling.txt");
    fs::create_symlink("../../nowhere/doc.txt", top / "data/real/project/dangling_folder.txt");

    struct link_case {
        fs::path opened;
        // The file written; empty where the save fails.
        fs::path written;
        std::string reason;
    };
    const std::vector<link_case> cases = {
        {top / "home/project/doc.txt", top / "data/real/shared/doc.txt", ""},
        // A link to a missing file makes it, as the system would.
        {top / "home/project/dangling.txt", top / "data/real/project/missing.txt", ""},
        {top / "home/project/dangling_folder.txt",
         {},
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened.string());
        results.clear();
        const auto doc = edited_document(c.opened, L"new\ntext");
        const result_type r = save(*doc);
        if (c.written.empty()) {
            EXPECT_FALSE(r.value);
            EXPECT_EQ(quobit::wide_to_utf8(r.error),
                      "Can't open file " + c.opened.string() + " for writing: " + c.reason);
            EXPECT_TRUE(doc->is_modified());
            continue;
        }
        EXPECT_EQ(r.value, std::optional<bool>(true)) << quobit::wide_to_utf8(r.error);
        EXPECT_EQ(read_bytes(c.written), "new\ntext");
        EXPECT_EQ(read_bytes(c.opened), "new\ntext");
        EXPECT_TRUE(fs::is_symlink(c.opened));
    }
    // Nothing was made where the link's text alone would lead.
    EXPECT_FALSE(fs::exists(top / "home/shared"));
    EXPECT_FALSE(fs::exists(top / "data/nowhere"));
    EXPECT_EQ(entries_of(top / "data/real/shared"), QStringList{"doc.txt"});
}

// A shared project file of a group, a file with the set-group-id or sticky
// bit: the saved file keeps all of it, whoever owns it.
TEST_F(keeping_test, a_saved_file_keeps_its_owner_group_and_every_mode_bit)
{
    const bool root = ::geteuid() == 0;
    const std::vector<std::uint32_t> modes = {0644, 0664, 0600, 02664, 04755, 01666, 06775};
    struct owner_case {
        std::uint32_t owner;
        std::uint32_t group;
    };
    std::vector<owner_case> owners = {{::geteuid(), ::getegid()}};
    // Only root can hand a file to another user; the saving user (root)
    // can then give the new file that owner too.
    if (root)
        owners.push_back({65534, 65534});
    const fs::path path = in_dir("doc.txt");
    for (const owner_case& owner : owners) {
        for (const std::uint32_t mode : modes) {
            SCOPED_TRACE(std::to_string(owner.owner) + ":" + std::to_string(owner.group) + " mode 0"
                         + QString::number(mode, 8).toStdString());
            fs::remove(path);
            write_bytes(path, "old text");
            ASSERT_EQ(::chown(path.c_str(), owner.owner, owner.group), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            const file_status before = status_of(path);
            results.clear();
            const auto doc = edited_document(path, L"new text");
            EXPECT_EQ(save(*doc).value, std::optional<bool>(true));
            EXPECT_EQ(read_bytes(path), "new text");
            const file_status after = status_of(path);
            EXPECT_EQ(after.owner, before.owner);
            EXPECT_EQ(after.group, before.group);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(entries_of(in_dir("")), QStringList{"doc.txt"});
        }
    }
}

// Replaced under one name, a file with another name would keep the old text
// there.
TEST_F(keeping_test, a_file_with_another_name_is_written_in_place_under_both)
{
    const fs::path path = in_dir("doc.txt");
    const fs::path other = in_dir("other name.txt");
    write_bytes(path, "the old text, longer than the new");
    std::error_code linked;
    fs::create_hard_link(path, other, linked);
    if (linked)
        GTEST_SKIP() << "no hard links here: " << linked.message();
    for (const std::wstring& text : {std::wstring(L"short"), std::wstring(5000, L'x'), std::wstring()}) {
        SCOPED_TRACE(text.size());
        results.clear();
        const auto doc = edited_document(path, text);
        EXPECT_EQ(save(*doc).value, std::optional<bool>(true));
        EXPECT_EQ(read_bytes(path), quobit::wide_to_utf8(text));
        EXPECT_EQ(read_bytes(other), quobit::wide_to_utf8(text));
        EXPECT_EQ(fs::hard_link_count(path), 2u);
        EXPECT_TRUE(fs::equivalent(path, other));
        EXPECT_EQ(entries_of(in_dir("")), (QStringList{"doc.txt", "other name.txt"}));
    }
}

// The disk fills up (here: a file size limit) while a file is written in
// place: the old text stays whole, and the message says the system's reason.
TEST_F(keeping_test, a_write_in_place_that_fails_keeps_the_old_text_and_says_why)
{
    const fs::path path = in_dir("doc.txt");
    const fs::path other = in_dir("other.txt");
    const std::string old_bytes = "the user's old text\nsecond line\n";
    write_bytes(path, old_bytes);
    std::error_code linked;
    fs::create_hard_link(path, other, linked);
    if (linked)
        GTEST_SKIP() << "no hard links here: " << linked.message();
    const auto doc = edited_document(path, std::wstring(200000, L'x'));
    {
        support::file_size_limit limit(4096);
        if (!limit.active())
            GTEST_SKIP() << "no file size limit on this platform";
        doc->save(completion()).release();
        queue.impl().run_pending();
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].value);
    EXPECT_EQ(quobit::wide_to_utf8(results[0].error),
              "Can't write file " + path.string() + ": " + std::make_error_code(std::errc::file_too_large).message());
    EXPECT_EQ(read_bytes(path), old_bytes);
    EXPECT_EQ(fs::file_size(path), old_bytes.size());
    EXPECT_TRUE(doc->is_modified());
    EXPECT_EQ(entries_of(in_dir("")), (QStringList{"doc.txt", "other.txt"}));
}

// Files that a new file of the saving user can't replace as they are: another
// user's file, a file of a group the user is not in, a colleague's file in a
// shared folder with the sticky bit. Each is written in place and keeps its
// owner, group and mode; a file the user may not write says why.
TEST_F(keeping_test, files_a_new_file_could_not_keep_are_written_in_place_by_a_user_without_rights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can lay out other users' files";
    const fs::path top = in_dir("");
    struct user_case {
        const char* name;
        const char* folder;
        std::uint32_t folder_mode;
        // An owner of -1 is the user who saves.
        int owner;
        int group;
        std::uint32_t mode;
        bool saved;
    };
    const std::vector<user_case> cases = {
        {"another user's file", "open", 0777, 0, 0, 0666, true},
        // Not set-group-id: the system drops that bit whenever someone outside
        // the group writes the file, however it is written.
        {"a group the user is not in", "group", 0777, -1, 0, 0664, true},
        {"a colleague's file in a sticky folder", "sticky", 01777, 0, 0, 0666, true},
        {"a read-only file in a folder closed to the user", "closed", 0755, 0, 0, 0644, false},
    };
    std::vector<std::unique_ptr<file_ai_text_document>> docs;
    for (const auto& c : cases)
        docs.push_back(edited_document(top / c.folder / "doc.txt", L"new text"));
    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            fs::permissions(top, fs::perms::all);
            for (const auto& c : cases) {
                const fs::path folder = top / c.folder;
                fs::create_directory(folder);
                ::chmod(folder.c_str(), c.folder_mode);
                write_bytes(folder / "doc.txt", "old text");
                ::chown((folder / "doc.txt").c_str(), c.owner < 0 ? user : static_cast<unsigned>(c.owner),
                        static_cast<unsigned>(c.group));
                ::chmod((folder / "doc.txt").c_str(), c.mode);
            }
        },
        [&] {
            int wrong = 0;
            for (std::size_t i = 0; i < cases.size(); ++i) {
                results.clear();
                docs[i]->save(completion()).release();
                queue.impl().run_pending();
                const bool saved = results.size() == 1 && results[0].value;
                const std::string expected_error = "Can't open file " + (top / cases[i].folder / "doc.txt").string()
                    + " for writing: " + std::make_error_code(std::errc::permission_denied).message();
                if (saved != cases[i].saved
                    || (!saved && (results.empty() || quobit::wide_to_utf8(results[0].error) != expected_error))) {
                    std::cerr << cases[i].name << ": "
                              << (results.empty() ? "no answer" : quobit::wide_to_utf8(results[0].error)) << '\n';
                    wrong |= 1 << i;
                }
            }
            return wrong;
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = top / c.folder / "doc.txt";
        EXPECT_EQ(read_bytes(path), c.saved ? "new text" : "old text");
        const file_status after = status_of(path);
        if (c.owner >= 0) {
            EXPECT_EQ(after.owner, static_cast<std::uint32_t>(c.owner));
        }
        EXPECT_EQ(after.group, static_cast<std::uint32_t>(c.group));
        EXPECT_EQ(after.mode, c.mode);
        EXPECT_EQ(entries_of(top / c.folder), QStringList{"doc.txt"});
    }
}

} // namespace file_keeping
#endif

} // namespace
