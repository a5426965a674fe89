/*
 * Drives dialog and async_dialog through their buttons, keys, close requests and direct calls, and
 * checks what they report through finished and whether the window stays shown. Probe subclasses
 * record hook calls, so a test compares a whole log or a count with what it expects. The fixture
 * installs a recording theme first, and the asynchronous tests read error boxes back from it.
 * Several tests delete the dialog or its parent midway to pin down who may destroy what, and when.
 */
#include "quobit/ui/widgets/async_dialog.h"
#include "quobit/ui/widgets/dialog.h"

#include "support/ui/recording_ui_theme.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using quobit::ui::dialog;
using support::recording_ui_theme;

namespace {

// A dialog that notes its hooks and what it reports.
class probe_dialog : public dialog {
public:
    probe_dialog(buttons buttons, QWidget* parent = nullptr, bool framed = true) : dialog(buttons, parent, framed)
    {
        set_content(new QLabel("content"));
        // Writes to the same log as the hooks, so one comparison checks both the calls and their
        // order: a click on OK gives "on_accept", then "finished 1".
        finished.connect([this](int result) { log.push_back("finished " + std::to_string(result)); });
    }

    // The answer on_accept gives; with false a click on OK must leave the dialog open and
    // unreported.
    bool accept_allowed = true;
    std::vector<std::string> log;

protected:
    bool on_accept() override
    {
        log.push_back("on_accept");
        return accept_allowed;
    }
    void on_apply() override { log.push_back("on_apply"); }
    void on_reject() override { log.push_back("on_reject"); }
};

// Null for a dialog made with buttons::none.
QDialogButtonBox* button_box(const dialog& d)
{
    return d.widget()->findChild<QDialogButtonBox*>();
}

// The dialog must have a button box, as it is used unchecked. The assert returns only from this
// helper, so after a missing button the calling test still runs on.
void click(const dialog& d, QDialogButtonBox::StandardButton which)
{
    QPushButton* button = button_box(d)->button(which);
    ASSERT_NE(button, nullptr);
    button->click();
}

class dialog_test : public ::testing::Test {
protected:
    void SetUp() override { theme = &recording_ui_theme::install(); }
    // Handles events still pending, such as a deletion asked for with delete_later, before the
    // next test starts.
    void TearDown() override { support::deliver_events(); }

    // Not owned. It has to be taken again after each install(), as the completion test does for
    // its rows.
    recording_ui_theme* theme = nullptr;
};

TEST_F(dialog_test, buttons_give_the_standard_buttons_of_the_box)
{
    using sb = QDialogButtonBox;
    // Plain numbers, so that a row can also pass a value such as 99. The rows from 4 up expect
    // Cancel alone, which leaves the user a way out.
    const struct {
        int buttons;
        QDialogButtonBox::StandardButtons expected;
    } cases[] = {
        {1, sb::Ok},     {2, sb::Ok | sb::Cancel}, {3, sb::Ok | sb::Cancel | sb::Apply},
        {4, sb::Cancel}, {5, sb::Cancel},          {99, sb::Cancel},
    };
    for (const auto& c : cases) {
        probe_dialog d(static_cast<dialog::buttons>(c.buttons));
        ASSERT_NE(button_box(d), nullptr) << c.buttons;
        EXPECT_EQ(button_box(d)->standardButtons(), c.expected) << c.buttons;
    }
    probe_dialog none(dialog::buttons::none);
    EXPECT_EQ(button_box(none), nullptr);
    // Without a button box these calls have nothing to act on and must simply return; the test
    // passes by getting past them.
    none.set_apply_enabled(false);
    none.set_center_buttons(true);
}

TEST_F(dialog_test, ok_cancel_and_apply_run_their_hooks_and_report_once)
{
    probe_dialog ok(dialog::buttons::ok_cancel_apply);
    ok.show();
    click(ok, QDialogButtonBox::Ok);
    EXPECT_EQ(ok.log, (std::vector<std::string>{"on_accept", "finished 1"}));
    EXPECT_FALSE(ok.widget()->isVisible());

    probe_dialog cancel(dialog::buttons::ok_cancel_apply);
    cancel.show();
    click(cancel, QDialogButtonBox::Cancel);
    EXPECT_EQ(cancel.log, (std::vector<std::string>{"on_reject", "finished 0"}));

    // Apply runs its hook only: no result is reported and the window stays open for more changes.
    probe_dialog apply(dialog::buttons::ok_cancel_apply);
    apply.show();
    click(apply, QDialogButtonBox::Apply);
    EXPECT_EQ(apply.log, (std::vector<std::string>{"on_apply"}));
    EXPECT_TRUE(apply.widget()->isVisible());

    probe_dialog refused(dialog::buttons::ok_cancel);
    refused.accept_allowed = false;
    refused.show();
    click(refused, QDialogButtonBox::Ok);
    EXPECT_EQ(refused.log, (std::vector<std::string>{"on_accept"}));
    EXPECT_TRUE(refused.widget()->isVisible());
}

// Each way of closing must report exactly once and must not touch the dialog after the report,
// since the handler has already deleted it by then.
TEST_F(dialog_test, owner_may_delete_the_dialog_inside_finished)
{
    enum class how { ok, cancel, escape, close_request };
    for (how closing : {how::ok, how::cancel, how::escape, how::close_request}) {
        auto* d = new probe_dialog(dialog::buttons::ok_cancel);
        int reports = 0;
        d->finished.connect([&reports, d](int) {
            // Counted before the delete, because the signal this lambda is connected to belongs to
            // the dialog and the captures may go with it.
            ++reports;
            delete d;
        });
        d->show();
        switch (closing) {
        case how::ok:
            button_box(*d)->button(QDialogButtonBox::Ok)->click();
            break;
        case how::cancel:
            button_box(*d)->button(QDialogButtonBox::Cancel)->click();
            break;
        case how::escape:
            QTest::keyClick(d->widget(), Qt::Key_Escape);
            break;
        case how::close_request:
            d->widget()->close();
            break;
        }
        // The dialog is gone here, so only the local counter can be read.
        EXPECT_EQ(reports, 1) << static_cast<int>(closing);
    }
}

TEST_F(dialog_test, frameless_when_not_framed_and_apply_can_be_disabled)
{
    probe_dialog frameless(dialog::buttons::ok, nullptr, false);
    EXPECT_TRUE(frameless.widget()->windowFlags() & Qt::FramelessWindowHint);
    probe_dialog framed(dialog::buttons::ok_cancel_apply);
    EXPECT_FALSE(framed.widget()->windowFlags() & Qt::FramelessWindowHint);
    framed.set_apply_enabled(false);
    EXPECT_FALSE(button_box(framed)->button(QDialogButtonBox::Apply)->isEnabled());
    framed.set_title("Title");
    EXPECT_EQ(framed.widget()->windowTitle(), "Title");
}

TEST_F(dialog_test, delete_later_keeps_the_dialog_until_the_next_turn)
{
    auto* d = new probe_dialog(dialog::buttons::ok);
    // Becomes null by itself when the widget is destroyed, which a plain pointer could not show.
    QPointer<QWidget> window = d->widget();
    d->show();
    d->delete_later();
    EXPECT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // The deletion happens here, in event delivery, and not inside delete_later(); code still
    // running in the dialog can therefore finish first.
    support::deliver_events();
    EXPECT_FALSE(window);
}

// Escape and a close request, each on a closable and a non-closable window. A
// window the user must not close (a progress window, the signing-out window)
// stays shown and reports nothing; hiding it could even end the program. A
// closable window whose Escape does not reject (the sign-in window) ignores
// only Escape.
TEST_F(dialog_test, escape_and_close_requests_close_only_closable_windows)
{
    enum class request { escape, close_event, close_call };
    for (bool escape_rejects : {true, false}) {
        for (bool closable : {true, false}) {
            for (request r : {request::escape, request::close_event, request::close_call}) {
                SCOPED_TRACE(::testing::Message() << "escape rejects " << escape_rejects << " closable " << closable
                                                  << " request " << static_cast<int>(r));
                // The rules must hold with and without a button box, so each combination runs on
                // two dialogs, 24 in all.
                for (auto buttons : {dialog::buttons::none, dialog::buttons::ok_cancel}) {
                    probe_dialog d(buttons);
                    d.set_closable(closable);
                    d.set_escape_rejects(escape_rejects);
                    d.show();
                    switch (r) {
                    case request::escape:
                        QTest::keyClick(d.widget(), Qt::Key_Escape);
                        break;
                    case request::close_event: {
                        // Sent straight to the widget, without QWidget::close() and the hiding it
                        // does, so the window must be hidden by the way the dialog handles the
                        // event.
                        QCloseEvent event;
                        QCoreApplication::sendEvent(d.widget(), &event);
                        break;
                    }
                    case request::close_call:
                        d.widget()->close();
                        break;
                    }
                    // A window that is not closable ignores all three requests. With closable true
                    // and escape_rejects false, Escape leaves the window open, while both close
                    // requests still reject it and report 0.
                    if (closable && (escape_rejects || r != request::escape)) {
                        EXPECT_EQ(d.log, (std::vector<std::string>{"on_reject", "finished 0"}));
                        EXPECT_FALSE(d.widget()->isVisible());
                    } else {
                        EXPECT_TRUE(d.log.empty());
                        EXPECT_TRUE(d.widget()->isVisible());
                    }
                    // Follows closable alone: a window that merely ignores Escape keeps its close
                    // button.
                    EXPECT_EQ(bool(d.widget()->windowFlags() & Qt::WindowCloseButtonHint), closable);
                }
            }
        }
    }
}

TEST_F(dialog_test, a_non_closable_window_still_closes_by_code)
{
    probe_dialog d(dialog::buttons::none);
    d.set_closable(false);
    d.show();
    d.accept();
    // There is no "on_accept" in the log: calling accept() skips the hook that a click on OK runs
    // first.
    EXPECT_EQ(d.log, (std::vector<std::string>{"finished 1"}));
    EXPECT_FALSE(d.widget()->isVisible());
}

// The main window goes at sign-out while one of its dialogs is open: Qt deletes
// the window with its parent, and the owner deletes the dialog afterwards.
TEST_F(dialog_test, deleting_the_parent_first_leaves_the_dialog_safe_to_use_and_delete)
{
    auto parent = std::make_unique<QWidget>();
    auto d = std::make_unique<probe_dialog>(dialog::buttons::ok_cancel, parent.get());
    d->show();
    parent.reset();
    // The dialog object outlives its window, so widget() can return null and callers holding a
    // dialog with a parent must expect that.
    EXPECT_EQ(d->widget(), nullptr);
    // Each of these calls has to cope with the missing window, and accept() and reject() must then
    // report nothing.
    d->set_title("gone");
    d->set_enabled(false);
    d->accept();
    d->reject();
    EXPECT_TRUE(d->log.empty());
    // Done explicitly so that deleting the dialog after its window is a step of the test; the
    // window must not be deleted a second time.
    d.reset();
}

// An asynchronous dialog whose operation the test completes by hand.
class probe_async_dialog : public quobit::ui::async_dialog {
public:
    explicit probe_async_dialog(buttons buttons = buttons::ok_cancel_apply) : async_dialog(buttons, nullptr)
    {
        set_content(new QLabel("content"));
    }

    // Plays the reply of the operation; tests call it after a click on OK or Apply has led to
    // apply().
    void complete(bool succeeded, const QString& error = {}) { complete_apply(succeeded, error); }

    int applies = 0;

protected:
    // Starts nothing and only counts, so the dialog stays busy until the test calls complete().
    void apply() override { ++applies; }
};

// OK and Apply both start the operation through apply() and disable the window until it completes.
// Only a success after OK closes the dialog and reports 1; a failure after either button shows one
// error box and leaves the dialog open for another try.
TEST_F(dialog_test, async_dialog_follows_the_completion_protocol)
{
    const struct {
        const char* name;
        QDialogButtonBox::StandardButton button;
        bool succeeded;
        bool stays_open;
        int error_boxes;
    } cases[] = {
        {"OK fails", QDialogButtonBox::Ok, false, true, 1},
        {"Apply fails", QDialogButtonBox::Apply, false, true, 1},
        {"Apply succeeds", QDialogButtonBox::Apply, true, true, 0},
        {"OK succeeds", QDialogButtonBox::Ok, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs an empty list of boxes: with a shared one, "Apply succeeds" would still
        // count the two errors of the rows before it.
        theme = &recording_ui_theme::install();
        probe_async_dialog d;
        std::vector<int> reports;
        d.finished.connect([&](int result) { reports.push_back(result); });
        d.show();
        click(d, c.button);
        EXPECT_EQ(d.applies, 1);
        EXPECT_FALSE(d.widget()->isEnabled()) << "busy while the operation runs";
        EXPECT_TRUE(reports.empty());

        // The error text is passed on success too, where it must be ignored: those rows expect no
        // box.
        d.complete(c.succeeded, "Server said no");
        EXPECT_TRUE(d.widget()->isEnabled());
        EXPECT_EQ(d.widget()->isVisible(), c.stays_open);
        EXPECT_EQ(reports, c.stays_open ? std::vector<int>{} : std::vector<int>{1});
        // An assert, since boxes[0] is read below.
        ASSERT_EQ(theme->boxes.size(), static_cast<std::size_t>(c.error_boxes));
        if (c.error_boxes) {
            EXPECT_EQ(theme->boxes[0].kind, recording_ui_theme::box_kind::error);
            EXPECT_EQ(theme->boxes[0].title, "Error");
            EXPECT_EQ(theme->boxes[0].text, "Server said no");
            EXPECT_EQ(theme->boxes[0].parent, d.widget());
        }
    }
}

// The dialog has to remember which button started the running operation: the same complete(true)
// leaves it open after Apply and finishes it after OK.
TEST_F(dialog_test, async_dialog_apply_then_ok_finishes_once_and_may_be_deleted_inside)
{
    auto* d = new probe_async_dialog;
    int reports = 0;
    d->finished.connect([&reports, d](int result) {
        EXPECT_EQ(result, 1);
        ++reports;
        delete d;
    });
    d->show();
    click(*d, QDialogButtonBox::Apply);
    d->complete(true);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(d->widget()->isVisible());
    click(*d, QDialogButtonBox::Ok);
    // OK applies again even though Apply has just succeeded. This is read before complete(), which
    // deletes the dialog through the handler.
    EXPECT_EQ(d->applies, 2);
    d->complete(true);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(theme->boxes.empty());
}

// Cancel reports 0 at once, with no operation to wait for.
TEST_F(dialog_test, async_dialog_cancel_rejects_without_applying)
{
    probe_async_dialog d;
    std::vector<int> reports;
    d.finished.connect([&](int result) { reports.push_back(result); });
    d.show();
    click(d, QDialogButtonBox::Cancel);
    EXPECT_EQ(d.applies, 0);
    EXPECT_EQ(reports, std::vector<int>{0});
}

} // namespace
