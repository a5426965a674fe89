// Opening a file that is open already selects its tab, whichever name, link,
// linked folder or ".." leads to it, and saving a document onto a file that
// another tab holds leaves one tab on it: two tabs on one file would each
// save over what the other saved, and both would look saved. A tab holds the
// file it last read or wrote only while its path still leads there.

#include "manager_fixture.h"

#include "quobit/documents/file_ai_text_document.h"
#include "quobit/documents/path_text.h"
#include "quobit/documents/save_copy_folder.h"
#include "quobit/platform/file_identity.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/text/text_document.h"
#include "support/ai_text_parts.h"
#include "support/chat_counting_fake_cloud.h"
#include "support/without_write_rights.h"

#include <QTemporaryDir>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#endif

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

    // Opens the file and runs the turns until its text is there, no further:
    // the look at whether another tab holds it has not answered yet.
    quobit::document* open_until_loaded(const fs::path& path)
    {
        manager->open_file(path, [this, path] {
            return std::make_unique<quobit::loadable_file_ai_text_document>(path, L"", cloud, queue, settings,
                                                                            std::nullopt);
        });
        quobit::document* opened = manager->get_selected_document();
        while (!file_of(opened) && queue.impl().run_one()) {}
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

    // A new untitled document, loaded.
    quobit::document* open_new()
    {
        manager->new_document([this](const std::wstring& name) {
            return std::make_unique<quobit::loadable_file_ai_text_document>(fs::path(), name, cloud, queue, settings,
                                                                            std::nullopt);
        });
        quobit::document* opened = manager->get_selected_document();
        settle();
        return opened;
    }

    void type(quobit::document* doc, const std::wstring& text)
    {
        support::type_text(file_of(doc)->get_text_document(), text);
    }

    // A folder of its own holding real.txt ("disk text\n") and a second name
    // of it, hard.txt; real.txt open in a tab, changed ("holder ") if asked.
    quobit::document* open_in_new_folder(const fs::path& folder, bool changed)
    {
        fs::create_directory(folder);
        std::ofstream(folder / "real.txt") << "disk text\n";
        fs::create_hard_link(folder / "real.txt", folder / "hard.txt");
        quobit::document* holder = open(folder / "real.txt");
        if (changed && file_of(holder))
            type(holder, L"holder ");
        return holder;
    }

    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "<missing>";
    }

    void close_every_document()
    {
        for (quobit::document* doc : manager->get_documents())
            manager->do_remove_document(doc);
    }

    std::size_t count_in_log(const std::wstring& entry) const
    {
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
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

// Another program renames the file, or moves it aside for a new one under its
// name (as an editor's backup does): the file it moved opens in a tab of its
// own, and a save there writes that file, never the one now under the old
// name. Another name of the file that the tab's path still leads to selects
// the tab. The same where the file system keeps no time a file was made, which
// would tell a new file that got an old one's number apart.
TEST_F(one_file_one_tab_test, a_file_renamed_or_replaced_by_another_program_opens_in_a_tab_of_its_own)
{
    struct change_case {
        const char* name;
        std::function<void(const fs::path& folder)> change;
        const char* opened;
        bool own_tab;
        // What lone.txt holds at the end.
        const char* lone_text;
    };
    const std::vector<change_case> cases = {
        {"moved aside for a new file",
         [](const fs::path& folder) {
             fs::rename(folder / "lone.txt", folder / "lone.txt~");
             std::ofstream(folder / "lone.txt") << "fresh\n";
         },
         "lone.txt~", true, "fresh\n"},
        {"renamed", [](const fs::path& folder) { fs::rename(folder / "lone.txt", folder / "moved.txt"); }, "moved.txt",
         true, "<missing>"},
        // new.txt has the number lone.txt had: a name of it that the test
        // kept stands for a new file that got the deleted one's number.
        {"deleted, its number another file's",
         [](const fs::path& folder) {
             fs::remove(folder / "lone.txt");
             fs::rename(folder / "kept.txt", folder / "new.txt");
         },
         "new.txt", true, "<missing>"},
        {"another name of it", [](const fs::path&) {}, "kept.txt", false, "old\n"},
        {"moved aside, the new file opened through a linked folder",
         [](const fs::path& folder) {
             fs::rename(folder / "lone.txt", folder / "lone.txt~");
             std::ofstream(folder / "lone.txt") << "fresh\n";
         },
         "via/lone.txt", false, "fresh\n"},
    };
    struct births_hidden {
        explicit births_hidden(bool hidden) { quobit::platform::file_identity::hide_births_for_testing(hidden); }
        ~births_hidden() { quobit::platform::file_identity::hide_births_for_testing(false); }
    };
    for (const bool hidden : {false, true}) {
        const births_hidden births(hidden);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (hidden ? ", births hidden" : ""));
            const fs::path folder = top / (std::to_string(&c - cases.data()) + (hidden ? "h" : "k"));
            fs::create_directory(folder);
            std::ofstream(folder / "lone.txt") << "old\n";
            fs::create_hard_link(folder / "lone.txt", folder / "kept.txt");
            std::error_code linked;
            fs::create_directory_symlink(folder, folder / "via", linked);
            if (linked)
                GTEST_SKIP() << "no symbolic links here: " << linked.message();
            quobit::document* lone = open(folder / "lone.txt");
            ASSERT_NE(file_of(lone), nullptr);

            c.change(folder);
            quobit::document* opened = open(folder / c.opened);
            if (!c.own_tab) {
                EXPECT_EQ(manager->get_documents(), std::vector<quobit::document*>{lone});
                EXPECT_EQ(manager->get_selected_document(), lone);
            } else {
                ASSERT_EQ(manager->get_documents().size(), 2u);
                ASSERT_NE(opened, lone);
                ASSERT_NE(file_of(opened), nullptr);
                EXPECT_EQ(manager->get_selected_document(), opened);
                EXPECT_EQ(opened->get_name(), quobit::utf8_to_wide(c.opened));
                EXPECT_EQ(file_of(opened)->get_text_document().get_text(), L"old\n");
                type(opened, L"edit ");
                manager->save(opened, {});
                settle();
                EXPECT_EQ(read(folder / c.opened), "edit old\n");
            }
            EXPECT_EQ(read(folder / "lone.txt"), c.lone_text);
            close_every_document();
        }
    }
}

// Save As onto a file that another tab holds, by any of its names: the other
// tab is asked about as closing it would ask, and goes once the save has
// succeeded, whichever of the two tabs came first. Cancel saves nothing.
TEST_F(one_file_one_tab_test, a_save_as_onto_a_file_another_tab_holds_leaves_one_tab_on_it)
{
    struct save_as_case {
        const char* name;
        const char* target;
        bool holder_first;
        bool holder_changed;
        std::optional<quobit::close_action> answer;
    };
    const std::vector<save_as_case> cases = {
        {"the same path, no changes to ask about", "real.txt", true, false, std::nullopt},
        {"the same path, its changes let go", "real.txt", false, true, quobit::close_action::discard},
        {"the same path, its changes saved first", "real.txt", true, true, quobit::close_action::save},
        {"the same path, cancelled", "real.txt", true, true, quobit::close_action::cancel},
        {"another name, its changes let go", "hard.txt", true, true, quobit::close_action::discard},
        {"another name, cancelled", "hard.txt", false, true, quobit::close_action::cancel},
        {"a link", "link.txt", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = top / std::to_string(&c - cases.data());
        fs::create_directory(folder);
        std::ofstream(folder / "real.txt") << "disk text\n";
        fs::create_hard_link(folder / "real.txt", folder / "hard.txt");
        std::error_code linked;
        fs::create_symlink("real.txt", folder / "link.txt", linked);
        if (linked)
            GTEST_SKIP() << "no symbolic links here: " << linked.message();
        quobit::document* holder = c.holder_first ? open(folder / "real.txt") : nullptr;
        quobit::document* saving = open_new();
        if (!holder)
            holder = open(folder / "real.txt");
        ASSERT_NE(file_of(holder), nullptr);
        if (c.holder_changed)
            type(holder, L"holder ");
        type(saving, L"saved as");
        manager->set_selected_document(saving);

        ui.save_path = folder / c.target;
        ui.close_answer = c.answer;
        log.clear();
        logging = true;
        manager->save_as(saving, done());
        settle();
        logging = false;
        EXPECT_EQ(count_in_log(L"confirm_close real.txt"), c.answer ? 1u : 0u);
        EXPECT_EQ(count_in_log(L"confirm_written_over real.txt"), 0u) << "nothing changed since it was asked";
        if (c.answer == quobit::close_action::cancel) {
            EXPECT_EQ(count_in_log(L"done 0"), 1u);
            EXPECT_EQ(manager->get_documents().size(), 2u);
            EXPECT_TRUE(file_of(saving)->get_path().empty());
            EXPECT_TRUE(saving->is_modified());
            EXPECT_TRUE(holder->is_modified());
            EXPECT_EQ(read(folder / "real.txt"), "disk text\n");
        } else {
            EXPECT_EQ(count_in_log(L"done 1"), 1u);
            EXPECT_EQ(manager->get_documents(), std::vector<quobit::document*>{saving});
            EXPECT_EQ(manager->get_selected_document(), saving);
            EXPECT_EQ(read(folder / "real.txt"), "saved as");
            // Written into the file, which keeps its other name.
            EXPECT_EQ(read(folder / "hard.txt"), "saved as");
            // Saved again, it keeps what it saved: no other tab writes over it.
            type(saving, L", again");
            manager->save(saving, {});
            settle();
            EXPECT_FALSE(saving->is_modified());
            EXPECT_EQ(read(folder / c.target), "saved as, again");
        }
        close_every_document();
    }
}

// A tab on the file that a Save As writes that changes after it was asked
// about, or after it was found without changes, and before the file is
// written (a chat turn's edit, a text action's answer) is asked about again
// before it closes: closed, its changes go; kept, both tabs stay, and the
// save is told as done, the file holding what it wrote.
TEST_F(one_file_one_tab_test, a_holder_changed_after_it_was_asked_about_is_asked_again)
{
    enum class edited { not_again, while_asked, while_written };
    struct change_case {
        const char* name;
        // Changed before the Save As: asked about, and let go.
        bool changed_first;
        edited when;
        // The answer asked again; none: not asked again.
        std::optional<bool> close;
    };
    const std::vector<change_case> cases = {
        {"found unchanged, edited while written, closed", false, edited::while_written, true},
        {"found unchanged, edited while written, kept", false, edited::while_written, false},
        {"let go, edited while asked, closed", true, edited::while_asked, true},
        {"let go, edited while asked, kept", true, edited::while_asked, false},
        {"let go, edited while written, kept", true, edited::while_written, false},
        {"let go, not edited again", true, edited::not_again, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = top / ("again" + std::to_string(&c - cases.data()));
        quobit::document* holder = open_in_new_folder(folder, c.changed_first);
        quobit::document* saving = open_new();
        ASSERT_NE(file_of(holder), nullptr);
        type(saving, L"saved as");

        ui.save_path = folder / "real.txt";
        ui.close_answer.reset();
        ui.written_over_answer = c.close;
        log.clear();
        logging = true;
        manager->save_as(saving, done());
        ASSERT_TRUE(queue.impl().run_one()) << "the look at the tabs on the file";
        if (c.changed_first) {
            ASSERT_EQ(count_in_log(L"confirm_close real.txt"), 1u);
            if (c.when == edited::while_asked)
                type(holder, L"later ");
            ASSERT_TRUE(ui.answer_close(quobit::close_action::discard));
        }
        if (c.when == edited::while_written)
            type(holder, L"later ");
        settle();
        logging = false;

        EXPECT_EQ(count_in_log(L"confirm_written_over real.txt"), c.close ? 1u : 0u);
        EXPECT_EQ(count_in_log(L"done 1"), 1u);
        EXPECT_EQ(read(folder / "real.txt"), "saved as");
        EXPECT_FALSE(saving->is_modified());
        if (c.close.value_or(true)) {
            EXPECT_EQ(manager->get_documents(), std::vector<quobit::document*>{saving});
        } else {
            ASSERT_EQ(manager->get_documents(), (std::vector<quobit::document*>{holder, saving}));
            EXPECT_TRUE(holder->is_modified());
            EXPECT_NE(file_of(holder)->get_text_document().get_text().find(L"later "), std::wstring::npos);
        }
        close_every_document();
    }
    ui.written_over_answer.reset();
}

// A tab on the file that is saved elsewhere while it is looked at holds
// another file by then: a Save As onto its old file leaves it open, and a
// file opened again by another name opens in a tab of its own.
TEST_F(one_file_one_tab_test, a_holder_saved_elsewhere_during_the_look_is_not_closed_for_it)
{
    std::ofstream(top / "real.txt") << "disk text\n";
    fs::create_hard_link(top / "real.txt", top / "hard.txt");

    // A Save As onto the file, whose look is on its way when the tab on it
    // is saved elsewhere.
    quobit::document* holder = open(top / "real.txt");
    quobit::document* saving = open_new();
    ASSERT_NE(file_of(holder), nullptr);
    type(saving, L"saved as");
    ui.save_path = top / "real.txt";
    log.clear();
    logging = true;
    manager->save_as(saving, done());
    ui.save_path = top / "elsewhere.txt";
    manager->save_as(holder, {});
    settle();
    logging = false;
    EXPECT_EQ(count_in_log(L"done 1"), 1u);
    ASSERT_EQ(manager->get_documents(), (std::vector<quobit::document*>{holder, saving}));
    EXPECT_EQ(file_of(holder)->get_path(), top / "elsewhere.txt");
    EXPECT_EQ(read(top / "real.txt"), "saved as");
    close_every_document();

    // The file opened by another name while its tab is saved elsewhere.
    holder = open(top / "real.txt");
    ASSERT_NE(file_of(holder), nullptr);
    manager->open_file(top / "hard.txt", [this] {
        return std::make_unique<quobit::loadable_file_ai_text_document>(top / "hard.txt", L"", cloud, queue, settings,
                                                                        std::nullopt);
    });
    quobit::document* opened = manager->get_selected_document();
    // While the look runs (here, on the turn it takes), the user saves the
    // tab on the file elsewhere.
    bool saved_elsewhere = false;
    manager->set_before_holder_lookup_for_testing([&] {
        if (std::exchange(saved_elsewhere, true))
            return;
        ui.save_path = top / "elsewhere again.txt";
        manager->save_as(holder, {});
        queue.impl().run_pending();
    });
    settle();
    manager->set_before_holder_lookup_for_testing({});
    ASSERT_TRUE(saved_elsewhere);
    ASSERT_EQ(manager->get_documents(), (std::vector<quobit::document*>{holder, opened}));
    EXPECT_EQ(manager->get_selected_document(), opened);
    ASSERT_NE(file_of(opened), nullptr);
    EXPECT_EQ(file_of(opened)->get_path(), top / "hard.txt");
    EXPECT_EQ(file_of(holder)->get_path(), top / "elsewhere again.txt");
}

// A file opened again by another name and changed before the look found its
// tab (typed into, or edited by its assistant) asks which text to keep: one
// tab stays on the file, and no text goes without the user's word.
TEST_F(one_file_one_tab_test, a_file_opened_by_another_name_and_changed_at_once_asks_which_text_to_keep)
{
    struct keep_case {
        const char* name;
        bool keep_opened;
        bool holder_changed;
        // The answer about the holder's own changes, when it is closed.
        std::optional<quobit::close_action> close_answer;
    };
    const std::vector<keep_case> cases = {
        {"the new text kept", true, false, std::nullopt},
        {"the new text kept, the open tab's changes let go", true, true, quobit::close_action::discard},
        {"the open tab kept", false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = top / ("keep" + std::to_string(&c - cases.data()));
        quobit::document* holder = open_in_new_folder(folder, c.holder_changed);
        ASSERT_NE(file_of(holder), nullptr);

        log.clear();
        ui.close_answer = c.close_answer;
        ui.keep_text_answer.reset();
        quobit::document* opened = open_until_loaded(folder / "hard.txt");
        ASSERT_NE(file_of(opened), nullptr);
        type(opened, L"typed ");
        settle();
        ASSERT_EQ(count_in_log(L"choose_text hard.txt, real.txt"), 1u);
        EXPECT_EQ(manager->get_documents().size(), 2u) << "both, until the user has chosen";
        ASSERT_TRUE(ui.answer_keep_text(c.keep_opened));
        settle();
        EXPECT_EQ(count_in_log(L"confirm_close real.txt"), c.close_answer ? 1u : 0u);

        quobit::document* kept = c.keep_opened ? opened : holder;
        EXPECT_EQ(manager->get_documents(), std::vector<quobit::document*>{kept});
        EXPECT_EQ(manager->get_selected_document(), kept);
        manager->save(kept, {});
        settle();
        EXPECT_EQ(read(folder / "real.txt"), c.keep_opened ? "typed disk text\n" : "holder disk text\n");
        close_every_document();
    }
    ui.close_answer.reset();
}

// Just before the user is asked which text stays, the window puts what was
// typed at the tab asked about into its text, and that typing may close
// either tab (a shortcut among the keys). The question is asked only while
// both tabs are there; with one gone, the other stays on the file unasked.
TEST_F(one_file_one_tab_test, what_is_typed_just_before_the_question_is_in_the_text_asked_about)
{
    enum class at_question { type_on, close_opened, close_holder };
    struct typing_case {
        const char* name;
        at_question action;
        std::size_t questions;
        bool opened_stays;
        std::wstring text; // of the tab left
    };
    const std::vector<typing_case> cases = {
        {"more typed", at_question::type_on, 1, true, L"typed more disk text\n"},
        {"the tab asked about closed", at_question::close_opened, 0, false, L"disk text\n"},
        {"the other tab closed", at_question::close_holder, 0, true, L"typed disk text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = top / ("typing" + std::to_string(&c - cases.data()));
        quobit::document* holder = open_in_new_folder(folder, false);
        ASSERT_NE(file_of(holder), nullptr);

        log.clear();
        ui.keep_text_answer = true;
        quobit::document* opened = open_until_loaded(folder / "hard.txt");
        ASSERT_NE(file_of(opened), nullptr);
        type(opened, L"typed ");
        std::vector<quobit::document*> asked;
        boost::signals2::scoped_connection typing = manager->choosing_text_to_keep.connect([&](quobit::document* doc) {
            asked.push_back(doc);
            switch (c.action) {
            case at_question::type_on:
                type(doc, L"more ");
                break;
            case at_question::close_opened:
                manager->do_remove_document(doc);
                break;
            case at_question::close_holder:
                manager->do_remove_document(holder);
                break;
            }
        });
        settle();
        EXPECT_EQ(asked, std::vector<quobit::document*>{opened});
        EXPECT_EQ(count_in_log(L"choose_text hard.txt, real.txt"), c.questions);
        quobit::document* kept = c.opened_stays ? opened : holder;
        EXPECT_EQ(manager->get_documents(), std::vector<quobit::document*>{kept});
        EXPECT_EQ(manager->get_selected_document(), kept);
        EXPECT_FALSE(manager->is_finding_holders(kept));
        ASSERT_NE(file_of(kept), nullptr);
        EXPECT_EQ(file_of(kept)->get_text_document().get_text(), c.text);
        typing.disconnect();
        close_every_document();
    }
    ui.keep_text_answer.reset();
}

// A cloud document downloaded onto a file that a tab holds: that tab is asked
// about as closing it would ask, and goes once the file holds the download;
// Cancel writes nothing.
TEST_F(one_file_one_tab_test, a_download_onto_a_file_a_tab_holds_closes_that_tab)
{
    struct download_case {
        const char* name;
        const char* target;
        bool holder_changed;
        std::optional<quobit::close_action> answer;
    };
    const std::vector<download_case> cases = {
        {"no changes to ask about", "real.txt", false, std::nullopt},
        {"through another name, its changes let go", "hard.txt", true, quobit::close_action::discard},
        {"cancelled", "real.txt", true, quobit::close_action::cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = top / ("download" + std::to_string(&c - cases.data()));
        quobit::document* holder = open_in_new_folder(folder, c.holder_changed);
        ASSERT_NE(file_of(holder), nullptr);

        ui.download_path = folder / c.target;
        ui.close_answer = c.answer;
        manager->download_cloud_document(item(0));
        const std::string content = "cloud text";
        std::vector<std::byte> bytes;
        for (const char ch : content)
            bytes.push_back(static_cast<std::byte>(ch));
        storage.answer(storage.calls().size() - 1,
                       quobit::async::async_result<quobit::document_storage::content_type>{{}, bytes});
        settle();
        if (c.answer == quobit::close_action::cancel) {
            EXPECT_EQ(manager->get_documents(), std::vector<quobit::document*>{holder});
            EXPECT_TRUE(holder->is_modified());
            EXPECT_EQ(read(folder / "real.txt"), "disk text\n");
        } else {
            EXPECT_TRUE(manager->get_documents().empty());
            EXPECT_EQ(read(folder / "real.txt"), content);
        }
        close_every_document();
    }
    ui.download_path.reset();
}

#if defined(__unix__) || defined(__APPLE__)

// Someone lays a link in a shared folder (the system's temporary folder) to
// the user's private file: opening it is refused with the reason a save
// through it gets, whatever the machine's own setting, and the user's own
// file then opens in a tab of its own.
TEST_F(one_file_one_tab_test, a_link_another_user_laid_in_a_shared_folder_is_refused_on_open)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can lay out other users' links";
    constexpr unsigned stranger = 1;
    fs::create_directory(top / "shared");
    ASSERT_EQ(::chmod((top / "shared").c_str(), 01777), 0);
    fs::create_directory(top / "home");
    const fs::path victim = top / "home/victim.txt";
    std::ofstream(victim) << "private";
    const fs::path link = top / "shared/notes.txt";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), stranger, stranger), 0);

    const support::unprivileged_run run = support::run_without_rights(
        [&](unsigned user) {
            fs::permissions(top, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
            for (const fs::path& own : {top / "home", victim})
                if (::chown(own.c_str(), user, user) != 0)
                    std::perror("chown");
            fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        },
        [&] {
            quobit::document* planted = open(link);
            const auto* loadable = dynamic_cast<quobit::loadable_document*>(planted);
            const std::wstring expected = L"Failed to load document content: Can't open file \""
                + quobit::utf8_to_wide(link.string())
                + L"\": it leads through a link that another user made in a shared folder, which the system does "
                  L"not follow";
            if (!loadable || loadable->get_load_error() != expected) {
                std::fprintf(stderr, "load error: %s\n",
                             loadable ? quobit::wide_to_utf8(loadable->get_load_error()).c_str() : "none");
                return 1;
            }
            quobit::document* own = open(victim);
            if (own == planted || manager->get_documents().size() != 2 || !file_of(own)
                || file_of(own)->get_text_document().get_text() != L"private") {
                std::fprintf(stderr, "the user's own file did not open in a tab of its own\n");
                return 2;
            }
            return 0;
        });
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.exit_code, 0);
}

#endif

} // namespace
} // namespace session_test
