// Opening a file tells of the copies that interrupted saves left of it, under
// any of its names; finding them looks up the file of every kept copy, and a
// copy of a file on a share that stops answering must not hold the window.

#include "quobit/documents/file_ai_text_document.h"
#include "quobit/documents/path_text.h"
#include "quobit/documents/save_copy_folder.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/chat_counting_fake_cloud.h"
#include "support/gate.h"
#include "support/in_memory_settings_storage.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"
#include "support/wait_for_background_work.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace session_test {
namespace {

namespace fs = std::filesystem;

// A manager whose files load, and whose copies are looked up, on workers of
// the program's own queue.
class left_save_copies_on_open_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = fs::canonical(utf::to_path(dir.path()));
        quobit::save_copy_folder::set(top / "copies");
    }

    void TearDown() override
    {
        quobit::save_copy_folder::set_before_lookup_for_testing({});
        quobit::save_copy_folder::set({});
        held->open();
    }

    quobit::document* open(const fs::path& path)
    {
        manager->open_file(path, [this, path] {
            return std::make_unique<quobit::loadable_file_ai_text_document>(path, L"", cloud, queue, settings,
                                                                            std::nullopt);
        });
        return manager->get_selected_document();
    }

    static bool loaded(quobit::document* doc)
    {
        auto* loadable = dynamic_cast<quobit::loadable_document*>(doc);
        return loadable && dynamic_cast<quobit::file_ai_text_document*>(loadable->get_loaded_document());
    }

    // Keeps a copy of the file's old text as a save that took `path` does.
    QString keep_copy(const fs::path& path)
    {
        QString copy;
        EXPECT_FALSE(quobit::save_copy_folder::keep(utf::path_to_qstring(path), "old", copy));
        return copy;
    }

    std::wstring told(const fs::path& file, const QString& copy) const
    {
        return L"left_save_copies " + quobit::path_to_wide(file) + L" -> " + quobit::path_to_wide(utf::to_path(copy));
    }

    std::size_t count_of(const std::wstring& entry) const
    {
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
    }

    QTemporaryDir dir;
    fs::path top;
    std::shared_ptr<support::gate> held = std::make_shared<support::gate>();
    quobit::async::event_queue queue{std::make_unique<quobit::ui::qt_event_queue_impl>()};
    std::vector<std::wstring> log;
    support::scripted_document_manager_ui ui{log};
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    support::scripted_document_list list{queue, settings, storage};
    support::chat_counting_fake_cloud cloud{queue};
    std::unique_ptr<quobit::multi_document_manager> manager =
        std::make_unique<quobit::multi_document_manager>(list, queue, ui, nullptr);
};

TEST_F(left_save_copies_on_open_test, a_copy_of_a_file_that_never_answers_holds_up_no_open)
{
    std::ofstream(top / "far.txt") << "text";
    std::ofstream(top / "doc.txt") << "half new, half old";
    std::ofstream(top / "other.txt") << "text";
    // The save took another name of the file: only its identity finds it.
    fs::create_hard_link(top / "doc.txt", top / "doc link.txt");
    keep_copy(top / "far.txt");
    const QString copy = keep_copy(top / "doc link.txt");

    // far.txt stands for a file on a share that stopped answering.
    auto on_ui_thread = std::make_shared<std::atomic<bool>>(false);
    quobit::save_copy_folder::set_before_lookup_for_testing(
        [held = held, on_ui_thread, ui_thread = QThread::currentThread(),
         far = utf::path_to_qstring(top / "far.txt")](const QString& file) {
            // Held on the UI thread, the test could never open the gate.
            if (QThread::currentThread() == ui_thread)
                *on_ui_thread = true;
            else if (file == far)
                held->wait();
        });

    quobit::document* doc = open(top / "doc.txt");
    ASSERT_TRUE(support::wait_until([&] { return loaded(doc) && (held->waiting() || *on_ui_thread); }));
    EXPECT_FALSE(*on_ui_thread) << "a kept copy's file was looked up on the UI thread";

    quobit::document* other = open(top / "other.txt");
    ASSERT_TRUE(support::wait_until([&] { return loaded(other); }));
    EXPECT_EQ(manager->get_selected_document(), other);
    EXPECT_EQ(count_of(told(top / "doc link.txt", copy)), 0u);

    held->open();
    ASSERT_TRUE(support::wait_until([&] { return count_of(told(top / "doc link.txt", copy)) > 0; }));
    // Told once: no other look-up tells of it after.
    ASSERT_TRUE(support::wait_for_background_work());
    EXPECT_EQ(count_of(told(top / "doc link.txt", copy)), 1u);
    EXPECT_FALSE(*on_ui_thread);
}

} // namespace
} // namespace session_test
