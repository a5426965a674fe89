#pragma once

// A QTextEdit that shows a text model and turns the user's keys, mouse
// actions, drops and input-method text into operations of the edit
// controller and the selection controller.
//
// The model is the only place where the text lives. The widget's document is
// a mirror: every change of the model, whoever makes it (typing, undo and
// redo, a direct edit by another component), is applied to the widget
// incrementally from the model's signals, and every change of the selection
// moves the widget's cursor. QTextEdit never edits its own document from user
// input:
// - keys go to the controller; QTextEdit's key handling never runs;
// - drops, pastes through QTextEdit (its paste slot, the middle button) and
//   input-method commits become controller edits;
// - the context menu's entries call the controller;
// - QTextEdit's own undo stack is off (the controller keeps the history).
// Should anything else still change the widget's document (a caller using
// QTextEdit's editing slots directly), the change is read back from the
// widget and applied to the model through the controller, so that what the
// widget shows is always what the model holds and saves.

#include "tmvc/char_class.h"
#include "tmvc/position.h"
#include "tmvc/qt/clipboard.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/text_model_impl_controller_base.h"
#include "tmvc/qt/native/text_model_impl_selection_model_base.h"
#include "tmvc/qt/native/widget_text.h"
#include "tmvc/range.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <boost/signals2/connection.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tmvc::qt::native {

template <class Edit, class Model, class SelectionModel, class Controller>
class text_view_impl : public Edit,
                       public text_model_impl_controller_base<Controller>,
                       public text_model_impl_selection_model_base<SelectionModel> {
public:
    using model_type = Model;

    // Name of the logger that receives one trace line per key press (never
    // the typed text). Nothing is logged unless the program created it.
    static constexpr const char* logger_name = "tmvc/view";

    Model* model = nullptr;
    // x, in viewport pixels, kept across visual vertical moves.
    int remembered_x = 0;
    bool remembered_x_valid = false;

    // Without parent; set the three pointers, then call `init`.
    text_view_impl() = default;

    text_view_impl(Model& m, SelectionModel& selection, Controller& controller)
        : text_model_impl_controller_base<Controller>(&controller),
          text_model_impl_selection_model_base<SelectionModel>(&selection), model(&m)
    {}

    ~text_view_impl() override { QObject::disconnect(contents_connection_); }

    text_view_impl(const text_view_impl&) = delete;
    text_view_impl& operator=(const text_view_impl&) = delete;

    // Makes the edit writable, loads the model's text and from then on mirrors
    // the model and the selection.
    void init()
    {
        Edit& edit = *this;
        edit.setReadOnly(false);
        edit.setAcceptRichText(false);
        edit.setUndoRedoEnabled(false);
        {
            const mirror_scope scope(*this);
            edit.setPlainText(QString());
            QTextCursor cursor(edit.document());
            cursor.beginEditBlock();
            insert_model_text(cursor, *model);
            cursor.endEditBlock();
        }
        inserted_connection_ = model->inserted.connect([this](const range& r) { on_inserted(r); });
        erased_connection_ = model->erased.connect([this](const range& r) { on_erased(r); });
        replaced_connection_ = model->replaced.connect([this](const range& r) { on_replaced(r); });
        selection_connection_ = this->selection_model->changed.connect([this] { on_selection_changed(); });
        QObject::disconnect(contents_connection_);
        contents_connection_ =
            QObject::connect(edit.document(), &QTextDocument::contentsChange, this,
                             [this](int from, int removed, int added) { on_contents_change(from, removed, added); });
        show_selection();
    }

    // The model position under a point of the viewport.
    position position_at(const QPoint& point) const { return caret_of(this->cursorForPosition(point)); }

    // The standard context menu of the text, its entries bound to the
    // controller: Undo, Redo, Cut, Copy, Paste, Delete, Select All.
    // (Hides QTextEdit's, whose entries would edit the widget directly.)
    QMenu* createStandardContextMenu() { return createStandardContextMenu(QPoint()); }

    QMenu* createStandardContextMenu(const QPoint& point)
    {
        if (!ready())
            return Edit::createStandardContextMenu(point);
        Controller& c = *this->controller;
        const bool has_selection = !c.selection_range().empty();
        auto* menu = new QMenu(this);
        add_menu_action(menu, "&Undo", QKeySequence::Undo, "edit-undo", c.history().can_undo(),
                        [this] { this->controller->undo(); });
        add_menu_action(menu, "&Redo", QKeySequence::Redo, "edit-redo", c.history().can_redo(),
                        [this] { this->controller->redo(); });
        menu->addSeparator();
        add_menu_action(menu, "Cu&t", QKeySequence::Cut, "edit-cut", has_selection,
                        [this] { this->controller->cut(); });
        add_menu_action(menu, "&Copy", QKeySequence::Copy, "edit-copy", has_selection,
                        [this] { this->controller->copy(); });
        add_menu_action(menu, "&Paste", QKeySequence::Paste, "edit-paste", !qt::clipboard_text().empty(),
                        [this] { this->controller->paste(); });
        add_menu_action(menu, "Delete", QKeySequence::UnknownKey, "edit-delete", has_selection,
                        [this] { this->controller->erase(this->controller->selection_range()); });
        menu->addSeparator();
        add_menu_action(menu, "Select All", QKeySequence::SelectAll, "select-all", model->end_position() != position{},
                        [this] { this->controller->select_all(); });
        return menu;
    }

    // The controller side of a key press, `target` being the position of a
    // visual move in a wrapping edit. False when the key is not handled.
    bool handle_key(QKeyEvent* event, const std::optional<position>& target)
    {
        Controller& c = *this->controller;
        if (event->matches(QKeySequence::Cut)) {
            c.cut();
            return true;
        }
        // Copy here as well as among the moves: Ctrl+Insert would otherwise end
        // at the Insert key below and do nothing.
        if (event->matches(QKeySequence::Copy)) {
            c.copy();
            return true;
        }
        if (event->matches(QKeySequence::Paste)) {
            c.paste();
            return true;
        }
        if (event->matches(QKeySequence::Undo)) {
            c.undo();
            return true;
        }
        if (event->matches(QKeySequence::Redo)) {
            c.redo();
            return true;
        }
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        switch (event->key()) {
        case Qt::Key_Tab:
            c.indent(modifiers.testFlag(Qt::ShiftModifier));
            return true;
        case Qt::Key_Backtab:
            c.indent(true);
            return true;
        case Qt::Key_Backspace:
            c.delete_backward();
            return true;
        case Qt::Key_Insert:
            if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
                c.overwrite = !c.overwrite;
            return true;
        case Qt::Key_Delete:
            c.delete_forward();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            c.new_line();
            return true;
        default:
            break;
        }
        if (const std::optional<wchar_t> ch = typed_character(*event)) {
            c.type_character(*ch);
            return true;
        }
        return handle_navigation_key(event, target);
    }

    bool handle_navigation_key(QKeyEvent* event, const std::optional<position>& target)
    {
        using K = QKeySequence;
        Controller& c = *this->controller;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        const bool extend = modifiers.testFlag(Qt::ShiftModifier);
        const bool control = modifiers.testFlag(Qt::ControlModifier);
        const bool alt = modifiers.testFlag(Qt::AltModifier);
        const int key = event->key();
        const auto matches = [event](K::StandardKey move, K::StandardKey select) {
            return event->matches(move) || event->matches(select);
        };
        if (event->matches(K::Copy)) {
            c.copy();
            return true;
        }
        if (event->matches(K::SelectAll)) {
            c.select_all();
            return true;
        }
        if (matches(K::MoveToNextWord, K::SelectNextWord)) {
            c.move_word_right(extend);
            return true;
        }
        if (matches(K::MoveToPreviousWord, K::SelectPreviousWord)) {
            c.move_word_left(extend);
            return true;
        }
        if (matches(K::MoveToStartOfLine, K::SelectStartOfLine)) {
            c.move_to_line_start(extend, target);
            return true;
        }
        if (matches(K::MoveToEndOfLine, K::SelectEndOfLine)) {
            c.move_to_line_end(extend, target);
            return true;
        }
        if (matches(K::MoveToPreviousLine, K::SelectPreviousLine)) {
            c.move_up(extend, target);
            return true;
        }
        if (matches(K::MoveToNextLine, K::SelectNextLine)) {
            c.move_down(extend, target);
            return true;
        }
        if (matches(K::MoveToStartOfBlock, K::SelectStartOfBlock) || (alt && !control && key == Qt::Key_Up)) {
            c.move_to_line_start(extend);
            return true;
        }
        if (matches(K::MoveToEndOfBlock, K::SelectEndOfBlock) || (alt && !control && key == Qt::Key_Down)) {
            c.move_to_line_end(extend);
            return true;
        }
        if (matches(K::MoveToPreviousPage, K::SelectPreviousPage)) {
            page_move(false, extend, target);
            return true;
        }
        if (matches(K::MoveToNextPage, K::SelectNextPage)) {
            page_move(true, extend, target);
            return true;
        }
        switch (key) {
        case Qt::Key_Home:
            c.move_to_line_start(extend);
            return true;
        case Qt::Key_End:
            c.move_to_line_end(extend);
            return true;
        case Qt::Key_Left:
            if (control)
                c.move_word_left(extend);
            else
                move_caret(step_left(c.caret()), extend);
            return true;
        case Qt::Key_Up:
            c.move_up(extend, target);
            return true;
        case Qt::Key_Right:
            if (control)
                c.move_word_right(extend);
            else
                move_caret(step_right(c.caret()), extend);
            return true;
        case Qt::Key_Down:
            c.move_down(extend, target);
            return true;
        default:
            return false;
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        log_key(*event);
        if (!ready()) {
            event->ignore();
            return;
        }
        using K = QKeySequence;
        const auto matches = [event](K::StandardKey move, K::StandardKey select) {
            return event->matches(move) || event->matches(select);
        };
        const bool wraps = this->lineWrapMode() != QTextEdit::NoWrap;
        std::optional<position> target;
        if (matches(K::MoveToPreviousLine, K::SelectPreviousLine)) {
            if (wraps)
                target = vertical_target(-line_spacing());
        } else if (matches(K::MoveToNextLine, K::SelectNextLine)) {
            if (wraps)
                target = vertical_target(line_spacing());
        } else if (matches(K::MoveToPreviousPage, K::SelectPreviousPage)) {
            if (wraps)
                target = visual_page_target(false);
        } else if (matches(K::MoveToNextPage, K::SelectNextPage)) {
            if (wraps)
                target = visual_page_target(true);
        } else if (matches(K::MoveToStartOfLine, K::SelectStartOfLine)) {
            if (wraps)
                target = visual_line_target(QTextCursor::StartOfLine);
        } else if (matches(K::MoveToEndOfLine, K::SelectEndOfLine)) {
            if (wraps)
                target = visual_line_target(QTextCursor::EndOfLine);
        } else {
            remembered_x_valid = false;
        }
        if (handle_key(event, target))
            event->accept();
        else
            event->ignore();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        remembered_x_valid = false;
        if (event->button() != Qt::LeftButton || !ready()) {
            Edit::mousePressEvent(event);
            adopt_widget_cursor();
            return;
        }
        const position p = position_at(event->position().toPoint());
        this->selection_model->set_selection(p, p);
        this->controller->mouse_selecting = true;
        this->controller->remembered_column = 0;
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !ready()) {
            Edit::mouseReleaseEvent(event);
            adopt_widget_cursor();
            return;
        }
        this->controller->mouse_selecting = false;
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        remembered_x_valid = false;
        if (event->button() != Qt::LeftButton || !ready()) {
            Edit::mouseDoubleClickEvent(event);
            adopt_widget_cursor();
            return;
        }
        Controller& c = *this->controller;
        c.mouse_selecting = true;
        const position p = position_at(event->position().toPoint());
        const auto& line = model->line(p.line);
        if (p.column < line.size()) {
            // The run of the character under the point: word, white space or other.
            const char_class kind = classify_char(line[p.column]);
            std::size_t start = p.column;
            while (start > 0 && classify_char(line[start - 1]) == kind)
                --start;
            std::size_t end = p.column + 1;
            while (end < line.size() && classify_char(line[end]) == kind)
                ++end;
            this->selection_model->set_selection({p.line, start}, {p.line, end});
        } else {
            this->selection_model->set_selection(p, p);
        }
        c.remembered_column = 0;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !ready()) {
            Edit::mouseMoveEvent(event);
            return;
        }
        Controller& c = *this->controller;
        if (c.mouse_selecting) {
            this->selection_model->set_selection(c.anchor(), position_at(event->position().toPoint()));
            c.remembered_column = 0;
        }
        event->accept();
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        remembered_x_valid = false;
        if (!ready()) {
            Edit::inputMethodEvent(event);
            return;
        }
        Controller& c = *this->controller;
        if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
            const std::wstring text = utf::to_wstring(event->commitString());
            if (event->replacementStart() == 0 && event->replacementLength() == 0) {
                c.replace_selection(text);
            } else {
                // The replaced text lies around the caret, in its line, once the
                // selection is gone.
                c.erase(c.selection_range());
                const position caret = c.caret();
                const auto length = static_cast<std::int64_t>(model->line_length(caret.line));
                const std::int64_t start = static_cast<std::int64_t>(caret.column) + event->replacementStart();
                const std::int64_t from = std::clamp<std::int64_t>(start, 0, length);
                const std::int64_t to = std::clamp<std::int64_t>(from + event->replacementLength(), from, length);
                this->selection_model->set_selection({caret.line, static_cast<std::size_t>(from)},
                                                     {caret.line, static_cast<std::size_t>(to)});
                c.replace_selection(text);
            }
            c.remembered_column = 0;
            // What is left (the pre-edit text, which ends with the commit, and
            // its attributes) is QTextEdit's to show.
            QInputMethodEvent rest(event->preeditString(), event->attributes());
            pass_input_method_event(rest);
            event->accept();
            return;
        }
        pass_input_method_event(*event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = createStandardContextMenu(event->pos());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        event->accept();
    }

    // Dropped text goes in at the drop point through the controller; the
    // source keeps its copy.
    void dropEvent(QDropEvent* event) override
    {
        QDragLeaveEvent leave; // takes QTextEdit's drop caret away
        Edit::dragLeaveEvent(&leave);
        const QMimeData* data = event->mimeData();
        if (!ready() || !canInsertFromMimeData(data)) {
            event->ignore();
            return;
        }
        const position p = position_at(event->position().toPoint());
        this->selection_model->set_selection(p, p);
        this->controller->remembered_column = 0;
        this->controller->replace_selection(utf::to_wstring(data->text()));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    bool canInsertFromMimeData(const QMimeData* source) const override
    {
        return source && source->hasText() && !source->text().isEmpty();
    }

    // QTextEdit's own pastes (its paste slot, the middle button) place the
    // widget's cursor first; the text replaces that selection through the
    // controller.
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!ready() || !canInsertFromMimeData(source))
            return;
        adopt_widget_cursor();
        this->controller->replace_selection(utf::to_wstring(source->text()));
    }

    // Plain text of the model's selection (QTextEdit's own adds HTML).
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        if (ready())
            data->setText(utf::to_qstring(model->text_of_range(this->controller->selection_range())));
        return data;
    }

private:
    // Marks the widget changes that the view itself makes.
    class mirror_scope {
    public:
        explicit mirror_scope(text_view_impl& view) : view_(view) { ++view_.mirroring_; }
        ~mirror_scope() { --view_.mirroring_; }
        mirror_scope(const mirror_scope&) = delete;
        mirror_scope& operator=(const mirror_scope&) = delete;

    private:
        text_view_impl& view_;
    };

    class absorb_scope {
    public:
        explicit absorb_scope(text_view_impl& view) : view_(view) { view_.absorbing_ = true; }
        ~absorb_scope() { view_.absorbing_ = false; }
        absorb_scope(const absorb_scope&) = delete;
        absorb_scope& operator=(const absorb_scope&) = delete;

    private:
        text_view_impl& view_;
    };

    bool ready() const { return model && this->controller && this->selection_model; }

    // ---- mirroring the model --------------------------------------------

    void on_inserted(const range& r)
    {
        if (absorbing_)
            return;
        const mirror_scope scope(*this);
        QTextCursor cursor = cursor_for_range(this, r.start, r.start);
        cursor.insertText(to_widget_text(model->text_of_range(r)));
    }

    // `r` addresses the text before the erase, which the widget still holds.
    void on_erased(const range& r)
    {
        if (absorbing_)
            return;
        const mirror_scope scope(*this);
        QTextCursor cursor = cursor_for_range(this, r.start, r.end);
        cursor.removeSelectedText();
    }

    // Characters replaced in place; the widget's cursor stays where it was.
    void on_replaced(const range& r)
    {
        if (absorbing_)
            return;
        const mirror_scope scope(*this);
        const QTextCursor current = this->textCursor();
        const position anchor = anchor_of(current);
        const position caret = caret_of(current);
        QTextCursor cursor = cursor_for_range(this, r.start, r.end);
        cursor.insertText(to_widget_text(model->text_of_range(r)));
        this->setTextCursor(cursor_for_range(this, anchor, caret));
    }

    void on_selection_changed()
    {
        if (absorbing_) {
            // Inside a change of the widget's document: its cursor is not ours
            // to move now.
            schedule_cursor_adoption();
            return;
        }
        show_selection();
    }

    void show_selection()
    {
        this->setTextCursor(cursor_for_range(this, this->selection_model->anchor(), this->selection_model->caret()));
    }

    // ---- changes of the widget that did not come from the model -----------

    void on_contents_change(int from, int removed, int added)
    {
        if (mirroring_ > 0 || absorbing_ || !ready())
            return;
        absorb_widget_change(from, removed, added);
    }

    // The widget's document changed by a path other than the model: the old
    // text of the changed span is the model's, the new one is read from the
    // widget, and the difference goes into the model through the controller.
    // A change of formats alone leaves the text as it was and changes nothing.
    void absorb_widget_change(int from, int removed, int added)
    {
        QTextDocument& document = *this->document();
        const int length = document.characterCount() - 1;
        from = std::clamp(from, 0, length);
        added = std::clamp(added, 0, length - from);
        removed = std::max(removed, 0);
        // Everything before `from` is unchanged, so its line and column are the model's.
        const position start = model->clamp(model_position(document, from));
        const std::wstring old_text = model->text_of_range({start, advance(start, static_cast<std::size_t>(removed))});
        QTextCursor cursor(&document);
        cursor.setPosition(from);
        cursor.setPosition(from + added, QTextCursor::KeepAnchor);
        std::wstring new_text = utf::to_wstring(cursor.selectedText());
        std::replace(new_text.begin(), new_text.end(), wchar_t(0x2029), wchar_t('\n'));

        const auto same = [](wchar_t model_unit, wchar_t shown) { return wchar_t(widget_unit(model_unit)) == shown; };
        const std::size_t common = std::min(old_text.size(), new_text.size());
        std::size_t prefix = 0;
        while (prefix < common && same(old_text[prefix], new_text[prefix]))
            ++prefix;
        std::size_t suffix = 0;
        while (suffix < common - prefix
               && same(old_text[old_text.size() - 1 - suffix], new_text[new_text.size() - 1 - suffix]))
            ++suffix;
        if (prefix == old_text.size() && prefix == new_text.size())
            return;
        const position erase_from = advance(start, prefix);
        const position erase_to = advance(start, old_text.size() - suffix);
        {
            const absorb_scope scope(*this);
            this->controller->erase({erase_from, erase_to});
            this->controller->insert_at(erase_from, new_text.data() + prefix,
                                        new_text.data() + (new_text.size() - suffix));
        }
        schedule_cursor_adoption();
    }

    // The position `count` code units after `p` in the model, a line break
    // counting as one; the end of the text at most.
    position advance(position p, std::size_t count) const
    {
        while (count > 0) {
            const std::size_t rest = model->line_length(p.line) - p.column;
            if (count <= rest) {
                p.column += count;
                return p;
            }
            if (p.line + 1 >= model->line_count()) {
                p.column += rest;
                return p;
            }
            count -= rest + 1;
            ++p.line;
            p.column = 0;
        }
        return p;
    }

    void schedule_cursor_adoption()
    {
        if (adoption_pending_)
            return;
        adoption_pending_ = true;
        QTimer::singleShot(0, this, [this] {
            adoption_pending_ = false;
            adopt_widget_cursor();
        });
    }

    // QTextEdit moved its own cursor (a press of another button, a paste at the
    // pointer, an input method's selection): the model's selection follows.
    void adopt_widget_cursor()
    {
        if (!ready())
            return;
        const QTextCursor cursor = this->textCursor();
        const position anchor = anchor_of(cursor);
        const position caret = caret_of(cursor);
        if (anchor == this->selection_model->anchor() && caret == this->selection_model->caret())
            return;
        this->selection_model->set_selection(anchor, caret);
        this->controller->remembered_column = 0;
        show_selection();
    }

    // An input-method event for QTextEdit, which shows the pre-edit text
    // outside the document. QTextEdit removes the selected text when the
    // pre-edit text starts or changes; that removal goes through the
    // controller first.
    void pass_input_method_event(QInputMethodEvent& event)
    {
        const QTextCursor cursor = this->textCursor();
        const QTextLayout* layout = cursor.block().layout();
        const bool changes_preedit = !layout || event.preeditString() != layout->preeditAreaText();
        Controller& c = *this->controller;
        if (changes_preedit && !c.selection_range().empty())
            c.erase(c.selection_range());
        Edit::inputMethodEvent(&event);
        adopt_widget_cursor();
    }

    // ---- keys -----------------------------------------------------------

    // The one code unit that a key types: printable, a single code point in
    // the Basic Multilingual Plane, neither Control nor Meta held. Control
    // with Alt is AltGr on Windows keyboards, which types.
    static std::optional<wchar_t> typed_character(const QKeyEvent& event)
    {
        const Qt::KeyboardModifiers modifiers = event.modifiers();
        if (modifiers.testFlag(Qt::MetaModifier))
            return std::nullopt;
        if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier))
            return std::nullopt;
        const QList<uint> code_points = event.text().toUcs4();
        if (code_points.size() != 1 || code_points.front() > 0xFFFF
            || !QChar::isPrint(static_cast<char32_t>(code_points.front())))
            return std::nullopt;
        return static_cast<wchar_t>(code_points.front());
    }

    // One character left (a surrogate pair as a whole); from a line's start to
    // the end of the line before.
    position step_left(position p) const
    {
        if (p.column > 0) {
            p.column = utf::previous_column(model->line(p.line), p.column);
        } else if (p.line > 0) {
            --p.line;
            p.column = model->line_length(p.line);
        }
        return p;
    }

    position step_right(position p) const
    {
        const auto& line = model->line(p.line);
        if (p.column < line.size()) {
            p.column = utf::next_column(line, p.column);
        } else if (p.line + 1 < model->line_count()) {
            ++p.line;
            p.column = 0;
        }
        return p;
    }

    // The caret goes to `caret`; the anchor stays when extending and follows
    // otherwise (so a step that cannot move still collapses a selection).
    void move_caret(const position& caret, bool extend)
    {
        this->selection_model->set_selection(extend ? this->controller->anchor() : caret, caret);
        this->controller->remembered_column = 0;
    }

    // Page Up and Page Down: to the visual target when the edit wraps,
    // otherwise `page_lines` lines up or down at the caret's column.
    void page_move(bool down, bool extend, const std::optional<position>& target)
    {
        Controller& c = *this->controller;
        if (target) {
            const position to = model->clamp(*target);
            this->selection_model->set_selection(extend ? c.anchor() : to, to);
            return;
        }
        const position caret = c.caret();
        const std::size_t last = model->line_count() - 1;
        const std::size_t step = std::min(c.page_lines, last);
        const std::size_t line = down ? std::min(caret.line + step, last) : caret.line - std::min(step, caret.line);
        move_caret({line, std::min(caret.column, model->line_length(line))}, extend);
    }

    int line_spacing() const { return QFontMetrics(this->font()).lineSpacing(); }

    int remembered_or_current_x(const QRect& caret_rect)
    {
        if (!remembered_x_valid) {
            remembered_x = (caret_rect.left() + caret_rect.right()) / 2;
            remembered_x_valid = true;
        }
        return remembered_x;
    }

    position vertical_target(int dy)
    {
        const QRect rect = this->cursorRect();
        const int x = remembered_or_current_x(rect);
        return position_at(QPoint(x, (rect.top() + rect.bottom()) / 2 + dy));
    }

    position visual_page_target(bool down)
    {
        const int spacing = line_spacing();
        const int step = std::max(this->viewport()->height() - spacing, spacing);
        return vertical_target(down ? step : -step);
    }

    position visual_line_target(QTextCursor::MoveOperation operation) const
    {
        QTextCursor cursor = this->textCursor();
        cursor.movePosition(operation);
        return caret_of(cursor);
    }

    // One trace line per key: codes and modifiers, never the typed text.
    static void log_key(const QKeyEvent& event)
    {
        const auto logger = spdlog::get(logger_name);
        if (!logger || !logger->should_log(spdlog::level::trace))
            return;
        logger->trace("key: {} nativeVirtualKey: {} nativeScanCode: {} nativeModifiers: {} text length: {} "
                      "modifiers: {:#x} matches Copy: {} matches Cut: {} matches Paste: {} matches SelectAll: {}",
                      event.key(), event.nativeVirtualKey(), event.nativeScanCode(), event.nativeModifiers(),
                      event.text().size(), event.modifiers().toInt(), event.matches(QKeySequence::Copy),
                      event.matches(QKeySequence::Cut), event.matches(QKeySequence::Paste),
                      event.matches(QKeySequence::SelectAll));
    }

    // ---- context menu ---------------------------------------------------

    template <class Action>
    void add_menu_action(QMenu* menu, const char* text, QKeySequence::StandardKey key, const char* name, bool enabled,
                         Action action)
    {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        const bool show_shortcut = !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus);
        if (key != QKeySequence::UnknownKey && show_shortcut) {
            const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
            if (!shortcut.isEmpty())
                label += QLatin1Char('\t') + shortcut;
        }
        QAction* item = menu->addAction(label);
        item->setObjectName(QLatin1String(name));
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, this, [this, action] {
            if (ready())
                action();
        });
    }

    int mirroring_ = 0;
    bool absorbing_ = false;
    bool adoption_pending_ = false;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    boost::signals2::scoped_connection selection_connection_;
    QMetaObject::Connection contents_connection_;
};

} // namespace tmvc::qt::native
