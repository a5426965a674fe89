#pragma once

#include "quobit/text/text_document.h"
#include "quobit/ui/editor/height_tree.h"

#include <boost/signals2/connection.hpp>

#include <QAccessibleWidget>
#include <QPointer>
#include <QString>

class QTextEdit;

namespace quobit::ui {

class page_text_layout;

// What assistive technology reads of the editor of a text document: the
// whole text as the model holds it, the caret and the selection in it, and
// edits through the edit controller. The editor's own document holds only
// the lines near the view, so QTextEdit's accessible text would be that
// window's; this one counts offsets in the whole text (UTF-16 units, a line
// break counting as one).
//
// The offset of a line is the sum of the lengths of the lines before it,
// kept in a tree of the lines' lengths (built at the first question, then
// kept in step with every change of the model), so that a question about a
// place in a text of millions of lines costs its logarithm.
class text_view_accessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    // `editor` shows `text`, laid out by `layout` (null for another layout);
    // `text` outlives the editor.
    text_view_accessible(QTextEdit* editor, quobit::text::text_document& text, page_text_layout* layout);
    ~text_view_accessible() override;

    // Makes the accessible object of every text view of a text document
    // one of these (once per program).
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selection_index, int* start_offset, int* end_offset) const override;
    int selectionCount() const override;
    void addSelection(int start_offset, int end_offset) override;
    void removeSelection(int selection_index) override;
    void setSelection(int selection_index, int start_offset, int end_offset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start_offset, int end_offset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                             int* end_offset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                            int* end_offset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                         int* end_offset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start_index, int end_index) override;
    QString attributes(int offset, int* start_offset, int* end_offset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int start_offset, int end_offset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start_offset, int end_offset, const QString& text) override;

private:
    QTextEdit* editor() const;
    // The offset of a position in the text, and the position of an offset
    // (clamped to the text).
    int offset_of(const tmvc::position& p) const;
    tmvc::position position_of(int offset) const;
    // The lengths' tree, built at the first question.
    const height_tree& lengths() const;
    void on_inserted(const tmvc::range& r);
    void on_erased(const tmvc::range& r);
    // The text of the unit around `offset` (a character, word, sentence,
    // line or the whole text), with its start and end; the line's text is
    // searched for words and sentences.
    QString unit_at(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const;
    // The caret moved: told with its offset in the whole text.
    void on_selection_changed();

    quobit::text::text_document& text_;
    QPointer<page_text_layout> layout_;
    mutable height_tree lengths_;
    mutable bool built_ = false;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection selection_connection_;
};

} // namespace quobit::ui
