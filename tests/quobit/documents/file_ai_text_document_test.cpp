#include "quobit/documents/file_ai_text_document.h"
#include "quobit/documents/replacing_file.h"
#include "quobit/runtime/string_converter.h"
#include "support/ai_text_parts.h"
#include "support/file_size_limit.h"
#include "support/manual_event_queue.h"
#include "support/without_write_rights.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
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

        auto handle = doc->save(completion());
        // Marked saved inside the call, before the completion.
        EXPECT_FALSE(doc->is_modified());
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
    }
    queue.impl().run_pending();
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
    std::error_code open_temporary_file(quobit::replacing_file&) override { return std::make_error_code(refusal_); }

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

} // namespace
