#pragma once

#include "quobit/text/text_document.h"

#include <boost/signals2/connection.hpp>

#include <QAccessibleWidget>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTextEdit;

namespace quobit::ui {

class line_offsets;
class page_text_layout;

// What assistive technology reads of the editor of a text document: the
// whole text as the model holds it, the caret and the selection in it, and
// edits through the edit controller. The editor's own document holds only
// the lines near the view, so QTextEdit's accessible text would be that
// window's; this one counts offsets in the whole text (UTF-16 units, a line
// break counting as one).
//
// What it tells is the text's too: every edit of the model as text inserted,
// removed or replaced at its offset in the whole text, and every move of the
// caret. The editor's document changes far more often than the text (it
// follows the view), so the editor itself is kept from telling its
// document's changes (`quiet_editor`).
class text_view_accessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    // An edit is told with its text up to so many code units. A larger one
    // (everything deleted, its Undo, a paste of megabytes) is told without
    // it, as a change of the text that assistive technology reads again
    // through the text interface: copied into the notice and sent on by the
    // platform's bridge, a text of megabytes would hold the window, and it
    // is more than a message to assistive technology carries.
    static constexpr std::size_t told_units = std::size_t(1) << 20;
    // Characters, words and sentences are looked for within a little more
    // than so many code units on either side of the place asked about, so
    // that a question in a line of megabytes costs what a short line's does.
    // One no longer than this is told whole; a longer one (a word of base64,
    // a line of marks on one letter) in pieces of about this length, cut at
    // the same places whatever place is asked about, so that the pieces
    // before, at and after a place follow each other without overlapping.
    static constexpr std::size_t reach_units = 4096;
    // A line longer than this (more than a screen shows) is told by its row
    // as the editor draws it, not whole; where the editor does not hold the
    // place, by such pieces, up to the part of the line it holds.
    static constexpr std::size_t screen_units = std::size_t(1) << 14;

    // `editor` shows `text`, laid out by `layout` (null for another layout);
    // `offsets` are those of `text`'s lines; `text` outlives the editor.
    text_view_accessible(QTextEdit* editor, quobit::text::text_document& text, page_text_layout* layout,
                         std::shared_ptr<const line_offsets> offsets);
    ~text_view_accessible() override;

    // Makes the accessible object of every text view of a text document
    // one of these (once per program).
    static void install();
    // Keeps `editor` from telling assistive technology the changes of its
    // own document and its cursor's moves in it: they are told in the whole
    // text by its accessible object. QTextEdit tells them from slots of its
    // own; the editor keeps its `cursorPositionChanged` signal.
    static void quiet_editor(QTextEdit* editor);
    // Hears everything told, besides assistive technology, while set (for
    // a test, where no assistive technology runs).
    static void set_listener(std::function<void(QAccessibleEvent&)> listener);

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
    // The text of the model's range `r` as told with an edit; none when too
    // long to tell.
    std::optional<QString> told_text(const tmvc::range& r) const;
    // An edit at `offset`: `removed` gave way to `inserted`, either not told
    // when none.
    void tell_change(int offset, const std::optional<QString>& removed, const std::optional<QString>& inserted);
    // The model's edits, told in the whole text.
    void on_inserted(const tmvc::range& r);
    void before_erase(const tmvc::range& r);
    void on_erased(const tmvc::range& r);
    void before_replace(const tmvc::range& r);
    void on_replaced(const tmvc::range& r);
    // The text of the unit around `offset` (a character, word, sentence,
    // line or the whole text), with its start and end; the line's text near
    // the offset is searched for words and sentences. The units tile the
    // text: the unit at a unit's end starts there.
    QString unit_at(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const;
    // The columns of the line of `at` told as its line: the whole line; of a
    // line longer than a screen, the row drawn at `at` (where the editor
    // does not hold it, a piece of the line around it up to the part held).
    std::pair<std::size_t, std::size_t> line_part_at(const tmvc::position& at) const;
    // The columns of the row that the editor draws at `at`, which it holds,
    // without a pre-edit shown in it; none where the row is not laid out.
    std::optional<std::pair<std::size_t, std::size_t>> row_at(const tmvc::position& at) const;
    // The caret moved: told with its offset in the whole text.
    void on_selection_changed();

    quobit::text::text_document& text_;
    QPointer<page_text_layout> layout_;
    std::shared_ptr<const line_offsets> offsets_;
    // The text that an erase or a replacement is about to remove, and where,
    // while assistive technology listens.
    struct removal {
        int offset = 0;
        std::optional<QString> text;
    };
    std::optional<removal> removing_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection before_erase_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection before_replace_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    boost::signals2::scoped_connection selection_connection_;
};

} // namespace quobit::ui
