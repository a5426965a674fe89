#pragma once

// The widget -> controller half of a text view: a QTextEdit whose keys, mouse
// actions, drops, context menu and input-method text become operations of the
// edit controller. What a key does is decided by one table (`bind_key`); the
// caret and the selection move only through the controller's operations.
//
// QTextEdit never edits its own document from user input:
// - keys go to the controller; QTextEdit's key handling never runs;
// - drops, pastes through QTextEdit (its paste slot, the middle button) and
//   input-method commits become controller edits;
// - the context menu's entries call the controller;
// - QTextEdit's own undo stack is off (the controller keeps the history).
// Should anything else still change the widget's document (a caller using
// QTextEdit's editing slots directly), the change is read back from the
// widget and applied to the model through the controller, so that what the
// widget shows is always what the model holds and saves.

#include "tmvc/position.h"
#include "tmvc/qt/basic_qt_clipboard.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/key_binding.h"
#include "tmvc/qt/native/preedit_places.h"
#include "tmvc/qt/native/text_model_impl_controller_base.h"
#include "tmvc/qt/native/text_model_impl_selection_model_base.h"
#include "tmvc/qt/native/text_view_mirror.h"
#include "tmvc/qt/native/widget_text.h"
#include "tmvc/range.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/qt_conversion.h"
#include "utf/utf16.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVariant>

#include <boost/signals2/connection.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tmvc::qt::native {

template <class Edit, class Model, class SelectionModel, class Controller>
class text_view_input : public Edit,
                        public text_model_impl_controller_base<Controller>,
                        public text_model_impl_selection_model_base<SelectionModel> {
public:
    using model_type = Model;
    using char_type = typename Model::char_type;
    using string_type = std::basic_string<char_type>;

    // Name of the logger that receives one trace line per key press (never
    // the typed text). Nothing is logged unless the program created it.
    static constexpr const char* logger_name = "tmvc/view";

    Model* model = nullptr;
    // x kept across visual vertical moves and pages, in pixels of the text
    // (the viewport's x plus how far the view has scrolled sideways).
    int remembered_x = 0;
    bool remembered_x_valid = false;

    ~text_view_input() override { QObject::disconnect(contents_connection_); }

    text_view_input(const text_view_input&) = delete;
    text_view_input& operator=(const text_view_input&) = delete;

    // The model position under a point of the viewport, never between the
    // halves of a surrogate pair.
    position position_at(const QPoint& point) const
    {
        QTextCursor cursor = this->cursorForPosition(point);
        if (const int whole = whole_code_point(*this->document(), cursor.position()); whole != cursor.position())
            cursor.setPosition(whole);
        return caret_of(cursor);
    }

    // The same, the line under the point brought into the window first: a
    // line beside a long line that the window holds in part may be drawn
    // without the window holding it.
    position position_under(const QPoint& point)
    {
        mirror_.include_point(point.y() + this->verticalScrollBar()->value());
        return position_at(point);
    }

    // For a change of the widget's document that changes formats only (a
    // frame's margins, say): while the guard lives, the document's change
    // notices are not read back into the model. Reading one back compares the
    // old and the new text of the changed span, which for the root frame is
    // the whole text.
    [[nodiscard]] reentrancy_guard format_change() { return reentrancy_guard(format_change_); }

    // While the widget's document is being changed to follow the model.
    bool mirroring() const { return mirror_.mirroring(); }
    // The model's lines [first, end) that the widget's document holds: all
    // of them, or a window of them (see `text_view_mirror`).
    std::size_t first_line() const { return mirror_.first_line(); }
    std::size_t end_line() const { return mirror_.end_line(); }
    // Brings the lines at the document's y from `top` to `bottom` into the
    // widget's document, with room around them.
    void cover(qreal top, qreal bottom) { mirror_.cover(top, bottom); }
    // Brings the caret's line into the widget's document.
    void include_caret() { mirror_.include_caret(); }
    // The document holds other lines of the model: places in it are found
    // anew.
    boost::signals2::signal<void()>& window_moved() { return mirror_.window_moved; }

    // An input method reads the text around the caret from the model, not
    // from the widget's document, which may hold only a window of the text
    // (a long line from a column inside it on) or not the caret at all. The
    // text around the caret is the caret's line, or the part of a long line
    // around the caret; the caret's and the anchor's positions count code
    // units from its start. What else an input method asks (the caret's
    // rectangle, the font, hints, a place under a point) is QTextEdit's.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        return input_method_query(query, QVariant());
    }

    // The same with the question's argument: the most code units wanted of
    // the text before or after the caret.
    QVariant input_method_query(Qt::InputMethodQuery query, const QVariant& argument) const
    {
        switch (query) {
        case Qt::ImSurroundingText:
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImAbsolutePosition:
        case Qt::ImCurrentSelection:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            if (ready())
                return model_answer(query, argument);
            break;
        default:
            break;
        }
        return QTextEdit::inputMethodQuery(query, argument);
    }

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
                        [](Controller& c) { c.undo(); });
        add_menu_action(menu, "&Redo", QKeySequence::Redo, "edit-redo", c.history().can_redo(),
                        [](Controller& c) { c.redo(); });
        menu->addSeparator();
        add_menu_action(menu, "Cu&t", QKeySequence::Cut, "edit-cut", has_selection,
                        [this](Controller& c) { c.cut(clipboard_); });
        add_menu_action(menu, "&Copy", QKeySequence::Copy, "edit-copy", has_selection,
                        [this](Controller& c) { c.copy(clipboard_); });
        add_menu_action(menu, "&Paste", QKeySequence::Paste, "edit-paste", !clipboard_.empty(),
                        [this](Controller& c) { c.paste(clipboard_); });
        add_menu_action(menu, "Delete", QKeySequence::UnknownKey, "edit-delete", has_selection,
                        [](Controller& c) { c.erase_selection(); });
        menu->addSeparator();
        add_menu_action(menu, "Select All", QKeySequence::SelectAll, "select-all", model->end_position() != position{},
                        [](Controller& c) { c.select_all(); });
        return menu;
    }

    // Runs what a key is bound to, `target` being the position of a visual
    // move in a wrapping edit; a page without one is measured here. False
    // when the key is not handled.
    bool handle_key(const key_binding& key, const std::optional<position>& target)
    {
        Controller& c = *this->controller;
        const bool extend = key.extend;
        switch (key.command) {
        case key_command::none:
            return false;
        case key_command::nothing:
            break;
        case key_command::cut:
            c.cut(clipboard_);
            break;
        case key_command::copy:
            c.copy(clipboard_);
            break;
        case key_command::paste:
            c.paste(clipboard_);
            break;
        case key_command::undo:
            c.undo();
            break;
        case key_command::redo:
            c.redo();
            break;
        case key_command::select_all:
            c.select_all();
            break;
        case key_command::indent:
            c.indent(false);
            break;
        case key_command::unindent:
            c.indent(true);
            break;
        case key_command::delete_backward:
            c.delete_backward();
            break;
        case key_command::delete_forward:
            c.delete_forward();
            break;
        case key_command::new_line:
            c.new_line();
            break;
        case key_command::toggle_overwrite:
            c.toggle_overwrite();
            break;
        case key_command::type:
            c.type_character(utf::units_as<char_type>(key.text));
            break;
        case key_command::char_left:
            c.move_left(extend);
            break;
        case key_command::char_right:
            c.move_right(extend);
            break;
        case key_command::word_left:
            c.move_word_left(extend);
            break;
        case key_command::word_right:
            c.move_word_right(extend);
            break;
        case key_command::line_start:
            c.move_to_line_start(extend, target);
            break;
        case key_command::line_end:
            c.move_to_line_end(extend, target);
            break;
        case key_command::text_start:
            c.move_to_text_start(extend);
            break;
        case key_command::text_end:
            c.move_to_text_end(extend);
            break;
        case key_command::line_up:
            c.move_up(extend, target);
            break;
        case key_command::line_down:
            c.move_down(extend, target);
            break;
        // Wrapped or not, a page is what the view shows, which only the view
        // can measure: the controller's count of lines is for use without one.
        case key_command::page_up:
            c.move_page_up(extend, target ? target : page_target(false, this->cursorRect()));
            break;
        case key_command::page_down:
            c.move_page_down(extend, target ? target : page_target(true, this->cursorRect()));
            break;
        }
        return true;
    }

protected:
    text_view_input() : mirror_(*this) {}

    text_view_input(Model& m, SelectionModel& selection, Controller& controller)
        : text_model_impl_controller_base<Controller>(&controller),
          text_model_impl_selection_model_base<SelectionModel>(&selection), model(&m), mirror_(*this)
    {}

    bool ready() const { return model && this->controller && this->selection_model; }

    // The offset of `p` in the whole text, in code units, a line break
    // counting as one. Counts the lines before it; a view that keeps their
    // offsets answers at once.
    virtual std::size_t text_offset(const position& p) const
    {
        std::size_t offset = p.column;
        for (std::size_t line = 0; line < p.line; ++line)
            offset += model->line_length(line) + 1;
        return offset;
    }

    // Scrolls the view to the caret, once the selection has moved.
    virtual void reveal_caret() { this->ensureCursorVisible(); }

    // Before the view scrolls its pixels or paints them, the lines it will
    // show are in the widget's document.
    void scrollContentsBy(int dx, int dy) override
    {
        mirror_.cover_view();
        Edit::scrollContentsBy(dx, dy);
    }

    void paintEvent(QPaintEvent* event) override
    {
        mirror_.cover_view();
        Edit::paintEvent(event);
    }

    // From now on a change of the widget's document that did not come from
    // the model goes into the model.
    void follow_widget_changes()
    {
        QObject::disconnect(contents_connection_);
        contents_connection_ =
            QObject::connect(this->document(), &QTextDocument::contentsChange, this,
                             [this](int from, int removed, int added) { on_contents_change(from, removed, added); });
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        log_key(*event);
        if (!ready()) {
            event->ignore();
            return;
        }
        const key_binding key = bind_key(*event);
        // A key acts at the caret, and a visual move is measured from it to
        // the row it lands on: both are in the window first. The rows of a
        // long line held in part are those of the whole line wherever the
        // window cuts it, so the caret's row stays where it is shown while
        // the window moves; the move is measured from the caret as laid out
        // once the window holds the text around it.
        if (key.command != key_command::none)
            mirror_.include_around_caret();
        std::optional<position> target;
        if (key.visual == visual_move::none)
            remembered_x_valid = false;
        else if (this->lineWrapMode() != QTextEdit::NoWrap)
            target = visual_target(key.visual, this->cursorRect());
        if (handle_key(key, target))
            event->accept();
        else
            event->ignore();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        remembered_x_valid = false;
        const bool third = third_click(*event);
        if (event->button() != Qt::LeftButton || !ready()) {
            Edit::mousePressEvent(event);
            adopt_widget_cursor();
            return;
        }
        // The place pressed is the one drawn under the point, found before
        // a composition ends: as QTextEdit does, a press ends it before it
        // places the caret (its text goes in where it was composed), which
        // moves the text after it.
        const position pressed = end_composition_before_press(position_under(event->position().toPoint()));
        // With Shift the selection is extended from its anchor.
        if (third)
            this->controller->mouse_triple_click(pressed);
        else
            this->controller->mouse_press(pressed, event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
    }

    // Whether a press is the third click of a triple click: soon after a
    // double click and near it, as QTextEdit tells one (the window system
    // reports the second click only).
    bool third_click(const QMouseEvent& event)
    {
        const QStyleHints& hints = *QGuiApplication::styleHints();
        const bool third = event.button() == Qt::LeftButton && double_clicked_.isValid()
            && double_clicked_.elapsed() < hints.mouseDoubleClickInterval()
            && (event.position().toPoint() - double_click_point_).manhattanLength() < hints.startDragDistance();
        double_clicked_.invalidate();
        return third;
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !ready()) {
            Edit::mouseReleaseEvent(event);
            adopt_widget_cursor();
            return;
        }
        this->controller->mouse_release();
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
        this->controller->mouse_double_click(position_under(event->position().toPoint()));
        double_clicked_.start();
        double_click_point_ = event->position().toPoint();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !ready()) {
            Edit::mouseMoveEvent(event);
            return;
        }
        this->controller->mouse_drag(position_under(event->position().toPoint()));
        event->accept();
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        remembered_x_valid = false;
        if (!ready()) {
            Edit::inputMethodEvent(event);
            return;
        }
        // An event that shows, commits and selects nothing (an input method
        // may send one as it hides its pre-edit) takes away what is composed
        // and leaves the view where it is, as a plain QTextEdit leaves it
        // (this one would scroll to its cursor).
        if (event->preeditString().isEmpty() && event->commitString().isEmpty() && event->replacementLength() == 0
            && event->attributes().isEmpty()) {
            if (mirror_.composing()) {
                mirror_.drop_preedit();
                show_caret_without_preedit();
            }
            event->accept();
            return;
        }
        // Any other takes the view to the caret first: scrolled there by
        // QTextEdit once the pre-edit shows, the view would move the window
        // over a caret held at its edge, and the block that shows the
        // pre-edit with it.
        mirror_.show_selection(true);
        const bool composing = mirror_.composing();
        {
            const auto handling = mirror_.input_method_event();
            handle_input_method(*event);
        }
        mirror_.note_preedit(event->preeditString());
        // Ended while the window did not hold the caret, the pre-edit was
        // not where QTextEdit could take it away.
        if (composing && !mirror_.composing())
            show_caret_without_preedit();
    }

    void handle_input_method(QInputMethodEvent& event)
    {
        // A selection that the input method makes (to convert text again, or
        // to move the caret after a commit) counts from the start of the text
        // it read around the caret (`model_answer`), which QTextEdit would
        // take for its block's start: in a long line held in part, the
        // window's. It goes to the model; QTextEdit shows the rest.
        const position caret = model->clamp(this->selection_model->caret());
        const position read_from{caret.line, surrounding_columns(caret).first};
        std::optional<QInputMethodEvent::Attribute> selection;
        QList<QInputMethodEvent::Attribute> shown;
        for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
            if (attribute.type == QInputMethodEvent::Selection)
                selection = attribute;
            else
                shown.push_back(attribute);
        }
        if (!event.commitString().isEmpty() || event.replacementLength() > 0) {
            this->controller->commit_input(utf::to_units<char_type>(event.commitString()), event.replacementStart(),
                                           event.replacementLength());
        } else if (!selection) {
            pass_input_method_event(event);
            return;
        }
        // What is left (the pre-edit text, which ends with the commit, and
        // its attributes) is QTextEdit's to show.
        QInputMethodEvent rest(event.preeditString(), shown);
        if (selection)
            select_for_input_method(read_from, *selection, rest);
        else
            pass_input_method_event(rest);
        event.accept();
    }

    // Ends a composition as QTextEdit ends it when it is pressed: the input
    // method commits it (its commit comes back as an event, which puts the
    // text in at the caret), and a pre-edit that none takes back (no input
    // method is there) is dropped, text and caret.
    void end_composition()
    {
        if (!mirror_.composing())
            return;
        if (this->hasFocus())
            QGuiApplication::inputMethod()->commit();
        if (!mirror_.composing())
            return;
        mirror_.drop_preedit();
        show_caret_without_preedit();
    }

    // Ends a composition before a press at `pressed` (a place of the text
    // as drawn with the pre-edit) places the caret, and gives that place in
    // the text as it is then. What an input method commits replaces the
    // selection: a place after it keeps its distance from the text's end, a
    // place inside it goes to where it was.
    //
    // The view does not move: the pre-edit's line may come to another
    // height as the pre-edit goes, which moves the lines after it; a place
    // pressed on one of those stays where it was drawn, under the point,
    // the view following it. (The rows of the pre-edit's own line after it
    // take the pre-edit's room, whatever the view does.)
    position end_composition_before_press(position pressed)
    {
        if (!mirror_.composing())
            return pressed;
        const range changed = model->clamp(this->controller->selection_range());
        const bool after = pressed >= changed.end;
        const bool later_line = pressed.line > changed.end.line;
        const std::size_t lines_after = model->line_count() - pressed.line;
        const std::size_t units_after = model->line_length(pressed.line) - pressed.column;
        QScrollBar& vertical = *this->verticalScrollBar();
        QScrollBar& horizontal = *this->horizontalScrollBar();
        const int top = vertical.value();
        const int left = horizontal.value();
        const std::optional<int> drawn_at = later_line ? row_top_in_text(pressed) : std::nullopt;
        bool edited = false;
        {
            const boost::signals2::scoped_connection inserted =
                model->inserted.connect([&edited](const range&) { edited = true; });
            const boost::signals2::scoped_connection erased =
                model->erased.connect([&edited](const range&) { edited = true; });
            end_composition();
        }
        vertical.setValue(top);
        horizontal.setValue(left);
        // Nothing committed (no input method took the composition back):
        // the text is as it was pressed.
        position moved = pressed;
        if (edited && !after) {
            moved = model->clamp(pressed > changed.start ? changed.start : pressed);
        } else if (edited && model->line_count() >= lines_after) {
            const std::size_t line = model->line_count() - lines_after;
            const std::size_t length = model->line_length(line);
            moved = {line, length - std::min(units_after, length)};
        } else if (edited) {
            moved = model->clamp(pressed);
        }
        const std::optional<int> now_at = drawn_at ? row_top_in_text(moved) : std::nullopt;
        if (now_at && *now_at != *drawn_at)
            vertical.setValue(top + *now_at - *drawn_at);
        return moved;
    }

    // The top of the row of `p` in the text's own coordinates, when the
    // window holds it.
    std::optional<int> row_top_in_text(const position& p) const
    {
        if (!holds_position(*this->document(), p))
            return std::nullopt;
        return this->cursorRect(cursor_for_range(this, p, p)).top() + this->verticalScrollBar()->value();
    }

    // QTextEdit draws its caret inside the pre-edit it showed until an event
    // without one tells it where: told here, the caret and the view staying
    // where they are.
    void show_caret_without_preedit()
    {
        QInputMethodEvent shown_none(QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1)});
        const auto formats_only = format_change();
        // QTextEdit scrolls to its cursor after the event; it changes
        // nothing that the view shows.
        QScrollBar& vertical = *this->verticalScrollBar();
        QScrollBar& horizontal = *this->horizontalScrollBar();
        const int top = vertical.value();
        const int left = horizontal.value();
        const QSignalBlocker quiet_vertical(&vertical);
        const QSignalBlocker quiet_horizontal(&horizontal);
        Edit::inputMethodEvent(&shown_none);
        vertical.setValue(top);
        horizontal.setValue(left);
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
        this->controller->select(p, p);
        this->controller->replace_selection(utf::to_units<char_type>(data->text()));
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
        this->controller->replace_selection(utf::to_units<char_type>(source->text()));
    }

    // Plain text of the model's selection (QTextEdit's own adds HTML).
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        if (ready())
            data->setText(utf::to_qstring(model->text_of_range(this->controller->selection_range())));
        return data;
    }

    text_view_mirror<Model, SelectionModel> mirror_;

private:
    // ---- changes of the widget that did not come from the model -----------

    void on_contents_change(int from, int removed, int added)
    {
        if (format_change_ || mirror_.mirroring() || mirror_.suspended() || !ready())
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
        added = std::max(added, 0);
        removed = std::max(removed, 0);
        // A change told up to the document's end counts the separator after
        // its last block, old and new alike (an input method's pre-edit marks
        // the caret's whole block changed): that separator is no text. Read
        // past it, the model would give the unit after what the document
        // holds (the line break after the window, the rest of a long line
        // held in part), and the difference would erase it.
        const int past_end = std::max(0, from + added - length);
        added -= past_end;
        removed = std::max(0, removed - past_end);
        // Everything before `from` is unchanged, so its line and column are the model's.
        const position start = model->clamp(model_position(document, from));
        const string_type old_text = model->text_of_range({start, advance(start, static_cast<std::size_t>(removed))});
        QTextCursor cursor(&document);
        cursor.setPosition(from);
        cursor.setPosition(from + added, QTextCursor::KeepAnchor);
        string_type new_text = utf::to_units<char_type>(cursor.selectedText());
        std::replace(new_text.begin(), new_text.end(), char_type(0x2029), char_type('\n'));

        const auto same = [](char_type model_unit, char_type shown) {
            return char_type(widget_unit(model_unit)) == shown;
        };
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
            // The widget already shows the change, its cursor included.
            const auto shown = mirror_.suspend();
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

    QVariant model_answer(Qt::InputMethodQuery query, const QVariant& argument) const
    {
        // Asked while an edit is under way (the widget's document changing
        // before the selection follows), the selection may stand past the
        // text for a moment.
        const position caret = model->clamp(this->selection_model->caret());
        const position anchor = model->clamp(this->selection_model->anchor());
        const auto [from, to] = surrounding_columns(caret);
        switch (query) {
        case Qt::ImSurroundingText:
            return to_widget_text(std::basic_string_view<char_type>(model->line(caret.line).data() + from, to - from));
        case Qt::ImCursorPosition: {
            // With a point of the viewport: the place under it, counted as
            // the caret is (outside the text given when not on its line).
            const QPointF point = argument.toPointF();
            if (point.isNull())
                return int(caret.column - from);
            const auto under = static_cast<std::int64_t>(text_offset(position_at(point.toPoint())));
            const auto start = static_cast<std::int64_t>(text_offset({caret.line, from}));
            return int(std::clamp<std::int64_t>(under - start, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
        }
        case Qt::ImAnchorPosition: {
            // An anchor outside the text given stands at its nearer end.
            const std::size_t column = anchor.line < caret.line ? from
                : anchor.line > caret.line                      ? to
                                                                : std::clamp(anchor.column, from, to);
            return int(column - from);
        }
        case Qt::ImAbsolutePosition:
            return int(std::min<std::size_t>(text_offset(caret), std::numeric_limits<int>::max()));
        case Qt::ImCurrentSelection: {
            // No input method converts a selection of megabytes again; none
            // is given rather than a part of it.
            const range selected = model->clamp(this->controller->selection_range());
            if (selected.end.line - selected.start.line > surrounding_units
                || distance(selected.start, selected.end) > surrounding_units)
                return QString();
            return to_widget_text(model->text_of_range(selected));
        }
        default: {
            const std::size_t wanted = argument.isValid() ? std::size_t(std::max(argument.toInt(), 0)) : 1024;
            if (query == Qt::ImTextBeforeCursor)
                return to_widget_text(model->text_of_range({back(caret, wanted), caret}));
            position end = advance(caret, wanted);
            if (utf::splits_pair(model->line(end.line), end.column))
                --end.column;
            return to_widget_text(model->text_of_range({caret, end}));
        }
        }
    }

    // The position `count` code units before `p` in the model, a line break
    // counting as one, never inside a surrogate pair; the start of the text
    // at most.
    position back(position p, std::size_t count) const
    {
        while (count > p.column && p.line > 0) {
            count -= p.column + 1;
            --p.line;
            p.column = model->line_length(p.line);
        }
        p.column -= std::min(count, p.column);
        if (utf::splits_pair(model->line(p.line), p.column))
            ++p.column;
        return p;
    }

    // The code units from `a` to `b` (`a` <= `b`), a line break counting as
    // one.
    std::size_t distance(const position& a, const position& b) const
    {
        if (a.line == b.line)
            return b.column - a.column;
        std::size_t units = model->line_length(a.line) - a.column + 1 + b.column;
        for (std::size_t line = a.line + 1; line < b.line; ++line)
            units += model->line_length(line) + 1;
        return units;
    }

    // An input method is given at most so many code units of the caret's
    // line: a line of megabytes is not copied at every key.
    static constexpr std::size_t surrounding_units = 4096;

    // The columns of the caret's line that an input method reads: the whole
    // line, or the part of a long one around the caret (never cutting a
    // surrogate pair).
    std::pair<std::size_t, std::size_t> surrounding_columns(const position& caret) const
    {
        const auto& line = model->line(caret.line);
        const std::size_t length = line.size();
        if (length <= surrounding_units)
            return {0, length};
        std::size_t from = caret.column > surrounding_units / 2 ? caret.column - surrounding_units / 2 : 0;
        from = std::min(from, length - surrounding_units);
        std::size_t to = from + surrounding_units;
        if (utf::splits_pair(line, from))
            ++from;
        if (utf::splits_pair(line, to))
            --to;
        return {from, to};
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
    // pointer, an input method's selection, a change of its document): the
    // model's selection follows. Compared with where the mirror put it, not
    // with the selection: a selection reaching out of the window stands at
    // the window's end in the widget.
    void adopt_widget_cursor()
    {
        if (!ready() || !mirror_.widget_cursor_moved())
            return;
        Controller& c = *this->controller;
        const QTextCursor cursor = this->textCursor();
        const position anchor = anchor_of(cursor);
        const position caret = caret_of(cursor);
        if (anchor != c.anchor() || caret != c.caret())
            c.select(anchor, caret);
        mirror_.show_selection();
    }

    // An input-method event for QTextEdit, which shows the pre-edit text
    // outside the document. QTextEdit removes the selected text when the
    // pre-edit text starts or changes; that removal goes through the
    // controller first. Whether it changes is told by what is composed, not
    // by what the widget shows at its cursor (nothing, where the window has
    // just moved): the same event does the same wherever the window cuts.
    void pass_input_method_event(QInputMethodEvent& event)
    {
        const bool changes_preedit = event.preeditString() != mirror_.preedit();
        if (changes_preedit)
            this->controller->erase_selection();
        if (this->controller->selection_range().empty()) {
            Edit::inputMethodEvent(&event);
            adopt_widget_cursor();
            return;
        }
        // A selection kept: QTextEdit, which may find another pre-edit at
        // its cursor than the one composed, is given the caret alone.
        mirror_.show_caret_alone();
        Edit::inputMethodEvent(&event);
        mirror_.show_selection();
    }

    // An input method's selection, `selection.start` and `selection.length`
    // counting from `read_from`, where the text it read around the caret
    // starts; made after its commit, then the pre-edit of `rest` shows at
    // the caret. After a commit that took the caret to another line, the
    // text around the caret is that line's.
    void select_for_input_method(const position& read_from, const QInputMethodEvent::Attribute& selection,
                                 QInputMethodEvent& rest)
    {
        Controller& c = *this->controller;
        // The text that a new pre-edit replaces is the selection before this
        // one, as QTextEdit would take it.
        const bool changes_preedit = rest.preeditString() != mirror_.preedit();
        if (changes_preedit)
            c.erase_selection();
        const position caret = model->clamp(c.caret());
        const position from =
            caret.line == read_from.line ? read_from : position{caret.line, surrounding_columns(caret).first};
        const auto length = static_cast<std::int64_t>(model->line_length(from.line));
        const auto at = [&](std::int64_t offset) {
            const std::int64_t column =
                std::clamp<std::int64_t>(static_cast<std::int64_t>(from.column) + offset, 0, length);
            return position{from.line, static_cast<std::size_t>(column)};
        };
        c.select(at(selection.start), at(std::int64_t(selection.start) + selection.length));
        if (!c.selection_range().empty()) {
            // QTextEdit removes the text selected in the widget when the
            // pre-edit at its cursor changes (which, where the window has
            // moved with the caret, it may find where none is composed): it
            // is given the caret alone, and the selection is shown again
            // once the pre-edit is.
            mirror_.show_caret_alone();
        }
        Edit::inputMethodEvent(&rest);
        mirror_.show_selection();
    }

    // ---- visual moves -----------------------------------------------------

    int line_spacing() const { return QFontMetrics(this->font()).lineSpacing(); }

    // `from` is the caret's rectangle as drawn.
    position visual_target(visual_move move, QRect from)
    {
        switch (move) {
        case visual_move::line_up:
            return caret_of(cursor_off_caret(-line_spacing(), from));
        case visual_move::line_down:
            return caret_of(cursor_off_caret(line_spacing(), from));
        case visual_move::line_start:
            return visual_line_target(QTextCursor::StartOfLine);
        case visual_move::line_end:
            return visual_line_target(QTextCursor::EndOfLine);
        case visual_move::page_up:
            return page_target(false, from);
        case visual_move::page_down:
            return page_target(true, from);
        case visual_move::none:
            break;
        }
        return caret_of(this->textCursor());
    }

    // The text cursor at the remembered x, `dy` from the middle of `from`,
    // the caret's rectangle as drawn, which moves with the caret's row while
    // the cursor is found. A hit test lays out the line it lands in: one
    // placed by estimate until then moves what is under it, the caret's row
    // too where that line is above the caret (the view follows it where it
    // is above the view), and a point found from the caret's old place lands
    // on another row than the one `dy` from it. So the point is found again
    // from the caret's new place until the caret's row stands still: each
    // try lays out a line placed by estimate until then.
    QTextCursor cursor_off_caret(int dy, QRect& from)
    {
        const QScrollBar& bar = *this->verticalScrollBar();
        for (int tries = this->document()->blockCount();; --tries) {
            const QRect caret = this->cursorRect();
            const int caret_top = caret.top() + bar.value();
            const QTextCursor to =
                this->cursorForPosition(QPoint(vertical_move_x(from), (from.top() + from.bottom()) / 2 + dy));
            const QRect moved = this->cursorRect();
            if (tries <= 0 || moved.top() + bar.value() == caret_top)
                return to;
            from.translate(0, moved.top() - caret.top());
        }
    }

    // The x of a vertical move in the viewport: the one remembered, or else
    // the caret's, which is remembered from now on. It is kept in the text's
    // own coordinates, so that a line shown without wrapping finds the same
    // place after the view has scrolled sideways to show the caret.
    int vertical_move_x(const QRect& caret_rect)
    {
        if (!remembered_x_valid) {
            remembered_x = (caret_rect.left() + caret_rect.right()) / 2 + horizontal_offset();
            remembered_x_valid = true;
        }
        return remembered_x - horizontal_offset();
    }

    // How far the view has scrolled sideways, as QTextEdit counts it.
    int horizontal_offset() const
    {
        const QScrollBar& bar = *this->horizontalScrollBar();
        return this->isRightToLeft() ? bar.maximum() - bar.value() : bar.value();
    }

    // Page Up and Page Down: the caret goes up or down by the viewport's
    // height less the caret's row, at the remembered x, and the view scrolls
    // by as much as the caret moves, so that the caret keeps its place on
    // screen where the text lets the view scroll. A page that would go past
    // the first or the last row of the text takes the caret to the start or
    // the end of the text.
    //
    // Everything is measured through the widget (the caret's rectangle, a hit
    // test, the scroll bar), never through the layout's own geometry: the
    // places of a layout that lays lines out only when asked are exact for
    // the lines it has laid out, and a hit test and a caret rectangle lay out
    // the line they ask about.
    position page_target(bool down, QRect from)
    {
        const int row = std::max(from.height(), 1);
        // A whole number of the caret's rows, from the middle of its row:
        // where the rows are of one height (a long line of one kind of
        // text), a page down and a page up land on the rows they left,
        // however the view's height falls on them. Measured from the middle
        // of the caret's rectangle (which leaves out the row's leading) the
        // point would fall near a row's edge one way and not the other.
        const qreal pitch = caret_row_pitch();
        const qreal rows = std::max<qreal>(1, std::floor((this->viewport()->height() - row) / pitch));
        const qreal to_middle = pitch / 2 - (from.bottom() - from.top()) / 2;
        const int step = qRound(to_middle + (down ? rows : -rows) * pitch);
        QTextCursor to = cursor_off_caret(step, from);
        const int y = (from.top() + from.bottom()) / 2 + step;
        const QRect hit = this->cursorRect(to);
        // A point under the text's last row (over its first) hits that row,
        // wherever the layout puts it: the page reaches past the text. Not
        // so under the window's last block where the text goes on (a long
        // line held in part ends where a piece starts, rows following it):
        // a point in a row's leading, under the caret's rectangle, is still
        // in that row.
        if (down && y > hit.bottom() && !to.block().next().isValid() && holds_text_end())
            to.movePosition(QTextCursor::End);
        else if (!down && y < hit.top() && !to.block().previous().isValid() && holds_text_start())
            to.movePosition(QTextCursor::Start);
        // Read before the view scrolls: a view that scrolls far from the
        // caret (one out of view) takes the window along, and with it the
        // text that `to` stands in.
        const position target = caret_of(to);
        scroll_by(this->cursorRect(to).top() - from.top());
        return target;
    }

    // How far the caret's row stands from the next one in its block (or the
    // one before), as laid out; the font's line spacing where the block has
    // one row.
    qreal caret_row_pitch() const
    {
        const QTextCursor cursor = this->textCursor();
        const QTextLayout* layout = cursor.block().layout();
        if (!layout || layout->lineCount() < 2)
            return line_spacing();
        const QTextLine line =
            layout->lineForTextPosition(preedit_places::in_layout(*layout, cursor.positionInBlock()));
        if (!line.isValid())
            return line_spacing();
        const int number = line.lineNumber();
        const QTextLine other = layout->lineAt(number + 1 < layout->lineCount() ? number + 1 : number - 1);
        const qreal pitch = std::abs(other.y() - line.y());
        return pitch > 0 ? pitch : line_spacing();
    }

    // Whether the widget's document holds the start (the end) of the text.
    bool holds_text_start() const { return mirror_.first_line() == 0 && first_column_of(*this->document()) == 0; }
    bool holds_text_end() const
    {
        return mirror_.end_line() >= model->line_count() && cut_after_of(*this->document()) == 0;
    }

    // Scrolled before the caret moves: the caret then lands in view, and the
    // widget has nothing to scroll to show it.
    void scroll_by(int dy)
    {
        QScrollBar& bar = *this->verticalScrollBar();
        const qint64 value = qint64(bar.value()) + dy;
        bar.setValue(int(std::clamp<qint64>(value, bar.minimum(), bar.maximum())));
    }

    position visual_line_target(QTextCursor::MoveOperation operation) const
    {
        QTextCursor cursor = this->textCursor();
        const QTextBlock block = cursor.block();
        const QTextLayout* layout = block.layout();
        if (!layout || layout->preeditAreaText().isEmpty()) {
            cursor.movePosition(operation);
            return caret_of(cursor);
        }
        // QTextCursor finds the row's ends among the layout's places, which
        // count a pre-edit shown in the row as the block's text (its end
        // would lie rows further on): they are found in the block's text.
        const QTextLine row = layout->lineForTextPosition(preedit_places::in_layout(*layout, cursor.positionInBlock()));
        if (!row.isValid())
            return caret_of(cursor);
        const bool end = operation == QTextCursor::EndOfLine;
        int at = preedit_places::in_text(*layout, row.textStart() + (end ? row.textLength() : 0));
        // A wrapped row ends before the space it broke at.
        if (end && row.lineNumber() < layout->lineCount() - 1 && at > 0 && block.text().at(at - 1).isSpace())
            --at;
        cursor.setPosition(block.position() + std::clamp(at, 0, block.length() - 1));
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
                action(*this->controller);
        });
    }

    basic_qt_clipboard<char_type> clipboard_;
    bool adoption_pending_ = false;
    bool format_change_ = false;
    // When and where the last double click was, which a press soon after
    // and near makes a triple click.
    QElapsedTimer double_clicked_;
    QPoint double_click_point_;
    QMetaObject::Connection contents_connection_;
};

} // namespace tmvc::qt::native
