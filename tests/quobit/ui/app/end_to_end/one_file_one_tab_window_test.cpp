// One file in one tab, as the user meets it in the window: a tab on the file
// that a Save As writes, changed while the user was asked about it, is asked
// about again; a file opened by another name and typed into before its other
// tab was found asks which text to keep, and what is typed and pasted at its
// tab while it loads and its other tab is looked for lands, in order, in the
// tab that stays, or goes with the text the user lets go.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_text_document.h"
#include "quobit/session/document_content.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/open_documents/document_list_widget.h"
#include "quobit/ui/open_documents/document_tab_bar.h"
#include "quobit/ui/open_documents/document_tab_widget.h"
#include "support/ai_text_parts.h"
#include "support/gate.h"
#include "support/wait_for_background_work.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPoint>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::desktop_app_test;

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class one_file_one_tab_window_test : public desktop_app_test {
protected:
    quobit::text::text_document* text_of(quobit::document* doc) const
    {
        auto* ai = quobit::content_as<quobit::ai_text_document>(doc);
        return ai ? &ai->get_text_document() : nullptr;
    }

    struct two_names {
        QString first;
        QString second;
    };

    // "notes.txt" in `folder` with a second name (a hard link), "second
    // name.txt", open in a tab under its first; none if it did not open.
    std::optional<two_names> open_file_with_two_names(const QString& folder)
    {
        const QString path = write_file(folder + "/notes.txt", "disk text\n");
        const QString second = temp_path(folder + "/second name.txt");
        std::filesystem::create_hard_link(utf::to_path(path), utf::to_path(second));
        if (!open_file(path))
            return std::nullopt;
        return two_names{path, second};
    }

    // "notes.txt" open under its first name, and opened again under its
    // second, that tab held while it looks for the first; the look-up goes
    // on at the latest when this is gone.
    struct second_tab_held {
        two_names names;
        quobit::document* holder = nullptr;
        quobit::document* opened = nullptr;
        // Open once one of the two tabs has given way.
        std::size_t open_documents = 0;
        std::shared_ptr<support::gate> lookup = std::make_shared<support::gate>();
        ~second_tab_held() { lookup->open(); }
    };

    // None if a step of it failed.
    std::unique_ptr<second_tab_held> open_second_name_held(const QString& folder)
    {
        const auto names = open_file_with_two_names(folder);
        if (!names)
            return nullptr;
        auto held = std::make_unique<second_tab_held>();
        held->names = *names;
        held->holder = manager()->get_selected_document();
        held->open_documents = manager()->get_documents().size();
        manager()->set_before_holder_lookup_for_testing([lookup = held->lookup] { lookup->wait(); });
        if (!open_file(names->second) || !support::wait_until([&] { return held->lookup->waiting(); }))
            return nullptr;
        held->opened = manager()->get_selected_document();
        return held->opened != held->holder ? std::move(held) : nullptr;
    }

    // Lets the held look-up go on; true once one of the two tabs has given
    // way, the answers given to the questions meanwhile.
    bool let_lookup_end(second_tab_held& held)
    {
        held.lookup->open();
        const bool settled =
            support::wait_until([&] { return manager()->get_documents().size() == held.open_documents; });
        manager()->set_before_holder_lookup_for_testing({});
        theme->choose_answer = nullptr;
        return settled;
    }

    std::size_t questions_titled(const QString& title) const
    {
        return static_cast<std::size_t>(std::count_if(theme->boxes.begin(), theme->boxes.end(), [&](const auto& box) {
            return box.kind == support::recording_ui_theme::box_kind::question && box.title == title;
        }));
    }
};

// The tab on the file is asked about; while the user thinks it over, an
// edit reaches it (as a chat turn's or a text action's would). Once the file
// is written, that tab is asked about again: Discard closes it, Cancel keeps
// both tabs, and the save is told as done either way.
TEST_F(one_file_one_tab_window_test, a_tab_changed_while_asked_about_is_asked_again_once_its_file_is_written)
{
    struct answer_case {
        const char* name;
        QMessageBox::StandardButton again;
        std::size_t tabs;
    };
    const std::vector<answer_case> cases = {
        {"closed", QMessageBox::Discard, 1},
        {"kept", QMessageBox::Cancel, 2},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_file(QString("again-%1/notes.txt").arg(&c - cases.data()), "disk text\n");
        menu_action({"File", "New"})->trigger();
        ASSERT_TRUE(support::wait_until([&] { return current_editor() && title().startsWith("Untitled-"); }));
        quobit::document* saving = manager()->get_selected_document();
        QTest::keyClicks(current_editor(), "saved as");
        ASSERT_TRUE(open_file(path));
        quobit::document* holder = manager()->get_selected_document();
        QTest::keyClicks(current_editor(), "holder ");
        manager()->set_selected_document(saving);

        theme->save_file_answers.push_back(path);
        theme->question_answers.push_back(QMessageBox::Discard);
        menu_action({"File", "Save As..."})->trigger();
        // The user thinks the question over, the file being chosen.
        std::vector<std::function<void()>> held;
        theme->deliver = [&held](std::function<void()> answer) { held.push_back(std::move(answer)); };
        ASSERT_TRUE(support::wait_until([&] { return questions_titled("Unsaved changes") == 1; }));
        EXPECT_EQ(theme->boxes.back().text, "Do you want to save changes to \"notes.txt\"?");
        // An edit that reaches the tab while the question is open.
        support::type_text(*text_of(holder), L"later ");
        theme->deliver = nullptr;
        theme->question_answers.push_back(c.again);
        for (auto& answer : held)
            answer();
        // The file is written on a worker; the second question follows.
        ASSERT_TRUE(support::wait_until([&] { return questions_titled("Unsaved changes") == 2; }));
        settle();
        EXPECT_EQ(theme->boxes.back().text,
                  "The file of \"notes.txt\" has been written, and \"notes.txt\" has changed "
                  "since you were asked about it. Close it and discard its changes?");
        EXPECT_EQ(theme->boxes.back().default_button, QMessageBox::Cancel);
        EXPECT_EQ(read(path), "saved as");
        EXPECT_EQ(manager()->get_documents().size(), c.tabs + 1) << "with the window's first document";
        EXPECT_FALSE(saving->is_modified());
        EXPECT_EQ(title(), "notes.txt - Pelkora");
        if (c.tabs == 2) {
            EXPECT_EQ(text_of(holder)->get_text(), L"holder later disk text\n");
        }
        for (quobit::document* doc : manager()->get_documents())
            if (doc == saving || (c.tabs == 2 && doc == holder))
                manager()->close_document(doc, true);
        settle();
        theme->boxes.clear();
    }
}

// The file opened by a second name (a hard link) and typed into while the
// look at the tabs is slow to answer: the user says which text stays, and one
// tab on the file is left.
TEST_F(one_file_one_tab_window_test, a_file_opened_by_another_name_and_typed_into_at_once_asks_which_text_to_keep)
{
    struct keep_case {
        const char* name;
        QMessageBox::StandardButton answer;
        const char* kept;
        QByteArray saved;
    };
    const std::vector<keep_case> cases = {
        {"the typed text kept", QMessageBox::Yes, "second name.txt", "typed disk text\n"},
        {"the open tab kept", QMessageBox::No, "notes.txt", "disk text\n"},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto names = open_file_with_two_names(QString("keep-%1").arg(&c - cases.data()));
        ASSERT_TRUE(names);
        const QString& path = names->first;
        const QString& second = names->second;
        const std::size_t open_documents = manager()->get_documents().size();

        auto slow = std::make_shared<support::gate>();
        manager()->set_before_holder_lookup_for_testing([slow] { slow->wait(); });
        struct opener {
            std::shared_ptr<support::gate> gate;
            ~opener() { gate->open(); }
        } open_at_the_end{slow};
        ASSERT_TRUE(open_file(second));
        ASSERT_TRUE(support::wait_until([&] { return slow->waiting(); }));
        QTest::keyClicks(current_editor(), "typed ");
        theme->question_answers.push_back(c.answer);
        slow->open();
        ASSERT_TRUE(support::wait_until([&] { return questions_titled("File open twice") == 1; }));
        EXPECT_EQ(theme->boxes.back().text,
                  "\"second name.txt\" is the file that is open already as \"notes.txt\", and it was changed while "
                  "that was looked up. Keep the text of \"second name.txt\"? Yes closes \"notes.txt\"; No closes "
                  "\"second name.txt\" and discards its changes.");
        ASSERT_TRUE(support::wait_until([&] { return manager()->get_documents().size() == open_documents; }));
        manager()->set_before_holder_lookup_for_testing({});
        EXPECT_TRUE(title().startsWith(QString(c.kept))) << title().toStdString();

        QTest::keyClick(current_editor(), Qt::Key_S, Qt::ControlModifier);
        // Written on a worker.
        EXPECT_TRUE(support::wait_until([&] { return read(path) == c.saved; })) << read(path).toStdString();
        manager()->close_document(manager()->get_selected_document(), true);
        settle();
        theme->boxes.clear();
    }
}

// The file opened by a second name (a hard link) and typed at as the user
// does, at once: into its tab while the file loads, while its other tab is
// looked for, or both. The tab opened last gives way to the one that held the
// file first, and every key typed lands there, in order; nothing is asked.
// Where that tab is closed meanwhile, the keys land in the one opened last.
TEST_F(one_file_one_tab_window_test, keys_typed_while_a_file_opened_by_another_name_loads_land_in_the_tab_that_stays)
{
    struct typing_case {
        const char* name;
        QString while_loading;
        QString while_looking_up;
        bool holder_closed_meanwhile = false;
        // The user goes to another tab before the look-up ends.
        enum { stays, to_the_other_tab, to_a_new_tab } then = stays;
    };
    const std::vector<typing_case> cases = {
        {"while it loads", "typed at once ", ""},
        {"while its other tab is looked for", "", "typed at once "},
        {"both", "typed ", "at once "},
        {"the other tab closed meanwhile", "typed ", "at once ", true},
        {"both, then the other tab shown", "typed ", "at once ", false, typing_case::to_the_other_tab},
        {"both, then a new tab shown", "typed ", "at once ", false, typing_case::to_a_new_tab},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    const std::thread::id ui_thread = std::this_thread::get_id();
    const auto type_at_the_focus = [](const QString& typed) {
        if (typed.isEmpty())
            return;
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, typed);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto names = open_file_with_two_names(QString("typed-%1").arg(&c - cases.data()));
        ASSERT_TRUE(names);
        const QString& second = names->second;
        quobit::document* holder = manager()->get_selected_document();
        const std::size_t open_documents = manager()->get_documents().size();

        auto load = std::make_shared<support::gate>();
        auto lookup = std::make_shared<support::gate>();
        quobit::loadable_file_ai_text_document::set_before_read_for_testing(
            [load, ui_thread, target = utf::to_path(second)](const std::filesystem::path& read) {
                if (read == target && std::this_thread::get_id() != ui_thread)
                    load->wait();
            });
        manager()->set_before_holder_lookup_for_testing([lookup] { lookup->wait(); });
        struct opener {
            std::vector<std::shared_ptr<support::gate>> gates;
            ~opener()
            {
                for (const auto& gate : gates)
                    gate->open();
                quobit::loadable_file_ai_text_document::set_before_read_for_testing(nullptr);
            }
        } open_at_the_end{{load, lookup}};

        app->open_file(utf::to_path(second));
        ASSERT_NE(manager()->get_selected_document(), holder);
        type_at_the_focus(c.while_loading);
        load->open();
        ASSERT_TRUE(support::wait_until([&] { return lookup->waiting(); }));
        // The loaded text is on screen by now; the user types on.
        ASSERT_TRUE(support::wait_until([&] { return current_editor() != nullptr; }));
        settle(1); // the look-up stays held
        type_at_the_focus(c.while_looking_up);
        quobit::document* new_tab = nullptr;
        if (c.then == typing_case::to_the_other_tab) {
            auto* list = find_widget<quobit::ui::document_list_widget>();
            const std::vector<quobit::document*>& order = list->get_documents();
            const auto at = std::find(order.begin(), order.end(), holder);
            ASSERT_NE(at, order.end());
            QWidget* body = list->get_tab_bar()->tab(static_cast<int>(at - order.begin()))->body();
            QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, QPoint(5, body->height() / 2));
            ASSERT_EQ(manager()->get_selected_document(), holder);
        } else if (c.then == typing_case::to_a_new_tab) {
            menu_action({"File", "New"})->trigger();
            new_tab = manager()->get_selected_document();
        }
        lookup->open();
        ASSERT_TRUE(support::wait_until(
            [&] { return manager()->get_documents().size() == open_documents + (new_tab ? 1 : 0); }));
        settle();
        manager()->set_before_holder_lookup_for_testing({});

        EXPECT_EQ(manager()->get_selected_document(), holder);
        EXPECT_EQ(text_of(holder)->get_text(), utf::to_wstring(c.while_loading + c.while_looking_up) + L"disk text\n");
        EXPECT_EQ(questions_titled("File open twice"), 0U);
        if (new_tab) {
            EXPECT_EQ(text_of(new_tab)->get_text(), L"");
            manager()->close_document(new_tab, true);
        }
        manager()->close_document(holder, true);
        settle();
        theme->boxes.clear();
    }
}

// Keys typed at the tab of a file opened by a second name, and a paste from
// the Edit menu after them, while its other tab is looked for. Where nothing
// else changed the tab, they land in the tab that stays, in order, and
// nothing is asked. Where its assistant edited it meanwhile, the user is
// asked which text stays; the typing is in the tab's text by then, behind
// the edit and before the paste, and stays or goes with it as answered.
TEST_F(one_file_one_tab_window_test, typing_and_pasting_at_a_tab_whose_other_tab_is_looked_for_keep_their_order)
{
    struct order_case {
        const char* name;
        std::wstring edited; // by the assistant, while the look-up is held
        bool paste;
        QMessageBox::StandardButton answer; // NoButton: nothing is asked
        std::wstring kept_text; // of the tab left on the file
    };
    const std::vector<order_case> cases = {
        {"keys", L"", false, QMessageBox::NoButton, L"abc disk text\n"},
        {"keys then paste", L"", true, QMessageBox::NoButton, L"abc pasted disk text\n"},
        {"edited, keys, Yes", L"edited ", false, QMessageBox::Yes, L"edited abc disk text\n"},
        {"edited, keys then paste, Yes", L"edited ", true, QMessageBox::Yes, L"edited abc pasted disk text\n"},
        {"edited, keys, No", L"edited ", false, QMessageBox::No, L"disk text\n"},
        {"edited, keys then paste, No", L"edited ", true, QMessageBox::No, L"disk text\n"},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    QApplication::clipboard()->setText(QStringLiteral("pasted "));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = open_second_name_held(QString("order-%1").arg(&c - cases.data()));
        ASSERT_TRUE(held);
        if (!c.edited.empty())
            support::type_text(*text_of(held->opened), c.edited);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, "abc ");
        if (c.paste) {
            QAction* paste = menu_action({"Edit", "Paste"});
            ASSERT_NE(paste, nullptr);
            ASSERT_TRUE(paste->isEnabled());
            paste->trigger();
        }
        // What the asked-about tab holds as the user reads the question.
        std::optional<std::wstring> asked_about;
        theme->choose_answer = [&](const support::recording_ui_theme::box&) {
            quobit::text::text_document* text = text_of(manager()->get_selected_document());
            asked_about = text ? text->get_text() : L"<none>";
            return c.answer;
        };
        ASSERT_TRUE(let_lookup_end(*held));

        quobit::document* kept = manager()->get_selected_document();
        EXPECT_EQ(kept == held->holder, c.answer != QMessageBox::Yes);
        ASSERT_NE(text_of(kept), nullptr);
        EXPECT_EQ(text_of(kept)->get_text(), c.kept_text);
        if (c.answer == QMessageBox::NoButton) {
            EXPECT_EQ(questions_titled("File open twice"), 0U);
        } else {
            EXPECT_EQ(questions_titled("File open twice"), 1U);
            EXPECT_EQ(asked_about, c.edited + (c.paste ? L"abc pasted " : L"abc ") + L"disk text\n");
        }
        manager()->close_document(kept, true);
        settle();
        theme->boxes.clear();
    }
}

// Ctrl+S typed at a tab whose other tab on the file is still looked for,
// and which has changed meanwhile, saves the text the user keeps once the
// user has said which one stays: the text let go never reaches the file.
TEST_F(one_file_one_tab_window_test, a_save_typed_while_the_other_tab_is_looked_for_writes_only_the_text_kept)
{
    struct save_case {
        const char* name;
        QMessageBox::StandardButton answer;
        QByteArray file; // once every save has ended
    };
    const std::vector<save_case> cases = {
        {"the typed text kept", QMessageBox::Yes, "edited abc disk text\n"},
        {"the open tab kept", QMessageBox::No, "disk text\n"},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = open_second_name_held(QString("save-%1").arg(&c - cases.data()));
        ASSERT_TRUE(held);
        // Changed meanwhile (by its assistant), so that the user is asked.
        support::type_text(*text_of(held->opened), L"edited ");
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, "abc ");
        QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
        // The file as the user reads the question.
        std::optional<QByteArray> asked_with;
        theme->choose_answer = [&](const support::recording_ui_theme::box&) {
            asked_with = read(held->names.first);
            return c.answer;
        };
        ASSERT_TRUE(let_lookup_end(*held));
        quobit::document* kept = manager()->get_selected_document();
        // A save of the tab let go would end on its worker after the tab.
        ASSERT_TRUE(support::wait_for_background_work());

        EXPECT_EQ(questions_titled("File open twice"), 1U);
        EXPECT_EQ(asked_with, QByteArray("disk text\n"));
        EXPECT_EQ(kept == held->holder, c.answer == QMessageBox::No);
        EXPECT_EQ(read(held->names.first), c.file);
        manager()->close_document(kept, true);
        settle();
        theme->boxes.clear();
    }
}

} // namespace
