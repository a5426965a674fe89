// Edits of many lines in the real window. The editor holds only the lines
// near the view, so an edit of any size is shown as soon as it is made: every
// key, Edit command and tab opened right after one (as a user types on while
// the window works) lands where it would after a small edit, the text at the
// caret is on screen right after the key, and the saved file holds every key.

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
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

class large_edit_test : public support::desktop_app_test {
protected:
    // More lines than a change goes into the editor's document as it is.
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

    QString text_now() const { return text() ? utf::to_qstring(text()->get_text()) : QString(); }

    // The selected document's text is `expected`; else where it differs.
    ::testing::AssertionResult holds(const QString& expected) const
    {
        const QString now = text_now();
        if (now == expected)
            return ::testing::AssertionSuccess();
        qsizetype at = 0;
        while (at < now.size() && at < expected.size() && now[at] == expected[at])
            ++at;
        return ::testing::AssertionFailure()
            << "the text differs at " << at << " of " << now.size() << " (expected " << expected.size() << "): \""
            << now.mid(at, 30).toStdString() << "\" where \"" << expected.mid(at, 30).toStdString()
            << "\" was expected";
    }

    // Paste and Select All of the Edit menu, as the user can reach them.
    bool edit_commands_on() const
    {
        const quobit::ui::document_edit_actions& actions = *app->get_document_edit_actions();
        return actions.paste_action()->isEnabled() && actions.select_all_action()->isEnabled();
    }

    // Whether the editor, drawn now, shows text around the caret: pixels of
    // the text's colour in its row or the three rows above it (the caret
    // may stand on an empty last line).
    bool text_shown_at_caret() const
    {
        QTextEdit* editor = current_editor();
        if (!editor)
            return false;
        const QRect caret = editor->cursorRect();
        const QImage shown = editor->viewport()->grab().toImage();
        const QRect band =
            QRect(0, caret.top() - 3 * caret.height(), shown.width(), 4 * caret.height()).intersected(shown.rect());
        return !band.isEmpty() && dark_pixels(shown, band) > 0;
    }

    // Whether the editor, drawn now, shows text anywhere in its viewport.
    bool text_shown() const
    {
        const QImage shown = current_editor()->viewport()->grab().toImage();
        return dark_pixels(shown, shown.rect()) > 0;
    }

    static int dark_pixels(const QImage& image, const QRect& rect)
    {
        int dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    }

    static QByteArray file_bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // File > New right after `edit`, and typing into the new tab at once,
    // as the keys queued behind the Ctrl+N come: the tab's text is the
    // typing. Back to `from` after.
    void new_tab_and_type(quobit::document* from, const QString& typed)
    {
        QTest::keyClick(current_editor(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_NE(manager()->get_selected_document(), from);
        quobit::document* added = manager()->get_selected_document();
        QTest::keyClicks(QApplication::focusWidget(), typed);
        ASSERT_TRUE(support::wait_until([&] { return current_editor() && current_editor()->hasFocus(); }));
        EXPECT_EQ(text_now(), typed);
        opened.push_back(added);
        manager()->set_selected_document(from);
        ASSERT_TRUE(support::wait_until([&] { return current_editor() && text(); }));
        current_editor()->setFocus();
    }

    std::vector<quobit::document*> opened;
};

TEST_F(large_edit_test, keys_given_right_after_large_edits_all_land_and_the_text_shows_at_once)
{
    const QByteArray content = many_lines("line of the file ");
    const QString path = write_file("large.txt", content);
    make_app();
    ASSERT_TRUE(wait_for_window());
    QApplication::clipboard()->setText(QStringLiteral("in the clipboard"));
    ASSERT_TRUE(open_file(path));
    quobit::document* large = manager()->get_selected_document();
    QTextEdit* editor = current_editor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    EXPECT_TRUE(edit_commands_on());
    EXPECT_TRUE(text_shown_at_caret());
    QString expected = QString::fromUtf8(content);
    ASSERT_EQ(text_now(), expected);
    // The editor holds a few lines of the text, not all of them.
    EXPECT_LT(editor->document()->blockCount(), 2000);

    // Everything deleted, its Undo, and typing at once: the keys land after
    // the text that came back.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(text_now(), QString());
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClicks(editor, "K1");
    expected += "K1";
    EXPECT_TRUE(holds(expected));
    EXPECT_TRUE(edit_commands_on());
    EXPECT_TRUE(text_shown_at_caret());
    new_tab_and_type(large, "typed after the Undo");

    // A paste as large as the file at its end, and typing at once.
    const QByteArray pasted = many_lines("pasted ");
    QApplication::clipboard()->setText(QString::fromUtf8(pasted));
    QTest::keyClick(current_editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(current_editor(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(current_editor(), "K2");
    const QString before_paste = expected;
    expected += QString::fromUtf8(pasted) + "K2";
    EXPECT_TRUE(holds(expected));
    EXPECT_TRUE(text_shown_at_caret());
    new_tab_and_type(large, "typed after the paste");

    // The keys' and the paste's Undo and the paste's Redo through the Edit
    // menu, then a key.
    menu_action({"Edit", "Undo"})->trigger();
    menu_action({"Edit", "Undo"})->trigger();
    EXPECT_TRUE(holds(before_paste + QString::fromUtf8(pasted)));
    menu_action({"Edit", "Undo"})->trigger();
    EXPECT_TRUE(holds(before_paste));
    menu_action({"Edit", "Redo"})->trigger();
    QTest::keyClicks(current_editor(), "K3");
    expected = before_paste + QString::fromUtf8(pasted) + "K3";
    EXPECT_TRUE(holds(expected));
    EXPECT_TRUE(text_shown_at_caret());

    // A text action's answer over the whole text, rejected, and typing at
    // once: the whole text comes back and the keys follow it.
    ASSERT_TRUE(wait_for_chat());
    QTest::keyClick(current_editor(), Qt::Key_A, Qt::ControlModifier);
    QAction* action = first_text_action();
    ASSERT_NE(action, nullptr);
    action->trigger();
    // The request over so long a text is made on a worker: the answer comes
    // some turns later.
    ASSERT_TRUE(support::wait_until([this] { return popup_button("Reject") != nullptr; }, std::chrono::seconds(60)));
    EXPECT_TRUE(text_now().startsWith("[Fake AI response to: "));
    QTest::mouseClick(popup_button("Reject"), Qt::LeftButton);
    QTest::keyClicks(current_editor(), "K4");
    expected += "K4";
    EXPECT_TRUE(holds(expected));
    EXPECT_TRUE(text_shown_at_caret());
    new_tab_and_type(large, "typed after the Reject");

    // Scrolling anywhere shows text.
    QScrollBar& bar = *current_editor()->verticalScrollBar();
    for (const double part : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        bar.setValue(int(bar.maximum() * part));
        EXPECT_TRUE(text_shown()) << "scrolled to " << part;
    }

    // The saved file holds every key.
    menu_action({"File", "Save"})->trigger();
    EXPECT_TRUE(wait_for_saves());
    EXPECT_TRUE(file_bytes(path) == expected.toUtf8()) << "the saved file differs from the text typed";
    for (quobit::document* tab : opened)
        EXPECT_TRUE(tab->is_modified());
}

} // namespace
