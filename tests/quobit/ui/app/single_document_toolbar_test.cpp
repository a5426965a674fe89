#include "quobit/ui/app/single_document_toolbar.h"

#include "quobit/ui/cloud_documents/cloud_document_actions.h"
#include "quobit/ui/text_actions/text_actions_actions.h"

#include "quobit/documents/cloud_document_list.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/ui/text_actions/text_action_test_fixture.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"

#include <QAction>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quobit::ui::test {
namespace {

class single_document_toolbar_test : public text_action_test {
protected:
    void TearDown() override
    {
        strip.reset();
        support::deliver_events();
    }

    QStringList entries() const
    {
        QStringList out;
        for (QAction* action : strip->get_toolbar()->actions())
            out << (action->isSeparator() ? "-" : action->text());
        return out;
    }

    std::vector<std::wstring> log;
    support::scripted_document_manager_ui ui{log};
    support::storage_script storage;
    support::scripted_document_list documents{queue, settings, storage};
    quobit::multi_document_manager manager{documents, queue, ui, nullptr};
    cloud_document_actions cloud{manager};
    QAction undo{"Undo"};
    QAction copy{"Copy"};
    std::unique_ptr<single_document_toolbar> strip;
};

TEST_F(single_document_toolbar_test, cloud_then_edit_then_text_actions_replaced_at_the_end)
{
    set_actions({action_info(L"Shout", svg_icon(1)), action_info(L"Hidden", svg_icon(2), L"", false)});
    text_actions_actions text_actions(manager, list);
    strip =
        std::make_unique<single_document_toolbar>(cloud, std::vector<QAction*>{&undo, &copy}, text_actions, nullptr);
    const QStringList fixed({"New Document", "Upload Document", "-", "Download document", "Rename document",
                             "Delete document", "-", "Undo", "Copy", "-"});
    ASSERT_GE(entries().size(), fixed.size());
    EXPECT_EQ(entries().mid(0, fixed.size()), fixed);
    EXPECT_TRUE(entries().contains("Shout")) << entries().join("|").toStdString();
    EXPECT_FALSE(entries().contains("Hidden"));

    set_actions({action_info(L"Whisper", svg_icon(3))});
    settle();
    EXPECT_EQ(entries().mid(0, fixed.size()), fixed);
    EXPECT_TRUE(entries().contains("Whisper"));
    EXPECT_FALSE(entries().contains("Shout"));
    strip.reset();
}

} // namespace
} // namespace quobit::ui::test
