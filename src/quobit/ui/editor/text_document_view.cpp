#include "quobit/ui/editor/text_document_view.h"

#include "quobit/async/event_queue.h"
#include "quobit/documents/ai_document.h"
#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_modification.h"
#include "quobit/ui/editor/font_model.h"
#include "quobit/ui/editor/line_offsets.h"
#include "quobit/ui/editor/page_text_layout.h"
#include "quobit/ui/editor/text_action_widget.h"
#include "quobit/ui/editor/text_modification_widget.h"
#include "quobit/ui/editor/text_view_accessible.h"
#include "quobit/ui/text_actions/start_text_action.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "quobit/ui/text_actions/text_document_context_menu.h"
#include "quobit/ui/widgets/install_auto_hide_scrollbars.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/key_binding.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/qt_conversion.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <functional>

namespace quobit::ui {

namespace {

const QColor running_action_color(255, 255, 0, 160);
const QColor modification_color(144, 238, 144, 160);

// The editor, with the margins around its viewport in the view's hands and
// the view told around every new size of the editor and of its viewport.
using editor_base = text_document_view::text_view_type;
class page_text_view : public editor_base {
public:
    using editor_base::editor_base;
    using QAbstractScrollArea::setViewportMargins;
    using QAbstractScrollArea::viewportMargins;

    // Before the editor lays out its viewport for a new size of its own.
    std::function<void()> before_resize;
    // Before the widget lays the text out for a new size of the viewport.
    std::function<void()> before_viewport_resize;
    // After either.
    std::function<void()> after_resize;
    // Before the viewport's pixels are scrolled, with the scroll bar at its
    // new value: the distance to scroll them by, in place of `dy`.
    std::function<int(int dy)> before_scroll;
    // After they have been scrolled.
    std::function<void()> after_scroll;
    // Before the viewport paints `rect`.
    std::function<void(const QRect& rect)> before_paint;
    // Scrolls the view to the caret once the selection has moved.
    std::function<void()> reveal;
    // Where the text's lines start in the whole text.
    const line_offsets* offsets = nullptr;

protected:
    QVariant answer_input_method(Qt::InputMethodQuery query, const QVariant& argument) const override
    {
        return input_method_query(query, argument);
    }

    std::size_t text_offset(const tmvc::position& p) const override
    {
        return offsets ? offsets->offset_of(p) : editor_base::text_offset(p);
    }

    void reveal_caret() override
    {
        if (reveal)
            reveal();
        else
            editor_base::reveal_caret();
    }

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::Resize || !before_resize)
            return editor_base::event(event);
        before_resize();
        const bool done = editor_base::event(event);
        after_resize();
        return done;
    }

    // The viewport's new size (the widget hears it here).
    void resizeEvent(QResizeEvent* event) override
    {
        if (!before_viewport_resize) {
            editor_base::resizeEvent(event);
            return;
        }
        before_viewport_resize();
        editor_base::resizeEvent(event);
        after_resize();
    }

    void scrollContentsBy(int dx, int dy) override
    {
        if (!before_scroll) {
            editor_base::scrollContentsBy(dx, dy);
            return;
        }
        editor_base::scrollContentsBy(dx, before_scroll(dy));
        after_scroll();
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (before_paint)
            before_paint(event->rect());
        editor_base::paintEvent(event);
    }
};

} // namespace

text_document_view::text_document_view(quobit::document& document, quobit::text::text_document& text_document,
                                       quobit::ai_document& ai_document, text_actions_actions& text_actions,
                                       font_model& font_model, quobit::async::event_queue& queue)
    : document_widget(document, nullptr), text_document_(text_document), ai_document_(ai_document),
      text_actions_(text_actions), font_model_(font_model), queue_(queue),
      offsets_(std::make_shared<line_offsets>(text_document.model)),
      text_view_(new page_text_view(text_document.model, text_document.selection, text_document.controller))
{
    setFocusProxy(text_view_);
    // Assistive technology reads the whole text, not the lines that the
    // editor's document holds.
    text_view_accessible::install();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(text_view_);

    text_view_->setBackgroundRole(QPalette::Base);
    text_view_->setAutoFillBackground(true);
    text_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    text_view_->setFrameStyle(0);
    text_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_view_->setFont(font_model_.font());
    install_auto_hide_scrollbars(text_view_);
    // The page is placed before the editor lays out its viewport, and the
    // line at the top of the view is kept there across every new size.
    auto* editor = static_cast<page_text_view*>(text_view_);
    editor->offsets = offsets_.get();
    editor->before_resize = [this] {
        begin_keeping_top();
        place_page(text_view_->width());
        update_page_margins();
    };
    editor->before_viewport_resize = [this] {
        begin_keeping_top();
        update_room();
    };
    editor->after_resize = [this] { end_keeping_top(); };
    // The lines that come into view are laid out before they are shown.
    editor->before_scroll = [this](int) { return before_scroll(); };
    editor->after_scroll = [this] { after_scroll(); };
    editor->before_paint = [this](const QRect& rect) { before_paint(rect); };
    editor->reveal = [this] { keep_cursor_visible(); };
    // For the room beside the page.
    text_view_->installEventFilter(this);
    // The layout goes in before the text: it places every line of the text,
    // the editor's document holding those near the view, and nothing of it
    // is laid out until it is shown.
    use_page_layout();
    update_page_margins();
    window_connection_ = text_view_->window_moved().connect([this] { on_window_moved(); });
    text_view_->init();
    text_view_accessible::quiet_editor(text_view_);

    // The editor and its scroll bars outlive this part of the view (they go
    // with the base), so these are cut in the destructor.
    editor_connections_ = {
        QObject::connect(text_view_->verticalScrollBar(), &QScrollBar::rangeChanged, text_view_,
                         [this](int, int maximum) { on_scroll_range(maximum); }),
        QObject::connect(text_view_, &QWidget::customContextMenuRequested, text_view_,
                         [this](const QPoint&) { show_context_menu(QCursor::pos()); }),
    };

    popup_added_connection_ =
        text_document_.popup_added.connect([this](quobit::text::text_popup* p) { on_popup_added(p); });
    popup_removed_connection_ =
        text_document_.popup_removed.connect([this](quobit::text::text_popup* p) { on_popup_removed(p); });
    popup_changed_connection_ =
        text_document_.popup_changed.connect([this](quobit::text::text_popup* p) { on_popup_changed(p); });
    action_failed_connection_ =
        text_document_.action_failed.connect([this](const std::wstring& error) { on_action_failed(error); });
    font_connection_ = font_model_.font_changed.connect([this] {
        // Every line is laid out again for the new font: the view keeps its
        // top line, and the caret if it was in view.
        begin_keeping_top();
        text_view_->setFont(font_model_.font());
        update_room();
        end_keeping_top();
    });
    actions_connection_ = text_actions_.get_action_list().changed.connect([this] { rebuild_action_shortcuts(); });

    rebuild_action_shortcuts();
    update_popup_highlights();
}

text_document_view::~text_document_view()
{
    // The editor outlives this part of the view: it goes with the base.
    auto* editor = static_cast<page_text_view*>(text_view_);
    editor->offsets = nullptr;
    editor->before_resize = nullptr;
    editor->before_viewport_resize = nullptr;
    editor->after_resize = nullptr;
    editor->before_scroll = nullptr;
    editor->after_scroll = nullptr;
    editor->before_paint = nullptr;
    editor->reveal = nullptr;
    window_connection_.disconnect();
    corrected_connection_.disconnect();
    // Nothing the editor does while it goes (its scroll range shrinking with
    // its text, a shortcut, an event) may reach this part of the view.
    for (const QMetaObject::Connection& connection : editor_connections_)
        QObject::disconnect(connection);
    drop_action_shortcuts();
    text_view_->removeEventFilter(this);
}

QWidget* text_document_view::popup_widget(const quobit::text::text_popup* popup) const
{
    const auto found = popup_widgets_.find(popup);
    return found == popup_widgets_.end() ? nullptr : found->second;
}

void text_document_view::resizeEvent(QResizeEvent* event)
{
    place_all_popups();
    document_widget::resizeEvent(event);
}

void text_document_view::showEvent(QShowEvent* event)
{
    update_page_margins();
    update_room();
    place_all_popups();
    document_widget::showEvent(event);
}

// ---- popups -----------------------------------------------------------------

void text_document_view::on_popup_added(quobit::text::text_popup* popup)
{
    if (!popup)
        return;
    QWidget* widget = nullptr;
    if (auto* action = dynamic_cast<quobit::text::text_action*>(popup)) {
        // The editor's own selection would hide the highlight of the text being processed.
        QTextCursor cursor = text_view_->textCursor();
        cursor.clearSelection();
        text_view_->setTextCursor(cursor);
        auto* action_widget = new text_action_widget(text_view_->viewport(), action);
        action_widget->cancel_requested.connect([this, action, action_widget] {
            if (quobit::text::text_agent* agent = agent_for(action, action_widget))
                agent->cancel_action(action);
        });
        widget = action_widget;
    } else if (auto* modification = dynamic_cast<quobit::text::text_modification*>(popup)) {
        auto* modification_widget = new text_modification_widget(text_view_->viewport(), modification);
        modification_widget->accept_requested.connect([this, modification, modification_widget] {
            if (quobit::text::text_agent* agent = agent_for(modification, modification_widget))
                agent->accept_modification(modification);
        });
        modification_widget->reject_requested.connect([this, modification, modification_widget] {
            if (quobit::text::text_agent* agent = agent_for(modification, modification_widget))
                agent->reject_modification(modification);
        });
        widget = modification_widget;
    } else {
        return;
    }
    popup_widgets_[popup] = widget;
    widget->setFixedSize(widget->sizeHint());
    widget->show();
    place_popup(*popup, *widget);
    update_popup_highlights();
}

quobit::text::text_agent* text_document_view::agent_for(const quobit::text::text_popup* popup,
                                                        const QWidget* widget) const
{
    // Compared with the live widget, not by the popup's address alone: a new
    // popup may have been made where a removed one was.
    if (popup_widget(popup) != widget)
        return nullptr;
    return ai_document_.get_agent();
}

void text_document_view::on_popup_removed(quobit::text::text_popup* popup)
{
    const auto found = popup_widgets_.find(popup);
    if (found == popup_widgets_.end())
        return;
    QWidget* widget = found->second;
    popup_widgets_.erase(found);
    // The widget's own button may still be delivering the click that removed
    // the popup: gone from sight now, destroyed once that has returned.
    widget->hide();
    widget->deleteLater();
    update_popup_highlights();
}

void text_document_view::on_popup_changed(quobit::text::text_popup* popup)
{
    // The edit is still being applied and the editor does not show it yet:
    // measure on a later turn, if the view and the popup's widget still exist.
    // The popup is only looked up by its address, never read before it is
    // found among the live widgets.
    QPointer<text_document_view> self(this);
    queue_.post_action([self, popup] {
        if (!self)
            return;
        const auto found = self->popup_widgets_.find(popup);
        if (found == self->popup_widgets_.end())
            return;
        self->place_popup(*found->first, *found->second);
        self->update_popup_highlights();
    });
}

void text_document_view::place_popup(const quobit::text::text_popup& popup, QWidget& widget)
{
    const tmvc::position& begin = popup.range.start;
    const QTextDocument& document = *text_view_->document();
    if (layout_ && !tmvc::qt::native::holds_position(document, begin)) {
        // Its text lies outside the editor's document, so out of view: over
        // the start of its line (over its row as estimated, in a long line
        // held in part), where the scrolling brings it and the editor's
        // document holds it by the time it shows.
        const qreal text_top = tmvc::qt::native::holds_line(document, begin.line)
            ? layout_->column_top(begin.line, begin.column)
            : layout_->block_top(int(begin.line));
        const qreal top = text_top - text_view_->verticalScrollBar()->value();
        widget.move(int(layout_->margins().left()), qFloor(top) - widget.sizeHint().height() - 5);
        return;
    }
    const QTextCursor cursor = tmvc::qt::native::cursor_for_range(text_view_, begin, begin);
    const QRect rect = text_view_->cursorRect(cursor);
    widget.move(rect.left(), rect.top() - widget.sizeHint().height() - 5);
}

void text_document_view::place_all_popups()
{
    // Placing a popup lays out its line, which may move the lines of those
    // placed before it: round again until none has moved.
    if (placing_popups_) {
        popups_moved_ = true;
        return;
    }
    const tmvc::reentrancy_guard placing(placing_popups_);
    for (int round = 0; round < 4; ++round) {
        popups_moved_ = false;
        for (const auto& [popup, widget] : popup_widgets_)
            place_popup(*popup, *widget);
        if (!popups_moved_)
            return;
    }
}

void text_document_view::popups_moved()
{
    if (popup_widgets_.empty())
        return;
    if (placing_popups_ || scrolling_) {
        // Placed again once the pixels have been scrolled, or in the round
        // under way.
        popups_moved_ = true;
        return;
    }
    if (!painting_) {
        place_all_popups();
        return;
    }
    // Not while the viewport paints: moving a child there paints again.
    popups_moved_ = true;
    if (std::exchange(placing_posted_, true))
        return;
    QPointer<text_document_view> self(this);
    QMetaObject::invokeMethod(
        text_view_,
        [self] {
            if (!self)
                return;
            self->placing_posted_ = false;
            if (self->popups_moved_)
                self->place_all_popups();
        },
        Qt::QueuedConnection);
}

void text_document_view::update_popup_highlights()
{
    QList<QTextEdit::ExtraSelection> selections;
    for (const auto& popup : text_document_.popups()) {
        if (popup->range.empty())
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = tmvc::qt::native::cursor_for_range(text_view_, popup->range.start, popup->range.end);
        // Text typed right after the popup's text is not covered by it: the
        // highlight keeps its end there, as the popup does.
        selection.cursor.setKeepPositionOnInsert(true);
        const bool running = dynamic_cast<const quobit::text::text_action*>(popup.get()) != nullptr;
        selection.format.setBackground(QBrush(running ? running_action_color : modification_color, Qt::SolidPattern));
        selections.append(selection);
    }
    text_view_->setExtraSelections(selections);
}

// ---- page layout -------------------------------------------------------------

void text_document_view::use_page_layout()
{
    QTextDocument& document = *text_view_->document();
    const QVariant cursor_width = document.documentLayout()->property("cursorWidth");
    auto* layout = new page_text_layout(&document);
    if (cursor_width.isValid())
        layout->setProperty("cursorWidth", cursor_width);
    {
        // The document tells that all of its text has changed: formats
        // only, nothing for the editor to read back into the model.
        const auto formats_only = text_view_->format_change();
        document.setDocumentLayout(layout);
    }
    layout_ = layout;
    corrected_connection_ = layout->corrected.connect(
        [this](qreal top, qreal old_height, qreal new_height) { on_corrected(top, old_height, new_height); });
    update_page_margins();
    update_room();
}

void text_document_view::on_window_moved()
{
    // The highlights' cursors stood in the lines that went.
    update_popup_highlights();
    popups_moved();
}

void text_document_view::update_page_margins()
{
    if (!layout_)
        return;
    // The page's sides are the viewport's margins (`place_page`).
    const int excess = area_width(text_view_->width()) - page_width_;
    const int top = excess / 2 >= 50 ? 100 : 50;
    layout_->set_margins(QMarginsF(50, top, 50, 0));
}

void text_document_view::update_room()
{
    if (layout_)
        layout_->set_room(std::max(0.0, text_view_->viewport()->height() - layout_->row_height()));
}

void text_document_view::begin_keeping_top()
{
    if (keeping_ > 0 || !layout_) {
        ++keeping_;
        return;
    }
    // The caret's line is laid out for its place first: a correction above
    // the view moves the view (`on_corrected`) before its top is read.
    const bool caret_shown =
        text_view_->isVisible() && text_view_->viewport()->rect().intersects(text_view_->cursorRect());
    keeping_ = 1;
    top_anchor anchor;
    anchor.value = text_view_->verticalScrollBar()->value();
    anchor.caret_shown = caret_shown;
    anchor.room_shown = room_in_view();
    anchor.view_height = text_view_->viewport()->height();
    if (anchor.value >= layout_->block_top(0)) {
        anchor.block = layout_->block_at(anchor.value);
        const qreal height = std::max<qreal>(1, layout_->block_height(anchor.block));
        anchor.fraction = std::clamp((anchor.value - layout_->block_top(anchor.block)) / height, 0.0, 1.0);
    }
    anchor_ = anchor;
}

void text_document_view::end_keeping_top()
{
    if (keeping_ > 1) {
        --keeping_;
        return;
    }
    const std::optional<top_anchor> anchor = std::exchange(anchor_, std::nullopt);
    if (anchor && layout_) {
        int value = anchor->value;
        if (anchor->block >= 0) {
            const int block = std::min(anchor->block, layout_->line_count() - 1);
            // Laid out for its height; its top is the estimates' above it.
            const qreal top = layout_->block_top(block);
            text_view_->cover(top, top + 1);
            layout_->lay_out_range(top, top + 1);
            value = qRound(top + anchor->fraction * layout_->block_height(block));
        }
        QScrollBar& bar = *text_view_->verticalScrollBar();
        if (bar.value() != value)
            bar.setValue(value);
        // A text that came out shorter (a wider page, a smaller font) brings
        // its end up: the view follows it down to as much room as it showed
        // before, as far as the text reaches.
        const qreal more_room =
            room_in_view() - anchor->room_shown - std::max(0, text_view_->viewport()->height() - anchor->view_height);
        if (more_room >= 1 && bar.value() > 0)
            bar.setValue(std::max(0, bar.value() - qFloor(more_room)));
    }
    keeping_ = 0;
    if (anchor && anchor->caret_shown)
        keep_cursor_visible();
    popups_moved();
}

void text_document_view::on_corrected(qreal top, qreal old_height, qreal new_height)
{
    // Around a new width or font the view's top is put back by its anchor.
    if (keeping_ > 0)
        return;
    QScrollBar& bar = *text_view_->verticalScrollBar();
    const int value = bar.value();
    const int view_height = text_view_->viewport()->height();
    // A line that reaches over the whole view (the view inside a long line)
    // shows none of its bottom: a place in it keeps its share of the line's
    // height, as a line estimated anew is placed (a line of megabytes
    // measured, its part held placed at its height per code unit).
    const bool view_inside = top < value && top + old_height > value + view_height && old_height > 0;
    const auto moved_at = [&](qreal y) {
        if (y >= top + old_height)
            return qRound(new_height - old_height);
        return view_inside && y > top ? qRound((y - top) * (new_height / old_height - 1)) : 0;
    };
    const int moved = view_inside ? moved_at(value) : qRound(new_height - old_height);
    // A line that comes into view above the text that was shown (the view
    // scrolled up onto it, and what was shown is still in view) moves that
    // text with it: the scroll moves it by no more than it scrolled.
    const bool above_shown = shown_top_ >= top + old_height && shown_top_ < value + view_height;
    // The pixels shown under the line (or inside it) show text that is now
    // that much further down.
    shown_top_ += moved_at(shown_top_);
    // A line that starts above the view's top, wholly above it or reaching
    // into it, or above the text that was shown, keeps its bottom where it
    // is shown (one over the whole view, the view's place in it): what the
    // view shows does not move, and the view only counts from the new
    // place. The widget must not scroll its pixels (or the popups on them)
    // for it.
    if ((top < value || above_shown) && moved != 0) {
        const QSignalBlocker quiet(&bar);
        if (value + moved > bar.maximum())
            bar.setMaximum(value + moved);
        bar.setValue(value + moved);
    }
    // Every popup under the line has moved in the text, and one above it on
    // screen when the view has moved.
    popups_moved();
}

void text_document_view::lay_out_view(int top, int bottom)
{
    if (!layout_ || keeping_ > 0)
        return;
    // A line laid out above the view moves the view with it (`on_corrected`):
    // the span is laid out again from the view's new place, until no line in
    // it came out other than estimated.
    const QScrollBar& bar = *text_view_->verticalScrollBar();
    for (int round = 0; round < 16; ++round) {
        const qreal value = bar.value();
        // In the editor's document first, lines laid out or not.
        text_view_->cover(value + top, value + bottom);
        if (!layout_->lay_out_range(value + top, value + bottom))
            return;
    }
}

int text_document_view::before_scroll()
{
    // The lines that come into view are laid out before the pixels move, so
    // that the text moves by as much as the view scrolled: one above the
    // view's new top that comes out taller moves the view with it. Not for
    // a scroll that an edit makes on its way (the range shrinking under the
    // view, say): the view settles after it, and only what it shows then is
    // laid out, before it is drawn.
    if (!scrolling_ && !text_view_->mirroring()) {
        const tmvc::reentrancy_guard scrolling(scrolling_);
        lay_out_view(0, text_view_->viewport()->height());
    }
    const int value = text_view_->verticalScrollBar()->value();
    return std::exchange(shown_top_, value) - value;
}

void text_document_view::after_scroll()
{
    if (popups_moved_ && !scrolling_)
        place_all_popups();
}

void text_document_view::before_paint(const QRect& rect)
{
    {
        const tmvc::reentrancy_guard painting(painting_);
        lay_out_view(0, text_view_->viewport()->height());
    }
    if (rect.contains(text_view_->viewport()->rect()))
        shown_top_ = text_view_->verticalScrollBar()->value();
}

int text_document_view::area_width(int editor_width) const
{
    // The vertical scroll bar is always there.
    return editor_width - 2 * text_view_->frameWidth() - text_view_->verticalScrollBar()->sizeHint().width();
}

int text_document_view::place_page(int editor_width)
{
    // The page is as wide as it is and centred: what the editor has beyond it
    // goes to the viewport's margins, so that a new width of the window
    // leaves the viewport's width, and so the text's layout, as they are.
    const int excess = std::max(0, area_width(editor_width) - page_width_);
    const int left = excess / 2;
    const int right = excess - left;
    auto* editor = static_cast<page_text_view*>(text_view_);
    const QMargins margins = editor->viewportMargins();
    if (margins.left() != left || margins.right() != right)
        editor->setViewportMargins(left, 0, right, 0);
    return area_width(editor_width) - left - right;
}

bool text_document_view::forward_beside_the_page(QEvent& event)
{
    // The editor itself hears pointer events only from the room beside the
    // page, which the page's text reaches as far as it goes: a click there
    // lands at the nearest side of the page, the wheel scrolls.
    QWidget& page = *text_view_->viewport();
    // An event the page leaves unanswered comes back to the editor, from
    // inside the page: it stays there.
    if (forwarding_)
        return false;
    const tmvc::reentrancy_guard forwarding(forwarding_);
    const auto into_page = [&](QPointF at) {
        at = page.mapFrom(text_view_, at);
        at.setX(std::clamp(at.x(), 0.0, std::max(0.0, page.width() - 1.0)));
        return at;
    };
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        if ((event.type() == QEvent::MouseMove && mouse.buttons() == Qt::NoButton)
            || page.geometry().contains(mouse.position().toPoint()))
            return false;
        QMouseEvent forwarded(mouse.type(), into_page(mouse.position()), mouse.globalPosition(), mouse.button(),
                              mouse.buttons(), mouse.modifiers());
        QCoreApplication::sendEvent(&page, &forwarded);
        return true;
    }
    case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        if (page.geometry().contains(wheel.position().toPoint()))
            return false;
        QWheelEvent forwarded(into_page(wheel.position()), wheel.globalPosition(), wheel.pixelDelta(),
                              wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                              wheel.source());
        QCoreApplication::sendEvent(&page, &forwarded);
        return true;
    }
    default:
        return false;
    }
}

bool text_document_view::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == text_view_ && forward_beside_the_page(*event))
        return true;
    if (watched == text_view_ && event->type() == QEvent::KeyPress)
        before_key(static_cast<const QKeyEvent&>(*event));
    return document_widget::eventFilter(watched, event);
}

void text_document_view::before_key(const QKeyEvent& event)
{
    // The editor measures a page through the widget: over the lines' real
    // heights only where they are laid out. The lines that the caret passes
    // and those that the page brings into view are laid out before it
    // measures, or a page would skip text, or show some twice.
    const tmvc::qt::native::key_command command = tmvc::qt::native::bind_key(event).command;
    const bool down = command == tmvc::qt::native::key_command::page_down;
    if (!down && command != tmvc::qt::native::key_command::page_up)
        return;
    // Measured from the caret as the editor lays it out.
    text_view_->include_caret();
    const QRect caret = text_view_->cursorRect();
    const int height = text_view_->viewport()->height();
    // With the caret in view, the view a page on; else the caret's way.
    const bool shown = caret.bottom() >= 0 && caret.top() < height;
    const int top = shown ? std::min(0, caret.top()) : caret.top();
    const int bottom = shown ? std::max(height, caret.bottom() + 1) : caret.bottom() + 1;
    if (down)
        lay_out_view(top, bottom + height);
    else
        lay_out_view(top - height, bottom);
}

void text_document_view::keep_cursor_visible()
{
    // The widget scrolls as its own ensureCursorVisible does, with the same
    // room beside the caret; a caret already in view is left as it is. The
    // lines that come into view are laid out at once: one that comes out
    // taller or shorter than estimated moves the caret's line, which is then
    // brought into view again, until the view holds only laid-out lines.
    QScrollBar& bar = *text_view_->verticalScrollBar();
    for (int round = 0; round < 8; ++round) {
        const QRect caret = text_view_->cursorRect().adjusted(-5, 0, 5, 0);
        const bool shown = text_view_->viewport()->rect().contains(caret);
        if (!shown)
            text_view_->ensureCursorVisible();
        const int top = bar.value();
        const int bottom = top + text_view_->viewport()->height();
        text_view_->cover(top, bottom);
        const bool moved = layout_ && layout_->lay_out_range(top, bottom);
        if (shown && !moved)
            return;
    }
}

void text_document_view::on_scroll_range(int maximum)
{
    // Around a new size or font the view is put back by its anchor.
    QScrollBar& bar = *text_view_->verticalScrollBar();
    if (!layout_ || keeping_ > 0 || bar.value() <= maximum)
        return;
    const qreal text_end = layout_->documentSize().height() - layout_->room();
    bar.setValue(std::clamp(qCeil(text_end) - text_view_->viewport()->height(), 0, maximum));
}

qreal text_document_view::room_in_view() const
{
    if (!layout_)
        return 0;
    const qreal text_end = layout_->documentSize().height() - layout_->room();
    return std::max<qreal>(0, text_view_->verticalScrollBar()->value() + text_view_->viewport()->height() - text_end);
}

// ---- context menu, shortcuts, failures ------------------------------------

QMenu* text_document_view::show_context_menu(const QPoint& global_pos)
{
    auto* menu = new text_document_context_menu(text_view_);
    // The adapter's own menu: its entries edit through the controller, where
    // QTextEdit's would edit the widget behind the model's back.
    QMenu* standard = text_view_->createStandardContextMenu(text_view_->viewport()->mapFromGlobal(global_pos));
    for (QAction* action : standard->actions()) {
        action->setParent(menu);
        menu->addAction(action);
    }
    delete standard;
    menu->addSeparator();
    text_actions_.add_actions(menu, true, &ai_document_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global_pos);
    return menu;
}

void text_document_view::drop_action_shortcuts()
{
    for (QAction* action : shortcut_actions_) {
        text_view_->removeAction(action);
        delete action;
    }
    shortcut_actions_.clear();
}

void text_document_view::rebuild_action_shortcuts()
{
    drop_action_shortcuts();
    for (const auto& text_action : text_actions_.get_action_list().get_actions()) {
        if (text_action->get_shortcut().empty())
            continue;
        auto* action = new QAction(utf::to_qstring(text_action->get_name()), text_view_);
        action->setShortcut(
            QKeySequence::fromString(utf::to_qstring(text_action->get_shortcut()), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(action, &QAction::triggered, text_view_, [this, prompt = text_action->get_prompt()] {
            // As the Edit menu's entries: not while the editor takes no input.
            if (text_document_.takes_input() && text_document_.has_selection())
                start_text_action(ai_document_, prompt, this);
        });
        text_view_->addAction(action);
        shortcut_actions_.push_back(action);
    }
}

void text_document_view::on_action_failed(const std::wstring& error)
{
    ui_theme::instance().show_error(this, QWidget::tr("Error executing text action"),
                                    QWidget::tr("Error executing text action: ") + utf::to_qstring(error));
}

} // namespace quobit::ui
