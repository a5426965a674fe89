/*
 * Checks which text the status bar shows for what the document manager reports. The fixture joins
 * a real manager and a real status bar to scripted documents, storage and user interface. Tests
 * either send a text through the manager's two message signals or run saves and closes with
 * scripted outcomes, then read the bar's current message. No test waits for a message to time out:
 * the slot that empties the message area is invoked directly.
 */
#include "quobit/ui/open_documents/main_status_bar.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/session/multi_document_manager.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"
#include "support/scripted_documents.h"
#include "support/ui/recording_ui_theme.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The order of the members matters: each is built from ones above it, and they are destroyed in
// reverse, so the bar goes before the manager it was given.
class main_status_bar_test : public ::testing::Test {
protected:
    // The status bar's own timer that empties a temporary message.
    QTimer* message_timer()
    {
        // Searches all descendants of the bar and takes the first running timer. None running
        // means that the message shown has no time limit, which the tests check by comparing with
        // null.
        for (auto* timer : bar.findChildren<QTimer*>()) {
            if (timer->isActive())
                return timer;
        }
        return nullptr;
    }

    // Installed before the bar is built, which takes its colours from it.
    support::recording_ui_theme& theme = support::recording_ui_theme::install();
    support::manual_event_queue queue;
    // Passed to both `ui` and `docs`, so it stands above them.
    std::vector<std::wstring> log;
    support::scripted_document_manager_ui ui{log};
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    support::scripted_document_list list{queue, settings, storage};
    quobit::multi_document_manager manager{list, queue, ui, nullptr};
    quobit::ui::main_status_bar bar{manager, nullptr};
    support::document_script docs{log};

    // The manager takes ownership of the document, so the pointer is good only until the document
    // is closed. It is set inside the factory, which therefore has to run before `add_document`
    // returns.
    support::scripted_file_document* add_file(const std::wstring& name, bool modified)
    {
        support::scripted_file_document* doc = nullptr;
        manager.add_document([&] {
            auto made = std::make_unique<support::scripted_file_document>(docs, name, L"", modified);
            doc = made.get();
            return made;
        });
        return doc;
    }
};

TEST_F(main_status_bar_test, shows_ready_whenever_the_message_area_is_empty)
{
    EXPECT_EQ(bar.currentMessage(), "Ready.");
    manager.status_message(L"Autosaving Notes...");
    EXPECT_EQ(bar.currentMessage(), "Autosaving Notes...");
    EXPECT_EQ(message_timer(), nullptr); // stays until replaced
    // An empty text through either signal counts as no message: "Ready." comes back, not a blank
    // area.
    manager.status_message(L"");
    EXPECT_EQ(bar.currentMessage(), "Ready.");
    manager.temporary_status_message(L"");
    EXPECT_EQ(bar.currentMessage(), "Ready.");
    bar.clearMessage();
    EXPECT_EQ(bar.currentMessage(), "Ready.");
}

TEST_F(main_status_bar_test, a_completion_notice_lasts_five_seconds_then_ready_returns)
{
    // Replaced by the notice below, and not brought back when that one ends: the bar goes to
    // "Ready." and not to the older text.
    manager.status_message(L"Autosaving Notes...");
    manager.temporary_status_message(L"Document Notes saved.");
    EXPECT_EQ(bar.currentMessage(), "Document Notes saved.");
    QTimer* timer = message_timer();
    ASSERT_NE(timer, nullptr);
    // In milliseconds.
    EXPECT_EQ(timer->interval(), 5000);
    // When the time is up the status bar empties its message area.
    QMetaObject::invokeMethod(&bar, "clearMessage");
    EXPECT_EQ(bar.currentMessage(), "Ready.");
}

// What the document manager says ends with its operation, and goes with the
// document it is about.
TEST_F(main_status_bar_test, no_text_outlasts_its_operation_or_its_document)
{
    auto* a = add_file(L"a.txt", true);
    // Nothing has answered the save yet, so its text stands until the script fails it below. The
    // reason of the failure is not left in the bar.
    manager.save(a, {});
    EXPECT_EQ(bar.currentMessage(), "Saving a.txt...");
    docs.fail(0, L"Disk full");
    EXPECT_EQ(bar.currentMessage(), "Ready.");

    // An automatic save that failed is reported until the document goes.
    auto* b = add_file(L"b.txt", true);
    // From here on the bar speaks of b, so closing a must leave the text alone, and closing b must
    // take it away.
    b->autosave_started();
    b->autosave_finished(L"Offline");
    EXPECT_EQ(bar.currentMessage(), "Autosaving b.txt failed: Offline");
    manager.close_document(a, true);
    EXPECT_EQ(bar.currentMessage(), "Autosaving b.txt failed: Offline");
    // Set before the close, since b was added as modified and the manager may ask about it.
    ui.close_answer = quobit::close_action::discard;
    manager.close_document(b, false);
    EXPECT_TRUE(manager.get_documents().empty());
    EXPECT_EQ(bar.currentMessage(), "Ready.");
}

// Names and messages from outside have no bound; laid out whole they would
// freeze the window.
TEST_F(main_status_bar_test, a_huge_name_is_shown_cut)
{
    // 1.6 million characters, far past the limit, so both signals have to cut.
    const std::wstring huge(1'600'000, L'n');
    for (auto* signal : {&manager.status_message, &manager.temporary_status_message}) {
        (*signal)(L"Autosaving " + huge + L"...");
        const QString shown = bar.currentMessage();
        // The extra character is the ellipsis put after the cut text. The cut is at the end, so
        // the start of the message stays readable.
        EXPECT_EQ(shown.size(), quobit::ui::main_status_bar::max_text_length + 1);
        EXPECT_TRUE(shown.startsWith("Autosaving nnn"));
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    }
    // A short message after a huge one is shown whole, without an ellipsis.
    manager.status_message(L"Document Notes saved.");
    EXPECT_EQ(bar.currentMessage(), "Document Notes saved.");
}

// The first check builds the expected rule from the installed theme; the second pins the colour
// itself, so the two can't agree on a wrong one.
TEST_F(main_status_bar_test, the_top_border_is_the_themes_border_colour)
{
    EXPECT_EQ(bar.styleSheet(),
              QString(".QStatusBar { border-top: 1px solid %1; }")
                  .arg(quobit::ui::ui_theme::instance().border_color().name()));
    EXPECT_TRUE(bar.styleSheet().contains("#cccccc"));
}

} // namespace
