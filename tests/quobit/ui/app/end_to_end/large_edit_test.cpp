// Edits of many lines in the real window. The editor fills the new text into
// a document of its own on a thread, as it does for a large file it opens:
// the window goes on working meanwhile, keys pressed in the editor are
// refused (the text keeps none of them), the Edit menu's commands are off
// as long as the editor takes no keys, a tab opened meanwhile takes its
// typing, and the text is whole once it is shown.

#include "desktop_app_fixture.h"

#include "quobit/documents/ai_document.h"
#include "quobit/documents/ai_text_document.h"
#include "quobit/session/multi_document_manager.h"
#include "quobit/text/text_document.h"
#include "quobit/ui/app/ui_application.h"
#include "quobit/ui/editor/document_edit_actions.h"
#include "quobit/ui/editor/text_document_view.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>

namespace {

class large_edit_test : public support::desktop_app_test {
protected:
    // More lines than the editor copies for its thread in one turn, so
    // that a fill spans several turns of the event loop.
    static QByteArray many_lines(const char* prefix, int count = 200000)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += prefix + QByteArray::number(i) + '\n';
        return text;
    }

    quobit::text::text_document* text() const
    {
        auto* document = dynamic_cast<quobit::ai_text_document*>(manager()->get_selected_loaded_document());
        return document ? &document->get_text_document() : nullptr;
    }

    std::wstring text_now() const { return text() ? text()->get_text() : std::wstring(); }

    bool filling() const
    {
        quobit::ui::text_document_view* view = current_view();
        return view && view->text_view()->filling();
    }

    // Paste and Select All of the Edit menu, as the user can reach them.
    bool edit_commands_on() const
    {
        const quobit::ui::document_edit_actions& actions = *app->get_document_edit_actions();
        return actions.paste_action()->isEnabled() || actions.select_all_action()->isEnabled();
    }

    // Runs the event loop until the selected editor shows its whole text;
    // at every turn meanwhile the Edit menu's commands are off while the
    // editor fills (noted in `commands_on_while_filling`).
    [[nodiscard]] bool wait_until_shown()
    {
        return support::wait_until([&] {
            const bool busy = filling() || !current_view();
            if (busy && text() && edit_commands_on())
                commands_on_while_filling = true;
            return !busy && text() && text()->takes_input();
        });
    }

    bool commands_on_while_filling = false;
};

TEST_F(large_edit_test, delete_all_its_undo_and_redo_and_a_large_paste_keep_the_window_and_the_text_whole)
{
    const QByteArray content = many_lines("line of the file ");
    const QString path = write_file("large.txt", content);
    make_app();
    ASSERT_TRUE(wait_for_window());
    QApplication::clipboard()->setText(QStringLiteral("in the clipboard"));

    // The file fills in: Paste and Select All wait with the editor.
    app->open_file(utf::to_path(path));
    ASSERT_TRUE(support::wait_until([&] { return text() && !text()->takes_input(); }));
    EXPECT_FALSE(edit_commands_on());
    ASSERT_TRUE(wait_until_shown());
    EXPECT_FALSE(commands_on_while_filling);
    EXPECT_TRUE(edit_commands_on());
    const std::wstring original = utf::to_wstring(QString::fromUtf8(content));
    ASSERT_EQ(text_now(), original);
    quobit::document* large = manager()->get_selected_document();

    QTextEdit* editor = current_editor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    // Nothing left to fill in: shown at once.
    EXPECT_FALSE(filling());
    EXPECT_EQ(text_now(), L"");
    EXPECT_EQ(editor->document()->characterCount(), 1);

    // The Undo fills in; keys meanwhile are refused, and a new tab opened
    // meanwhile takes its typing.
    QTest::keyClick(current_editor(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(filling());
    EXPECT_TRUE(current_editor()->isReadOnly());
    EXPECT_FALSE(edit_commands_on());
    QTest::keyClicks(current_editor(), QStringLiteral("lost?"));
    QTest::keyClick(current_editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text_now(), original);
    QTest::keyClick(current_editor(), Qt::Key_N, Qt::ControlModifier);
    // Typed at once, as keys queued behind the Ctrl+N come: the new tab's
    // page takes them before its editor is there.
    ASSERT_NE(manager()->get_selected_document(), large);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed "));
    ASSERT_TRUE(support::wait_until([&] { return current_editor() && current_editor()->hasFocus(); }));
    QTest::keyClicks(current_editor(), QStringLiteral("meanwhile"));
    EXPECT_EQ(text_now(), L"typed meanwhile");
    quobit::document* added = manager()->get_selected_document();

    manager()->set_selected_document(large);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_FALSE(commands_on_while_filling);
    EXPECT_TRUE(edit_commands_on());
    EXPECT_EQ(text_now(), original);
    EXPECT_EQ(current_editor()->toPlainText(), QString::fromUtf8(content));
    EXPECT_FALSE(current_editor()->isReadOnly());

    // Redo and Undo again, round trip.
    QTest::keyClick(current_editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(text_now(), L"");
    QTest::keyClick(current_editor(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until_shown());
    EXPECT_EQ(text_now(), original);

    // A large paste at the end, then typing after it.
    const QByteArray pasted = many_lines("pasted ");
    QApplication::clipboard()->setText(QString::fromUtf8(pasted));
    QTest::keyClick(current_editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(current_editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(filling());
    ASSERT_TRUE(wait_until_shown());
    QTest::keyClicks(current_editor(), QStringLiteral("end"));
    const QString whole = QString::fromUtf8(content + pasted) + QStringLiteral("end");
    EXPECT_EQ(text_now(), utf::to_wstring(whole));
    EXPECT_EQ(current_editor()->toPlainText(), whole);
    EXPECT_FALSE(commands_on_while_filling);

    // The tab opened meanwhile kept its text.
    manager()->set_selected_document(added);
    ASSERT_TRUE(support::wait_until([&] { return current_editor() && text(); }));
    EXPECT_EQ(text_now(), L"typed meanwhile");
}

} // namespace
