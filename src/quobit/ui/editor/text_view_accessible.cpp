#include "quobit/ui/editor/text_view_accessible.h"

#include "quobit/ui/editor/line_offsets.h"
#include "quobit/ui/editor/page_text_layout.h"
#include "quobit/ui/editor/text_document_view.h"
#include "tmvc/edit_transaction.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/preedit_places.h"
#include "tmvc/qt/native/widget_text.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quobit::ui {

namespace {

using tmvc::position;
using tmvc::range;

QAccessibleInterface* make_accessible(const QString&, QObject* object)
{
    // Only the editor of a text document view: its model is the text.
    auto* editor = dynamic_cast<text_document_view::text_view_type*>(object);
    if (!editor || !editor->model || !editor->controller)
        return nullptr;
    auto* view = dynamic_cast<text_document_view*>(editor->parentWidget());
    if (!view)
        return nullptr;
    return new text_view_accessible(editor, view->text_document(),
                                    dynamic_cast<page_text_layout*>(editor->document()->documentLayout()),
                                    view->text_offsets());
}

std::function<void(QAccessibleEvent&)>& listener()
{
    static std::function<void(QAccessibleEvent&)> heard_by;
    return heard_by;
}

// Whether anyone hears what is told.
bool heard()
{
    return QAccessible::isActive() || listener();
}

void tell(QAccessibleEvent& event)
{
    if (listener())
        listener()(event);
    QAccessible::updateAccessibility(&event);
}

// A line's units that are longer than `text_view_accessible::reach_units`
// are told in pieces, cut near every multiple of the reach: where the next
// finer unit has a boundary within `cut_look` units before it (a word of a
// long sentence, a character of a long word), else at the multiple itself,
// moved off a surrogate pair. A cut depends on the text alone, not on the
// place asked about, so that the pieces told follow each other without a
// gap or an overlap wherever the questions fall.
constexpr std::size_t cut_look = 256;
// The units of text searched around a stretch on either side: what is
// found that near a stretch's edge may depend on text past the edge.
constexpr std::size_t context_units = 256;

// The next finer kind of unit, cut at where a longer one is cut; none for
// characters.
std::optional<QTextBoundaryFinder::BoundaryType> finer_than(QTextBoundaryFinder::BoundaryType type)
{
    switch (type) {
    case QTextBoundaryFinder::Sentence:
        return QTextBoundaryFinder::Word;
    case QTextBoundaryFinder::Word:
        return QTextBoundaryFinder::Grapheme;
    default:
        return std::nullopt;
    }
}

// The boundaries of one kind of unit among the columns [from, to] of a line,
// as the whole line has them: searched in a copy of those columns and of the
// text around them, never the whole line. The line's start and end are
// boundaries; the edges of the copy are not.
template <class Line>
class boundaries_near {
public:
    boundaries_near(const Line& line, std::size_t from, std::size_t to, QTextBoundaryFinder::BoundaryType type)
        : from_(from), to_(to)
    {
        start_ = from > context_units ? from - context_units : 0;
        std::size_t end = std::min(line.size(), to + context_units);
        if (utf::splits_pair(line, start_))
            --start_;
        if (utf::splits_pair(line, end))
            ++end;
        const QString stretch = tmvc::qt::native::to_widget_text(
            std::basic_string_view<std::remove_cvref_t<decltype(line[0])>>(line.data() + start_, end - start_));
        finder_ = QTextBoundaryFinder(type, stretch);
    }

    // The last boundary in [from, column], if any.
    std::optional<std::size_t> last_up_to(std::size_t column)
    {
        finder_.setPosition(int(column - start_));
        if (finder_.isAtBoundary())
            return column;
        const qsizetype found = finder_.toPreviousBoundary();
        if (found < 0 || start_ + std::size_t(found) < from_)
            return std::nullopt;
        return start_ + std::size_t(found);
    }

    // The first boundary in (column, to], if any.
    std::optional<std::size_t> first_after(std::size_t column)
    {
        finder_.setPosition(int(column - start_));
        const qsizetype found = finder_.toNextBoundary();
        if (found < 0 || start_ + std::size_t(found) > to_)
            return std::nullopt;
        return start_ + std::size_t(found);
    }

private:
    std::size_t from_;
    std::size_t to_;
    // The column of the copy's first unit.
    std::size_t start_ = 0;
    QTextBoundaryFinder finder_;
};

// Where a unit of `type` longer than the reach is cut near column
// `number` × reach of `line` (see `cut_look`); the line's end past it.
template <class Line>
std::size_t cut_near(const Line& line, std::size_t number, QTextBoundaryFinder::BoundaryType type)
{
    const std::size_t at = number * text_view_accessible::reach_units;
    if (at >= line.size())
        return line.size();
    if (at == 0)
        return 0;
    for (auto finer = finer_than(type); finer; finer = finer_than(*finer)) {
        boundaries_near<Line> boundaries(line, at - cut_look + 1, at, *finer);
        if (const auto found = boundaries.last_up_to(at))
            return *found;
    }
    return utf::splits_pair(line, at) ? at - 1 : at;
}

// The cuts of a long unit of `type` on either side of `column`: the last at
// or before it, the first after it.
template <class Line>
std::pair<std::size_t, std::size_t> cuts_around(const Line& line, std::size_t column,
                                                QTextBoundaryFinder::BoundaryType type)
{
    const std::size_t number = column / text_view_accessible::reach_units;
    const std::size_t next = cut_near(line, number + 1, type);
    if (next <= column)
        return {next, cut_near(line, number + 2, type)};
    return {cut_near(line, number, type), next};
}

// The unit of `type` at `column` (within the line) of `line`: the whole unit
// when it is no longer than the reach, else its piece between two cuts.
// Whether a unit is that long is seen the same from every place in it: the
// text searched reaches further than the reach on either side.
template <class Line>
std::pair<std::size_t, std::size_t> unit_around(const Line& line, std::size_t column,
                                                QTextBoundaryFinder::BoundaryType type)
{
    constexpr std::size_t reach = text_view_accessible::reach_units;
    const std::size_t from = column > reach + cut_look ? column - reach - cut_look : 0;
    const std::size_t to = std::min(line.size(), column + reach + cut_look);
    boundaries_near<Line> boundaries(line, from, to, type);
    const auto start = boundaries.last_up_to(column);
    const auto end = boundaries.first_after(column);
    if (start && end && *end - *start <= reach)
        return {*start, *end};
    // A long unit: between the cuts around the place, or its own ends where
    // they come first. The cuts lie within what was searched.
    const auto [cut_before, cut_after] = cuts_around(line, column, type);
    return {start ? std::max(*start, cut_before) : cut_before, end ? std::min(*end, cut_after) : cut_after};
}

} // namespace

text_view_accessible::text_view_accessible(QTextEdit* editor, quobit::text::text_document& text,
                                           page_text_layout* layout, std::shared_ptr<const line_offsets> offsets)
    : QAccessibleWidget(editor, QAccessible::EditableText), text_(text), layout_(layout), offsets_(std::move(offsets))
{
    auto& model = text.model;
    inserted_connection_ = model.inserted.connect([this](const range& r) { on_inserted(r); });
    before_erase_connection_ = model.before_erase.connect([this](const range& r) { before_erase(r); });
    erased_connection_ = model.erased.connect([this](const range& r) { on_erased(r); });
    before_replace_connection_ = model.before_replace.connect([this](const range& r) { before_replace(r); });
    replaced_connection_ = model.replaced.connect([this](const range& r) { on_replaced(r); });
    selection_connection_ = text.selection.changed.connect([this] { on_selection_changed(); });
}

text_view_accessible::~text_view_accessible() = default;

void text_view_accessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&make_accessible);
        return true;
    }();
    (void)installed;
}

void text_view_accessible::set_listener(std::function<void(QAccessibleEvent&)> heard_by)
{
    listener() = std::move(heard_by);
}

void text_view_accessible::quiet_editor(QTextEdit* editor)
{
    // QTextEdit's text control tells every change of the document from its
    // slot on the document's change notice, and QTextEdit every move of the
    // cursor from its slot on the control's; the control is QTextEdit's own
    // child, known by its class's name.
    for (QObject* child : editor->children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidgetTextControl") != 0)
            continue;
        QObject::disconnect(editor->document(), SIGNAL(contentsChange(int, int, int)), child, nullptr);
        QObject::disconnect(child, SIGNAL(cursorPositionChanged()), editor, nullptr);
        QObject::connect(child, SIGNAL(cursorPositionChanged()), editor, SIGNAL(cursorPositionChanged()));
    }
}

QTextEdit* text_view_accessible::editor() const
{
    return static_cast<QTextEdit*>(widget());
}

void* text_view_accessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString text_view_accessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return utf::to_qstring(text_.model.text());
    return QAccessibleWidget::text(kind);
}

QAccessible::State text_view_accessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

// ---- offsets -------------------------------------------------------------------

int text_view_accessible::offset_of(const position& p) const
{
    return int(std::min<std::size_t>(offsets_->offset_of(p), std::numeric_limits<int>::max()));
}

position text_view_accessible::position_of(int offset) const
{
    return offsets_->position_of(std::size_t(std::max(offset, 0)));
}

int text_view_accessible::characterCount() const
{
    return int(std::min<std::size_t>(offsets_->size(), std::numeric_limits<int>::max()));
}

// ---- text ------------------------------------------------------------------------

QString text_view_accessible::text(int start_offset, int end_offset) const
{
    if (end_offset < 0)
        end_offset = characterCount();
    if (end_offset <= start_offset)
        return {};
    return tmvc::qt::native::to_widget_text(
        text_.model.text_of_range({position_of(start_offset), position_of(end_offset)}));
}

QString text_view_accessible::unit_at(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const
{
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    if (boundary == QAccessible::NoBoundary) {
        *start = 0;
        *end = count;
        return text(0, count);
    }
    // Lines of the text are paragraphs and lines alike; words, sentences and
    // characters are found within a line, near the offset.
    const position at = position_of(offset);
    const int line_start = offset_of({at.line, 0});
    const auto& line = text_.model.line(at.line);
    const std::size_t length = line.size();
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
        const auto [from, to] = line_part_at(at);
        *start = line_start + int(from);
        // With its break where it ends the line, but for the last line.
        *end = std::min(count, line_start + int(to) + (to == length ? 1 : 0));
        return text(*start, *end);
    }
    if (at.column >= length) {
        // The line's break.
        *start = line_start + int(length);
        *end = std::min(count, *start + 1);
        return text(*start, *end);
    }
    // The unit is searched for in the line's text near the offset: a line of
    // megabytes is not copied and searched whole for every question.
    const QTextBoundaryFinder::BoundaryType type = boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
        : boundary == QAccessible::SentenceBoundary                                      ? QTextBoundaryFinder::Sentence
                                                    : QTextBoundaryFinder::Grapheme;
    const auto [from, to] = unit_around(line, at.column, type);
    *start = line_start + int(from);
    *end = line_start + int(to);
    return text(*start, *end);
}

std::pair<std::size_t, std::size_t> text_view_accessible::line_part_at(const position& at) const
{
    const std::size_t length = text_.model.line_length(at.line);
    if (length <= screen_units)
        return {0, length};
    // The part of the line that the editor holds, [held_from, held_to]: its
    // rows as drawn there.
    const QTextDocument& document = *editor()->document();
    const bool held = tmvc::qt::native::holds_line(document, at.line);
    std::size_t held_from = 0;
    std::size_t held_to = 0;
    if (held) {
        const std::size_t number = at.line - tmvc::qt::native::first_line_of(document);
        held_from = number == 0 ? tmvc::qt::native::first_column_of(document) : 0;
        held_to = held_from + std::size_t(document.findBlockByNumber(int(number)).length() - 1);
        // The end of a part cut short is where the part after it starts.
        if (at.column >= held_from && (at.column < held_to || held_to == length))
            if (const auto row = row_at(at))
                return *row;
    }
    // Elsewhere the line's pieces between cuts made between words, up to
    // the part held; the line's end is in its last piece.
    const std::size_t place = std::min(at.column, length - 1);
    std::pair<std::size_t, std::size_t> part =
        cuts_around(text_.model.line(at.line), place, QTextBoundaryFinder::Sentence);
    if (held && at.column < held_from) {
        part.second = std::min(part.second, held_from);
    } else if (held && at.column >= held_to) {
        part.first = std::max(part.first, held_to);
    } else if (held) {
        part.first = std::max(part.first, held_from);
        part.second = std::min(part.second, held_to);
    }
    return part;
}

std::optional<std::pair<std::size_t, std::size_t>> text_view_accessible::row_at(const position& at) const
{
    QTextEdit* edit = editor();
    const QTextCursor cursor = tmvc::qt::native::cursor_for_range(edit, at, at);
    const QTextLayout* layout = cursor.block().layout();
    if (!layout)
        return std::nullopt;
    // The layout's places count a pre-edit shown in the block; the row is
    // told in the block's text, without it.
    const int in_block = cursor.positionInBlock();
    const QTextLine row = layout->lineForTextPosition(tmvc::qt::native::preedit_places::in_layout(*layout, in_block));
    if (!row.isValid())
        return std::nullopt;
    const int from = tmvc::qt::native::preedit_places::in_text(*layout, row.textStart());
    const int to = tmvc::qt::native::preedit_places::in_text(*layout, row.textStart() + row.textLength());
    const std::size_t block_start = at.column - std::size_t(in_block);
    const std::size_t length = text_.model.line_length(at.line);
    return std::pair(block_start + std::size_t(from), std::min(length, block_start + std::size_t(std::max(from, to))));
}

QString text_view_accessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                                           int* end_offset) const
{
    return unit_at(offset, boundary, start_offset, end_offset);
}

QString text_view_accessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                                               int* end_offset) const
{
    int start = 0;
    int end = 0;
    unit_at(offset, boundary, &start, &end);
    if (start <= 0) {
        *start_offset = *end_offset = 0;
        return {};
    }
    return unit_at(start - 1, boundary, start_offset, end_offset);
}

QString text_view_accessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                                              int* end_offset) const
{
    int start = 0;
    int end = 0;
    unit_at(offset, boundary, &start, &end);
    if (end >= characterCount()) {
        *start_offset = *end_offset = characterCount();
        return {};
    }
    return unit_at(end, boundary, start_offset, end_offset);
}

QString text_view_accessible::attributes(int, int* start_offset, int* end_offset) const
{
    *start_offset = 0;
    *end_offset = characterCount();
    return {};
}

// ---- caret and selection ---------------------------------------------------------

int text_view_accessible::cursorPosition() const
{
    return offset_of(text_.selection.caret());
}

void text_view_accessible::setCursorPosition(int position)
{
    const tmvc::position p = position_of(position);
    text_.controller.select(p, p);
}

int text_view_accessible::selectionCount() const
{
    return text_.has_selection() ? 1 : 0;
}

void text_view_accessible::selection(int selection_index, int* start_offset, int* end_offset) const
{
    *start_offset = *end_offset = 0;
    if (selection_index != 0 || !text_.has_selection())
        return;
    const range selected = text_.get_selection();
    *start_offset = offset_of(selected.start);
    *end_offset = offset_of(selected.end);
}

void text_view_accessible::addSelection(int start_offset, int end_offset)
{
    setSelection(0, start_offset, end_offset);
}

void text_view_accessible::removeSelection(int selection_index)
{
    if (selection_index != 0)
        return;
    const position caret = text_.selection.caret();
    text_.controller.select(caret, caret);
}

void text_view_accessible::setSelection(int selection_index, int start_offset, int end_offset)
{
    if (selection_index != 0)
        return;
    text_.controller.select(position_of(start_offset), position_of(end_offset));
}

void text_view_accessible::on_selection_changed()
{
    if (!heard())
        return;
    QAccessibleTextCursorEvent event(widget(), cursorPosition());
    tell(event);
}

// ---- the model's edits -------------------------------------------------------------
//
// Told as they happen, at their offsets in the whole text: the text inserted,
// the text removed (read before the model lets it go) and both of a
// replacement in place.

std::optional<QString> text_view_accessible::told_text(const range& r) const
{
    // The range's offsets are the text's as the model holds it now.
    if (offsets_->offset_of(r.end) - offsets_->offset_of(r.start) > told_units)
        return std::nullopt;
    return tmvc::qt::native::to_widget_text(text_.model.text_of_range(r));
}

void text_view_accessible::tell_change(int offset, const std::optional<QString>& removed,
                                       const std::optional<QString>& inserted)
{
    if (!removed || !inserted) {
        QAccessibleTextUpdateEvent event(widget(), offset, QString(), QString());
        tell(event);
    } else if (inserted->isEmpty()) {
        QAccessibleTextRemoveEvent event(widget(), offset, *removed);
        tell(event);
    } else if (removed->isEmpty()) {
        QAccessibleTextInsertEvent event(widget(), offset, *inserted);
        tell(event);
    } else {
        QAccessibleTextUpdateEvent event(widget(), offset, *removed, *inserted);
        tell(event);
    }
}

void text_view_accessible::on_inserted(const range& r)
{
    if (heard())
        tell_change(offset_of(r.start), QString(), told_text(r));
}

void text_view_accessible::before_erase(const range& r)
{
    removing_.reset();
    if (heard())
        removing_ = removal{offset_of(r.start), told_text(r)};
}

void text_view_accessible::on_erased(const range&)
{
    if (!removing_)
        return;
    const removal removed = std::move(*removing_);
    removing_.reset();
    tell_change(removed.offset, removed.text, QString());
}

void text_view_accessible::before_replace(const range& r)
{
    before_erase(r);
}

void text_view_accessible::on_replaced(const range& r)
{
    if (!removing_)
        return;
    const removal replaced = std::move(*removing_);
    removing_.reset();
    tell_change(replaced.offset, replaced.text, told_text(r));
}

// ---- geometry ----------------------------------------------------------------------

QRect text_view_accessible::characterRect(int offset) const
{
    QTextEdit* edit = editor();
    const position p = position_of(offset);
    if (!tmvc::qt::native::holds_position(*edit->document(), p))
        return {};
    QTextCursor cursor = tmvc::qt::native::cursor_for_range(edit, p, p);
    QRect rect = edit->cursorRect(cursor);
    if (p.column < text_.model.line_length(p.line)) {
        cursor.setPosition(cursor.position() + 1);
        const QRect next = edit->cursorRect(cursor);
        if (next.top() == rect.top())
            rect.setRight(std::max(rect.left(), next.left() - 1));
    }
    return QRect(edit->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int text_view_accessible::offsetAtPoint(const QPoint& point) const
{
    QTextEdit* edit = editor();
    const QPoint local = edit->viewport()->mapFromGlobal(point);
    if (!edit->viewport()->rect().contains(local))
        return -1;
    return offset_of(tmvc::qt::native::caret_of(edit->cursorForPosition(local)));
}

void text_view_accessible::scrollToSubstring(int start_index, int)
{
    // The row where it starts, at the top of the view unless in view: placed
    // as laid out or estimated, which brings it into the editor's document,
    // then as the editor lays it out there.
    if (!layout_)
        return;
    QTextEdit* edit = editor();
    const position p = position_of(start_index);
    QScrollBar& bar = *edit->verticalScrollBar();
    for (int attempt = 0; attempt < 3; ++attempt) {
        int top = 0;
        int bottom = 0;
        if (tmvc::qt::native::holds_position(*edit->document(), p)) {
            const QRect row = edit->cursorRect(tmvc::qt::native::cursor_for_range(edit, p, p));
            top = bar.value() + row.top();
            bottom = bar.value() + row.bottom();
        } else {
            top = bottom = int(layout_->column_top(p.line, p.column));
        }
        if (top >= bar.value() && bottom < bar.value() + edit->viewport()->height())
            return;
        bar.setValue(top);
    }
}

// ---- edits ---------------------------------------------------------------------------

void text_view_accessible::deleteText(int start_offset, int end_offset)
{
    if (end_offset > start_offset)
        text_.controller.erase({position_of(start_offset), position_of(end_offset)});
}

void text_view_accessible::insertText(int offset, const QString& text)
{
    text_.controller.insert_at(position_of(offset), utf::to_units<char16_t>(text));
}

void text_view_accessible::replaceText(int start_offset, int end_offset, const QString& text)
{
    // One undo step, as a replacement typed over a selection is not.
    const range replaced{position_of(start_offset), position_of(std::max(start_offset, end_offset))};
    tmvc::edit_transaction transaction(text_.model, text_.history);
    transaction.erase(replaced);
    transaction.insert(replaced.start, utf::to_units<char16_t>(text));
}

} // namespace quobit::ui
