// Save As, or a download, onto a file whose tab is still saving it: the
// window waits, without holding its event loop, for that save to end, then
// asks only about what changed in that tab since, and the file ends with the
// text of the save told last, whatever the answer.
//
// The tab's save is held at one of its steps until the test lets it go: it
// stands for a large file or a slow disk, without any timing.

#include "desktop_app_fixture.h"

#include "quobit/documents/document.h"
#include "quobit/documents/save_step_hook.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/cloud_documents/cloud_document_list_view.h"
#include "support/gate.h"
#include "support/wait_until.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QMetaObject>
#include <QPoint>
#include <QTest>
#include <QTextEdit>

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace {

using quobit::save_step;

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The steps of a save that replaces the file, in their order.
const std::vector<save_step> replacing_steps = {save_step::target_checked,    save_step::temporary_made,
                                                save_step::temporary_written, save_step::temporary_completed,
                                                save_step::temporary_synced,  save_step::renamed,
                                                save_step::folder_synced};

bool renamed_by(save_step step)
{
    return step == save_step::renamed || step == save_step::folder_synced;
}

class write_over_saving_tab_test : public support::desktop_app_test {
protected:
    void TearDown() override
    {
        // A save still held (a test that stopped early) goes on at once: the
        // application is gone before the hook and the test's files.
        held->open();
        app.reset();
        desktop_app_test::TearDown();
        quobit::save_step_hook::set_for_testing({});
    }

    // The first save to reach `step` from now on waits there until `held`
    // opens; the others go through.
    void hold_first_save_at(save_step step)
    {
        held->open();
        held = std::make_shared<support::gate>();
        auto armed = std::make_shared<std::atomic<bool>>(true);
        quobit::save_step_hook::set_for_testing([gate = held, armed, step](save_step reached) {
            if (reached == step && armed->exchange(false))
                gate->wait();
        });
    }

    // Types at the end of the first line of the selected document.
    void type(const QString& text)
    {
        ASSERT_NE(current_editor(), nullptr);
        QTest::keyClick(current_editor(), Qt::Key_End);
        QTest::keyClicks(current_editor(), text);
    }

    bool is_open(const quobit::document* doc) const
    {
        const std::vector<quobit::document*> open = manager()->get_documents();
        return std::find(open.begin(), open.end(), doc) != open.end();
    }

    std::size_t boxes_of(support::recording_ui_theme::box_kind kind) const
    {
        return static_cast<std::size_t>(std::count_if(theme->boxes.begin(), theme->boxes.end(),
                                                      [kind](const auto& box) { return box.kind == kind; }));
    }

    // Opens `path` in a tab of its own, types " and more" and presses
    // File > Save, whose write is held at `step`; types " typed meanwhile"
    // during it when `typed_meanwhile`. The tab, once its save is held.
    quobit::document* open_and_hold_save(const QString& path, save_step step, bool typed_meanwhile)
    {
        if (!open_file(path))
            return nullptr;
        quobit::document* holder = manager()->get_selected_document();
        type(" and more");
        hold_first_save_at(step);
        menu_action({"File", "Save"})->trigger();
        if (!support::wait_until([&] { return held->waiting(); }))
            return nullptr;
        if (typed_meanwhile)
            type(" typed meanwhile");
        return holder;
    }

    // While the holder's save is held, the window shows that it waits for
    // it and asks nothing yet; its event loop runs: a call queued now is
    // made.
    void expect_window_answers_while_held(std::size_t questions_before)
    {
        EXPECT_TRUE(support::wait_until([&] { return visible_window("Saving document") != nullptr; }));
        EXPECT_EQ(boxes_of(support::recording_ui_theme::box_kind::question), questions_before);
        bool ran = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(support::wait_until([&] { return ran; }));
        EXPECT_FALSE(held->passed()) << "the save went on before the window answered";
    }

    // Answers the next questions as the user would, on a later turn, and
    // notes that one has been answered once the code that asked has had it.
    void note_answers()
    {
        answered = false;
        theme->deliver = [this](std::function<void()> answer) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, answer = std::move(answer)] {
                    answer();
                    answered = true;
                },
                Qt::QueuedConnection);
        };
    }

    // Records each save of a local document that has ended, in the order told.
    void record_ended_saves()
    {
        saves_ended = manager()->saving_changed.connect([this](quobit::document* doc, bool saving) {
            if (!saving)
                ended.push_back(doc);
        });
    }

    std::shared_ptr<support::gate> held = std::make_shared<support::gate>();
    std::vector<quobit::document*> ended;
    bool answered = false;
    boost::signals2::scoped_connection saves_ended;
};

// Tab X is saved as notes.txt while tab H still saves notes.txt, held at
// each step of its write. H was typed into during its save, or not; the
// question about it comes only after its save, only when it changed since,
// and is answered Discard, Save or Cancel. The file then holds the text of
// the save told last, and no error box comes.
TEST_F(write_over_saving_tab_test, save_as_over_a_tab_still_saving_waits_for_it_then_asks_about_what_changed_since)
{
    enum class answer { none, discard, save, cancel };
    struct answer_case {
        const char* name;
        bool typed_meanwhile;
        answer given;
    };
    const std::vector<answer_case> cases = {
        {"unchanged since its save: not asked", false, answer::none},
        {"changed since: Discard", true, answer::discard},
        {"changed since: Save", true, answer::save},
        {"changed since: Cancel", true, answer::cancel},
    };
    make_app();
    ASSERT_TRUE(wait_for_window());
    record_ended_saves();
    int folder = 0;
    for (const answer_case& c : cases) {
        for (const save_step step : replacing_steps) {
            SCOPED_TRACE(testing::Message() << c.name << ", held at step " << static_cast<int>(step));
            const QString path = write_file(QString("case-%1/notes.txt").arg(folder++), "disk text");
            menu_action({"File", "New"})->trigger();
            ASSERT_TRUE(support::wait_until([&] { return current_editor() && title().startsWith("Untitled-"); }));
            quobit::document* saving_as = manager()->get_selected_document();
            QTest::keyClicks(current_editor(), "saved as");
            quobit::document* holder = open_and_hold_save(path, step, c.typed_meanwhile);
            ASSERT_NE(holder, nullptr);
            ended.clear();
            const std::size_t questions = boxes_of(support::recording_ui_theme::box_kind::question);

            manager()->set_selected_document(saving_as);
            theme->save_file_answers.push_back(path);
            if (c.given != answer::none)
                theme->question_answers.push_back(c.given == answer::discard    ? QMessageBox::Discard
                                                      : c.given == answer::save ? QMessageBox::Save
                                                                                : QMessageBox::Cancel);
            menu_action({"File", "Save As..."})->trigger();
            expect_window_answers_while_held(questions);
            EXPECT_EQ(read(path), renamed_by(step) ? "disk text and more" : "disk text");
            note_answers();
            held->open();

            switch (c.given) {
            case answer::none:
            case answer::discard:
                ASSERT_TRUE(support::wait_until([&] { return !is_open(holder) && !saving_as->is_modified(); }));
                EXPECT_EQ(ended, (std::vector<quobit::document*>{holder, saving_as}));
                EXPECT_EQ(read(path), "saved as");
                break;
            case answer::save:
                ASSERT_TRUE(support::wait_until([&] { return !is_open(holder) && !saving_as->is_modified(); }));
                EXPECT_EQ(ended, (std::vector<quobit::document*>{holder, holder, saving_as}));
                EXPECT_EQ(read(path), "saved as");
                break;
            case answer::cancel:
                ASSERT_TRUE(support::wait_until([&] { return answered; }));
                EXPECT_EQ(ended, std::vector<quobit::document*>{holder});
                EXPECT_EQ(read(path), "disk text and more");
                EXPECT_TRUE(is_open(holder));
                EXPECT_TRUE(holder->is_modified());
                EXPECT_TRUE(saving_as->is_modified());
                break;
            }
            if (c.given != answer::none) {
                EXPECT_EQ(boxes_of(support::recording_ui_theme::box_kind::question), questions + 1);
                EXPECT_EQ(theme->boxes.back().text, "Do you want to save changes to \"notes.txt\"?");
            } else {
                EXPECT_EQ(boxes_of(support::recording_ui_theme::box_kind::question), questions);
            }
            EXPECT_EQ(boxes_of(support::recording_ui_theme::box_kind::error), 0u);
            EXPECT_TRUE(support::wait_until([&] { return visible_window("Saving document") == nullptr; }));

            theme->deliver = nullptr;
            for (quobit::document* doc : {holder, saving_as})
                if (is_open(doc))
                    manager()->close_document(doc, true);
            theme->boxes.clear();
        }
    }
}

// A download onto a file whose tab still saves it takes the same road: it
// waits for that save, asks about what changed since (Discard), and the file
// ends with the downloaded text.
TEST_F(write_over_saving_tab_test, a_download_over_a_tab_still_saving_waits_for_it)
{
    int folder = 0;
    for (const save_step step : {save_step::temporary_made, save_step::renamed}) {
        SCOPED_TRACE(static_cast<int>(step));
        // A window of its own for each download, whose button is clicked once.
        make_app();
        ASSERT_TRUE(wait_for_window());
        auto* view = find_widget<quobit::ui::cloud_document_list_view>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(support::wait_until([&] { return view->isVisible() && view->model()->rowCount() > 0; }));
        record_ended_saves();
        const QString path = write_file(QString("download-%1/notes.txt").arg(folder++), "disk text");
        quobit::document* holder = open_and_hold_save(path, step, true);
        ASSERT_NE(holder, nullptr);
        ended.clear();
        const std::size_t questions = boxes_of(support::recording_ui_theme::box_kind::question);

        theme->save_file_answers.push_back(path);
        theme->question_answers.push_back(QMessageBox::Discard);
        ASSERT_TRUE(click_download("Sample Notes"));
        expect_window_answers_while_held(questions);
        note_answers();
        held->open();

        ASSERT_TRUE(support::wait_until([&] { return !is_open(holder); }));
        EXPECT_EQ(ended, std::vector<quobit::document*>{holder});
        EXPECT_EQ(read(path), "Sample notes content.\n\nLine 2.\nLine 3.\n");
        EXPECT_EQ(boxes_of(support::recording_ui_theme::box_kind::question), questions + 1);
        EXPECT_EQ(boxes_of(support::recording_ui_theme::box_kind::error), 0u);
        theme->deliver = nullptr;
        theme->boxes.clear();
    }
}

} // namespace
