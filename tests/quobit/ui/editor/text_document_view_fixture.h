#pragma once

// A text document view over a real file AI text document whose agent runs
// text actions through a scripted back-end, with the user's text actions and
// the recording theme: the setting in which the view is tested.

#include "quobit/documents/cloud_document_list.h"
#include "quobit/documents/file_ai_text_document.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/editor/font_model.h"
#include "quobit/ui/editor/text_document_view.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/widget_text.h"

#include "quobit/ui/text_actions/text_action_test_fixture.h"
#include "support/chosen_document_manager.h"
#include "support/fake_agent_impl.h"
#include "support/fake_text_agent_impl.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quobit::ui::test {

class text_document_view_test : public text_action_test {
protected:
    void SetUp() override
    {
        text_action_test::SetUp();
        auto text = std::make_unique<quobit::text::text_document>();
        text->set_text(L"First line of the text\nsecond \xD83D\xDE00 line here\nthird line");
        auto agent = std::make_unique<quobit::text::text_agent>(
            std::make_unique<support::fake_text_agent_impl>(agent_script, action_script, queue), queue, *text,
            quobit::text::doc_access_mode::read);
        doc = std::make_unique<quobit::file_ai_text_document>(std::filesystem::path(), L"Untitled-0", queue,
                                                              std::move(text), std::move(agent),
                                                              std::vector<net::cloud_client::chat_message>{});
    }

    void TearDown() override
    {
        view.reset();
        commands.reset();
        doc.reset();
        (void)support::deliver_events();
    }

    // A view of the document.
    void make_view()
    {
        manager.select(doc.get());
        commands = std::make_unique<text_actions_actions>(manager, list);
        view = std::make_unique<text_document_view>(*doc, text(), *doc, *commands, fonts, queue);
    }

    // The editor's document holds lines [first, end) of the text, each as
    // the model holds it, those the view shows among them; its cursor is the
    // selection, each end within those lines.
    ::testing::AssertionResult shows_text()
    {
        const auto& model = text().model;
        const auto* window = view->text_view();
        const std::size_t first = window->first_line();
        const std::size_t end = window->end_line();
        if (end > model.line_count())
            return ::testing::AssertionFailure() << "lines up to " << end << " of " << model.line_count();
        // A long line at either end may be held in part.
        const QTextDocument& document = *edit().document();
        const std::size_t last_length = model.line_length(end - 1);
        const std::size_t cut = tmvc::qt::native::cut_after_of(document);
        if (cut > last_length)
            return ::testing::AssertionFailure() << "the window leaves out more than its last line";
        const tmvc::range held{{first, tmvc::qt::native::first_column_of(document)}, {end - 1, last_length - cut}};
        if (held.end < held.start)
            return ::testing::AssertionFailure() << "the window ends before it starts";
        if (edit().toPlainText() != tmvc::qt::native::to_widget_text(model.text_of_range(held)))
            return ::testing::AssertionFailure() << "lines " << first << " to " << end << " differ from the text";
        const QTextCursor cursor = edit().textCursor();
        const auto clamp = [&](tmvc::position p) { return std::clamp(p, held.start, held.end); };
        if (tmvc::qt::native::caret_of(cursor) != clamp(text().selection.caret())
            || tmvc::qt::native::anchor_of(cursor) != clamp(text().selection.anchor()))
            return ::testing::AssertionFailure() << "the editor's cursor is not the selection";
        return ::testing::AssertionSuccess();
    }

    // Shows a view of `content`, the editor 1040 px wide and its viewport
    // 500 px high.
    void show_text(const std::wstring& content)
    {
        text().set_text(content);
        make_view();
        view->show();
        view->resize(1040, 500);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        (void)support::deliver_events();
    }

    quobit::text::text_document& text() { return doc->get_text_document(); }
    quobit::text::text_agent& agent() { return doc->get_text_agent(); }
    QTextEdit& edit() { return *view->text_view(); }

    // Runs the back-end's answers and the view's posted steps, then the toolkit's events.
    void settle()
    {
        queue.impl().run_pending();
        (void)support::deliver_events();
    }

    support::fake_agent_script agent_script;
    support::fake_text_action_script action_script;
    support::storage_script storage_script;
    support::scripted_document_list documents{queue, settings, storage_script};
    std::vector<std::wstring> manager_log;
    support::scripted_document_manager_ui manager_ui{manager_log};
    support::chosen_document_manager manager{documents, manager_ui};
    font_model fonts{QApplication::font()};
    std::unique_ptr<quobit::file_ai_text_document> doc;
    std::unique_ptr<text_actions_actions> commands;
    std::unique_ptr<text_document_view> view;
};

} // namespace quobit::ui::test
