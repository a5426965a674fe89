// Opening a file that is open already selects its tab, whichever name, link,
// linked folder or ".." leads to it: two tabs on one file would each save
// over what the other saved, and both would look saved.

#include "manager_fixture.h"

#include "quobit/documents/file_ai_text_document.h"
#include "quobit/documents/path_text.h"
#include "quobit/documents/save_copy_folder.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "support/chat_counting_fake_cloud.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace session_test {
namespace {

namespace fs = std::filesystem;

class one_file_one_tab_test : public manager_fixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = fs::canonical(fs::path(dir.path().toStdString()));
        make_manager();
        logging = false;
    }

    quobit::document* open(const fs::path& path)
    {
        manager->open_file(path, [this, path] {
            return std::make_unique<quobit::loadable_file_ai_text_document>(path, L"", cloud, queue, settings,
                                                                            std::nullopt);
        });
        quobit::document* opened = manager->get_selected_document();
        settle();
        return opened;
    }

    void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            queue.impl().run_pending();
    }

    quobit::file_ai_text_document* file_of(quobit::document* doc) const
    {
        auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
        return loadable ? dynamic_cast<quobit::file_ai_text_document*>(loadable->get_loaded_document()) : nullptr;
    }

    QTemporaryDir dir;
    fs::path top;
    support::chat_counting_fake_cloud cloud{queue};
};

TEST_F(one_file_one_tab_test, a_file_opened_again_by_another_way_selects_its_tab)
{
    fs::create_directories(top / "dir/sub");
    std::ofstream(top / "dir/real.txt") << "text";
    std::ofstream(top / "dir/second.txt") << "text";
    std::error_code linked;
    fs::create_symlink("dir/real.txt", top / "link.txt", linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();
    fs::create_directory_symlink(top / "dir", top / "via");
    fs::create_hard_link(top / "dir/real.txt", top / "other name.txt");

    const std::vector<fs::path> ways = {top / "link.txt", top / "via/real.txt", top / "dir/sub/../real.txt",
                                        top / "other name.txt", top / "dir/real.txt"};
    for (const fs::path& first_way : {top / "dir/real.txt", top / "link.txt"}) {
        for (const fs::path& way : ways) {
            SCOPED_TRACE(first_way.string() + ", then " + way.string());
            quobit::document* first = open(first_way);
            ASSERT_NE(file_of(first), nullptr);
            open(top / "dir/second.txt");
            ASSERT_EQ(manager->get_documents().size(), 2u);

            open(way);
            EXPECT_EQ(manager->get_documents().size(), 2u);
            EXPECT_EQ(manager->get_selected_document(), first);
            for (quobit::document* doc : manager->get_documents())
                manager->do_remove_document(doc);
        }
    }
}

// A file saved under a new name is known by the file it wrote: opening that
// file through a link selects the document that saved it.
TEST_F(one_file_one_tab_test, a_document_saved_under_a_new_name_is_found_by_its_new_file)
{
    std::ofstream(top / "old.txt") << "text";
    std::error_code linked;
    fs::create_symlink("new.txt", top / "link to new.txt", linked);
    if (linked)
        GTEST_SKIP() << "no symbolic links here: " << linked.message();
    quobit::document* doc = open(top / "old.txt");
    ASSERT_NE(file_of(doc), nullptr);
    ui.save_path = top / "new.txt";
    manager->save_as(doc, {});
    settle();
    ASSERT_TRUE(fs::exists(top / "new.txt"));

    open(top / "link to new.txt");
    EXPECT_EQ(manager->get_documents().size(), 1u);
    EXPECT_EQ(manager->get_selected_document(), doc);
}

// A save cut short in place left a copy of the file's old text: opening the
// file tells where it lies, and so does the start of the program.
TEST_F(one_file_one_tab_test, opening_a_file_tells_of_the_copy_an_interrupted_save_left)
{
    quobit::save_copy_folder::set(top / "copies");
    std::ofstream(top / "doc.txt") << "half new, half old";
    std::ofstream(top / "other.txt") << "text";
    QString copy;
    ASSERT_FALSE(quobit::save_copy_folder::keep(QString::fromStdString((top / "doc.txt").string()), "old", copy));
    const std::wstring told = L"left_save_copies " + quobit::path_to_wide(top / "doc.txt") + L" -> "
        + quobit::path_to_wide(fs::path(copy.toStdString()));

    log.clear();
    logging = true;
    open(top / "other.txt");
    EXPECT_EQ(ui.errors(), std::vector<std::wstring>{});
    EXPECT_EQ(std::count(log.begin(), log.end(), told), 0);
    open(top / "doc.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), told), 1);
    manager->tell_of_left_save_copies();
    EXPECT_EQ(std::count(log.begin(), log.end(), told), 2);
    quobit::save_copy_folder::set({});
}

} // namespace
} // namespace session_test
