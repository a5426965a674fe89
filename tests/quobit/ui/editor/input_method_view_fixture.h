#pragma once

// A shown view over a text with a line of megabytes among many short ones,
// and an input method driven as input contexts drive it: pre-edits, commits
// and selections sent as events, and what the editor shows of them checked.

#include "tmvc/qt/native/cursor_for_range.h"

#include "quobit/ui/editor/long_text_view_fixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace quobit::ui::test {

class input_method_test : public long_text_view_test {
protected:
    void input_method(const QString& preedit, const QString& commit, int replace_from = 0, int replace_length = 0,
                      const QList<QInputMethodEvent::Attribute>& attributes = {})
    {
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit, replace_from, replace_length);
        QApplication::sendEvent(&edit(), &event);
        (void)support::deliver_events();
    }

    // A selection that an input method asks for, counted in the text around
    // the caret that it read.
    static QList<QInputMethodEvent::Attribute> selecting(int start, int length)
    {
        return {QInputMethodEvent::Attribute(QInputMethodEvent::Selection, start, length)};
    }

    // Where the caret stands in the text around it that an input method
    // reads.
    int read_caret()
    {
        QInputMethodQueryEvent query(Qt::ImCursorPosition);
        QApplication::sendEvent(&edit(), &query);
        return query.value(Qt::ImCursorPosition).toInt();
    }

    // The editor shows the pre-edit `preedit` at its cursor (none when
    // empty), and no pre-edit in any other line it holds.
    ::testing::AssertionResult shows_preedit_only_at_caret(const QString& preedit)
    {
        const QTextCursor cursor = edit().textCursor();
        for (QTextBlock block = edit().document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout& layout = *block.layout();
            if (block != cursor.block() && !layout.preeditAreaText().isEmpty())
                return ::testing::AssertionFailure() << "block " << block.blockNumber() << " shows a pre-edit";
        }
        return shows_preedit(preedit);
    }

    // The pre-edit text that the editor shows, and where: at the caret.
    ::testing::AssertionResult shows_preedit(const QString& preedit)
    {
        const QTextCursor cursor = edit().textCursor();
        const QTextLayout* shown = cursor.block().layout();
        if (shown->preeditAreaText() != preedit)
            return ::testing::AssertionFailure()
                << "the pre-edit shown is \"" << shown->preeditAreaText().toStdString() << '"';
        if (tmvc::qt::native::caret_of(cursor) != text().selection.caret()
            || (!preedit.isEmpty() && shown->preeditAreaPosition() != cursor.positionInBlock()))
            return ::testing::AssertionFailure()
                << "the pre-edit is not at the caret: the editor's cursor at "
                << tmvc::qt::native::caret_of(cursor).line << ":" << tmvc::qt::native::caret_of(cursor).column
                << ", the caret at " << text().selection.caret().line << ":" << text().selection.caret().column
                << ", the pre-edit at " << shown->preeditAreaPosition() << " in the block, the cursor at "
                << cursor.positionInBlock();
        return ::testing::AssertionSuccess();
    }
};

} // namespace quobit::ui::test
