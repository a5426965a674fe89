#include "quobit/ui/open_documents/main_status_bar.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/session/multi_document_manager.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"
#include "support/ui/recording_ui_theme.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class main_status_bar_test : public ::testing::Test {
protected:
    // The status bar's own timer that empties a temporary message.
    QTimer* message_timer()
    {
        for (auto* timer : bar.findChildren<QTimer*>()) {
            if (timer->isActive())
                return timer;
        }
        return nullptr;
    }

    // Installed before the bar is built, which takes its colours from it.
    support::recording_ui_theme& theme = support::recording_ui_theme::install();
    support::manual_event_queue queue;
    std::vector<std::wstring> log;
    support::scripted_document_manager_ui ui{log};
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    support::scripted_document_list list{queue, settings, storage};
    quobit::multi_document_manager manager{list, queue, ui, nullptr};
    quobit::ui::main_status_bar bar{manager, nullptr};
};

TEST_F(main_status_bar_test, shows_ready_whenever_the_message_area_is_empty)
{
    EXPECT_EQ(bar.currentMessage(), "Ready.");
    manager.status_message(L"Autosaving Notes...");
    EXPECT_EQ(bar.currentMessage(), "Autosaving Notes...");
    EXPECT_EQ(message_timer(), nullptr); // stays until replaced
    manager.status_message(L"");
    EXPECT_EQ(bar.currentMessage(), "Ready.");
    manager.temporary_status_message(L"");
    EXPECT_EQ(bar.currentMessage(), "Ready.");
    bar.clearMessage();
    EXPECT_EQ(bar.currentMessage(), "Ready.");
}

TEST_F(main_status_bar_test, a_completion_notice_lasts_five_seconds_then_ready_returns)
{
    manager.status_message(L"Autosaving Notes...");
    manager.temporary_status_message(L"Document Notes saved.");
    EXPECT_EQ(bar.currentMessage(), "Document Notes saved.");
    QTimer* timer = message_timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 5000);
    // When the time is up the status bar empties its message area.
    QMetaObject::invokeMethod(&bar, "clearMessage");
    EXPECT_EQ(bar.currentMessage(), "Ready.");
}

TEST_F(main_status_bar_test, the_top_border_is_the_themes_border_colour)
{
    EXPECT_EQ(bar.styleSheet(),
              QString(".QStatusBar { border-top: 1px solid %1; }")
                  .arg(quobit::ui::ui_theme::instance().border_color().name()));
    EXPECT_TRUE(bar.styleSheet().contains("#cccccc"));
}

} // namespace
