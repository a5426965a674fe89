/*
 * Checks how a document is resolved to the content behind it. A document that is complete from the
 * start stands for itself, while a loadable one stands for what it loaded, and for nothing while
 * loading or after a failure. The typed lookup adds a cast to this, so a wrong type gives null
 * just as absent content does. The scripted documents let each test decide when a load finishes or
 * fails.
 */
#include "quobit/session/document_content.h"

#include "quobit/documents/cloud_document.h"
#include "quobit/documents/file_document.h"
#include "quobit/session/loadable_document.h"
#include "support/manual_event_queue.h"
#include "support/scripted_documents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quobit::cloud_document;
using quobit::content_as;
using quobit::content_of;
using quobit::document;
using quobit::file_document;
using quobit::loadable_of;

// The script is built from the log, so the log has to be declared first.
class document_content_test : public ::testing::Test {
protected:
    std::vector<std::wstring> log;
    support::document_script script{log};
    support::manual_event_queue queue;
};

TEST_F(document_content_test, a_document_with_its_content_from_the_start_is_its_own_content)
{
    support::scripted_file_document file(script, "/tmp/a.txt", L"a.txt");
    EXPECT_EQ(loadable_of(&file), nullptr);
    EXPECT_EQ(content_of(&file), &file);
    EXPECT_EQ(content_as<file_document>(&file), &file);
    EXPECT_EQ(content_as<cloud_document>(&file), nullptr);
    const document* constant = &file;
    EXPECT_EQ(content_as<file_document>(constant), &file);
}

TEST_F(document_content_test, a_loadable_document_has_no_content_while_it_loads_nor_after_a_failed_load)
{
    support::scripted_loadable_document loading(script, L"b.txt", queue);
    EXPECT_EQ(loadable_of(&loading), &loading);
    EXPECT_EQ(content_of(&loading), nullptr);
    EXPECT_EQ(content_as<file_document>(&loading), nullptr);

    loading.fail(L"no such file");
    EXPECT_EQ(content_of(&loading), nullptr);
    EXPECT_EQ(content_as<file_document>(&loading), nullptr);
}

TEST_F(document_content_test, a_loaded_document_s_content_is_what_it_loaded)
{
    support::scripted_loadable_document loadable(script, L"c.txt", queue);
    auto file = std::make_unique<support::scripted_file_document>(script, "/tmp/c.txt", L"c.txt");
    // The plain pointer is taken before finish() receives the ownership, as the unique_ptr is
    // empty afterwards. It lets the checks compare identity, not just equal contents.
    support::scripted_file_document* loaded = file.get();
    loadable.finish(std::move(file));
    EXPECT_EQ(loadable_of(&loadable), &loadable);
    EXPECT_EQ(content_of(&loadable), loaded);
    EXPECT_EQ(content_as<file_document>(&loadable), loaded);
    EXPECT_EQ(content_as<cloud_document>(&loadable), nullptr);
}

TEST_F(document_content_test, no_document_has_no_content)
{
    EXPECT_EQ(loadable_of(nullptr), nullptr);
    EXPECT_EQ(content_of(static_cast<document*>(nullptr)), nullptr);
    EXPECT_EQ(content_as<file_document>(static_cast<document*>(nullptr)), nullptr);
}

} // namespace
