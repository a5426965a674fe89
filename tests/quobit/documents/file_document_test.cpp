/*
 * Checks which name a file document shows for a given path, and what saving it under another path
 * does to its path, its name and those listening for either. The fixture builds each document on
 * an event queue driven by hand, so a save's outcome arrives when a test runs the pending events.
 * Callbacks append to two shared lists, one of announced names and one of save results, and the
 * tests compare these with the document's own state. Saves write real files into a temporary
 * folder.
 */
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/runtime/string_converter.h"
#include "support/ai_text_parts.h"
#include "support/manual_event_queue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using quobit::file_ai_text_document;
using result_type = quobit::async::async_result<bool>;

class file_document_test : public ::testing::Test {
protected:
    std::filesystem::path in_dir(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }

    std::unique_ptr<file_ai_text_document> make_document(const std::filesystem::path& path,
                                                         const std::wstring& name = L"Untitled 1")
    {
        auto parts = support::make_ai_text_parts(L"text", script, queue);
        auto doc =
            std::make_unique<file_ai_text_document>(path, name, queue, std::move(parts.text), std::move(parts.agent),
                                                    std::vector<quobit::net::cloud_client::chat_message>{});
        // The fixture holds one connection: assigning it drops the previous one, so names are
        // recorded for the latest document made. Names set during construction come too early to
        // be recorded.
        name_connection = doc->name_changed.connect([this](const std::wstring& n) { names.push_back(n); });
        return doc;
    }

    quobit::document::save_completion completion()
    {
        return [this](const result_type& r) { results.push_back(r); };
    }

    // Runs a save_as whose handle is released at once, as the managers do.
    void save_as(quobit::file_document& doc, const std::filesystem::path& path)
    {
        const std::size_t before = results.size();
        doc.save_as(path, completion()).release();
        // Compares with the earlier count because a test may save repeatedly: in a second call one
        // result is already there.
        EXPECT_EQ(results.size(), before) << "completed inside save_as";
        queue.impl().run_pending();
    }

    QTemporaryDir dir;
    support::manual_event_queue queue;
    support::fake_agent_script script;
    boost::signals2::scoped_connection name_connection;
    std::vector<std::wstring> names;
    std::vector<result_type> results;
};

TEST_F(file_document_test, shown_name)
{
    struct name_case {
        std::filesystem::path path;
        std::wstring name;
    };
    // An empty path falls back to the name given. A path ending in a slash has no file name, so
    // the whole path is shown. In the last case the bytes f0 9f 98 80 (U+1F600) must become the
    // two UTF-16 units d83d and de00, even where wchar_t is wider.
    const std::vector<name_case> cases = {
        {{}, L"Untitled 1"}, {"/home/user/notes.txt", L"notes.txt"},
        {"notes", L"notes"}, {"/home/user/", L"/home/user/"},
        {"/", L"/"},         {"/home/user/\xc3\xa4\xf0\x9f\x98\x80.txt", L"\u00e4\xd83d\xde00.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(make_document(c.path)->get_name(), c.name);
    }
}

TEST_F(file_document_test, save_as_moves_the_document_and_announces_a_new_name)
{
    std::filesystem::create_directory(in_dir("other"));
    const auto doc = make_document({});

    save_as(*doc, in_dir("notes.txt"));
    EXPECT_EQ(doc->get_path(), in_dir("notes.txt"));
    EXPECT_EQ(doc->get_name(), L"notes.txt");
    EXPECT_EQ(names, std::vector<std::wstring>{L"notes.txt"});

    // Same file name in another folder: the shown name stays.
    save_as(*doc, in_dir("other") / "notes.txt");
    EXPECT_EQ(doc->get_path(), in_dir("other") / "notes.txt");
    EXPECT_EQ(names, std::vector<std::wstring>{L"notes.txt"});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].value && results[1].value);
    EXPECT_TRUE(std::filesystem::exists(in_dir("notes.txt")));
}

TEST_F(file_document_test, failed_save_as_changes_nothing)
{
    const auto doc = make_document(in_dir("doc.txt"));
    // The folder "missing" is never created, so opening the new file fails.
    save_as(*doc, in_dir("missing") / "new.txt");
    EXPECT_EQ(doc->get_path(), in_dir("doc.txt"));
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].value);
    // The system's reason follows.
    EXPECT_EQ(results[0].error,
              L"Can't open file " + quobit::utf8_to_wide((in_dir("missing") / "new.txt").string())
                  + L" for writing: No such file or directory");
}

TEST_F(file_document_test, document_closed_before_the_save_as_completion)
{
    auto doc = make_document({});
    doc->save_as(in_dir("notes.txt"), completion()).release();
    // The document goes before the queue runs: the result must still arrive, but no name is
    // announced.
    doc.reset();
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].value);
    EXPECT_TRUE(names.empty());
}

} // namespace
