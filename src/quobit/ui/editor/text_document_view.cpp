#include "quobit/ui/editor/text_document_view.h"

#include "quobit/async/event_queue.h"
#include "quobit/documents/ai_document.h"
#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_list.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_modification.h"
#include "quobit/ui/editor/font_model.h"
#include "quobit/ui/editor/text_action_widget.h"
#include "quobit/ui/editor/text_modification_widget.h"
#include "quobit/ui/editor/unwrapped_text_layout.h"
#include "quobit/ui/text_actions/start_text_action.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "quobit/ui/text_actions/text_document_context_menu.h"
#include "quobit/ui/widgets/install_auto_hide_scrollbars.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/qt_conversion.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quobit::ui {

namespace {

const QColor running_action_color(255, 255, 0, 160);
const QColor modification_color(144, 238, 144, 160);

// The editor's layout takes one endless page, 8 388 607 pixels tall (its
// largest coordinate). A line laid out across the page's bottom sends it
// looking for the next page, which an endless page never gives, for good,
// unless the page is too short for a line (`update_margins`). A text whose
// wrapped lines would come near that height is shown without wrapping, under
// a layout of its own (`unwrapped_text_layout`) that has no such limit. The
// estimate counts no word breaks, hence the room.
constexpr double layout_limit = 8388607;
constexpr double wrapped_height_limit = layout_limit * 0.7;
// An insert this large may make the text too tall to wrap.
constexpr std::size_t large_insert_lines = 1000;
constexpr std::size_t large_insert_units = 100000;

// The editor, with the margins around its viewport in the view's hands.
using editor_base = text_document_view::text_view_type;
class page_text_view : public editor_base {
public:
    using editor_base::editor_base;
    using QAbstractScrollArea::setViewportMargins;
    using QAbstractScrollArea::viewportMargins;
};

} // namespace

text_document_view::text_document_view(quobit::document& document, quobit::text::text_document& text_document,
                                       quobit::ai_document& ai_document, text_actions_actions& text_actions,
                                       font_model& font_model, quobit::async::event_queue& queue)
    : document_widget(document, nullptr), text_document_(text_document), ai_document_(ai_document),
      text_actions_(text_actions), font_model_(font_model), queue_(queue),
      text_view_(new page_text_view(text_document.model, text_document.selection, text_document.controller))
{
    setFocusProxy(text_view_);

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
    // Installed last, so heard first: the margins follow the viewport's width
    // before the widget lays the text out for it.
    text_view_->viewport()->installEventFilter(this);
    // Likewise the page is placed before the editor lays out its viewport.
    text_view_->installEventFilter(this);
    // Connected after the widget's own handlers, so heard after them.
    range_connection_ = QObject::connect(text_view_->verticalScrollBar(), &QScrollBar::rangeChanged, text_view_,
                                         [this](int, int maximum) {
                                             if (!extending_)
                                                 extend_scroll_range(maximum);
                                         });
    size_connection_ =
        QObject::connect(text_view_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                         text_view_, [this](const QSizeF& size) { on_document_size_changed(size); });
    // The margins and the wrap mode go in before the text: written into a
    // full document, they would make the widget lay all of it out again.
    update_margins(false);
    update_wrapping();
    text_view_->init();

    QObject::connect(text_view_, &QTextEdit::cursorPositionChanged, text_view_, [this] { keep_cursor_visible(); });
    QObject::connect(text_view_, &QWidget::customContextMenuRequested, text_view_,
                     [this](const QPoint&) { show_context_menu(QCursor::pos()); });

    popup_added_connection_ =
        text_document_.popup_added.connect([this](quobit::text::text_popup* p) { on_popup_added(p); });
    popup_removed_connection_ =
        text_document_.popup_removed.connect([this](quobit::text::text_popup* p) { on_popup_removed(p); });
    popup_changed_connection_ =
        text_document_.popup_changed.connect([this](quobit::text::text_popup* p) { on_popup_changed(p); });
    action_failed_connection_ =
        text_document_.action_failed.connect([this](const std::wstring& error) { on_action_failed(error); });
    // A large insert goes into the editor under the bottom margin of a text
    // too tall to wrap (`margin_before_large_insert`): it may be one.
    const auto large = [](const tmvc::range& r) {
        return r.end.line - r.start.line >= large_insert_lines || r.end.column - r.start.column >= large_insert_units;
    };
    before_insert_connection_ = text_document_.model.before_insert.connect([this, large](const tmvc::range& r) {
        if (large(r))
            margin_before_large_insert();
    });
    inserted_connection_ = text_document_.model.inserted.connect([this, large](const tmvc::range& r) {
        if (large(r))
            margin_after_large_insert();
    });
    font_connection_ = font_model_.font_changed.connect([this] {
        text_view_->setFont(font_model_.font());
        update_wrapping();
        // The room under the last line follows the line spacing.
        extend_scroll_range(widget_maximum_);
    });
    actions_connection_ = text_actions_.get_action_list().changed.connect([this] { rebuild_action_shortcuts(); });

    rebuild_action_shortcuts();
    update_popup_highlights();
}

text_document_view::~text_document_view()
{
    // The editor outlives this part of the view: it goes with the base.
    QObject::disconnect(range_connection_);
    QObject::disconnect(size_connection_);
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
    update_margins(false);
    update_wrapping();
    tell_unwrapped();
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
    const QTextCursor cursor = tmvc::qt::native::cursor_for_range(text_view_, popup.range.start, popup.range.start);
    const QRect rect = text_view_->cursorRect(cursor);
    widget.move(rect.left(), rect.top() - widget.sizeHint().height() - 5);
}

void text_document_view::place_all_popups()
{
    for (const auto& [popup, widget] : popup_widgets_)
        place_popup(*popup, *widget);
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

void text_document_view::update_margins(bool widget_lays_out)
{
    QTextDocument* document = text_view_->document();
    QTextFrame* root = document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // The page's sides are the viewport's margins (`place_page`); the text
    // keeps 50 px from them, and the page 100 px from the top once there is
    // 50 px beside it.
    const int left = 50;
    const int right = 50;
    const int excess = area_width(text_view_->width()) - page_width_;
    const int top = excess / 2 >= 50 ? 100 : 50;
    // A large insert into a wrapped text, while it goes in, may make the
    // text taller than the layout's page: its bottom margin leaves less
    // than a line of the page for text (the page less its top and bottom
    // margins), so that a line laid out across the page's bottom goes on
    // where it is, as every line under it does, instead of looking for a
    // next page for good. The layout counts the margin in the text's height;
    // the view does not (`extend_scroll_range`). A text shown without
    // wrapping needs no such margin: its layout has no pages. The room under
    // the last line is scroll range of the view's own, so a new height
    // writes nothing.
    const int bottom = margin_held_ && !unwrapped_ ? int(layout_limit) - top + 1 : 0;
    if (format.leftMargin() == left && format.rightMargin() == right && format.topMargin() == top
        && format.bottomMargin() == bottom)
        return;
    format.setLeftMargin(left);
    format.setRightMargin(right);
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    bottom_margin_ = bottom;
    // A new root frame format makes the document's layout start again from
    // the start. Written while that layout has come to the end of the text,
    // it lays all of it out in one pass, and that pass never ends once the
    // text is taller than the layout's largest coordinate (about 8.4 million
    // pixels): past that it looks for a page break that an endless page never
    // gives. Written just after the layout has been started again, it lays
    // out only the layout's first step, and the rest follows in steps as the
    // view needs it, as after any new width. The widget hears nothing of that
    // first step: its scroll bars would take the short first step for the
    // whole text and lose the view's place.
    const bool laid_out = !document->pageSize().isNull();
    {
        // Formats only: nothing for the editor to read back into the model.
        const auto formats_only = text_view_->format_change();
        const QSignalBlocker quiet(document->documentLayout());
        if (laid_out)
            document->setPageSize(document->pageSize());
        root->setFrameFormat(format);
    }
    // The widget lays out what is shown again and sets its scroll bars; for a
    // new width it does so by itself right after.
    if (laid_out && !widget_lays_out)
        text_view_->setLineWrapColumnOrWidth(text_view_->lineWrapColumnOrWidth());
}

void text_document_view::update_wrapping()
{
    if (unwrapped_)
        return;
    // The text column: the page's, or what a narrower viewport leaves of it;
    // before the view is shown, the page's.
    const int viewport = text_view_->isVisible() ? text_view_->viewport()->width() : page_width_;
    const double column = std::max(std::min(viewport, page_width_) - 100, 50);
    const QFontMetrics metrics(text_view_->font());
    const double per_line = std::max(1.0, column / std::max(1, metrics.averageCharWidth()));
    const double rows_limit = wrapped_height_limit / std::max(1, metrics.lineSpacing());
    const auto& model = text_document_.model;
    // Unwrapped, every line is one row: a text of more lines than that is too
    // tall either way, and wrapped it can only grow, at every narrower width
    // (laid out again each time).
    double rows = 0;
    for (std::size_t line = 0; line < model.line_count() && rows <= rows_limit; ++line)
        rows += std::max(1.0, std::ceil(double(model.line_length(line)) / per_line));
    if (rows <= rows_limit)
        return;
    // For good: a text that has once been this tall goes on without wrapping
    // rather than be laid out anew at every change back and forth.
    unwrapped_ = true;
    use_unwrapped_layout();
    // Without the bottom margin, which the new layout does not need: the widget
    // lays the text out again for the new mode right after.
    update_margins(true);
    QTextDocument* document = text_view_->document();
    const QSizeF page = document->pageSize();
    text_view_->setLineWrapMode(QTextEdit::NoWrap);
    // Before the view is first laid out the document has no page yet, and
    // must get none here: the text that goes in next would be laid out in
    // one pass.
    if (page.isNull())
        document->setPageSize(page);
    text_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tell_unwrapped();
    // The page opens to the right on a later turn: this may be heard while
    // the viewport is being resized.
    QPointer<text_document_view> self(this);
    queue_.post_action([self] {
        if (self)
            self->place_page(self->text_view_->width());
    });
}

void text_document_view::use_unwrapped_layout()
{
    QTextDocument* document = text_view_->document();
    const QVariant cursor_width = document->documentLayout()->property("cursorWidth");
    auto* layout = new unwrapped_text_layout(document);
    if (cursor_width.isValid())
        layout->setProperty("cursorWidth", cursor_width);
    QObject::disconnect(size_connection_);
    {
        // The document tells that all of its text has changed: formats
        // only, nothing for the editor to read back into the model.
        const auto formats_only = text_view_->format_change();
        document->setDocumentLayout(layout);
    }
    size_connection_ = QObject::connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, text_view_,
                                        [this](const QSizeF& size) { on_document_size_changed(size); });
}

void text_document_view::margin_before_large_insert()
{
    // The editor lays an inserted text out in one pass, which never ends if
    // the text then runs past the layout's page without the bottom margin
    // (`update_margins`): in for the insert, whatever the text turns out to
    // be.
    if (margin_held_)
        return;
    margin_held_ = true;
    update_margins(false);
}

void text_document_view::margin_after_large_insert()
{
    update_wrapping();
    if (!margin_held_)
        return;
    // A text that stays wrapped loses the margin again.
    margin_held_ = false;
    update_margins(false);
}

void text_document_view::tell_unwrapped()
{
    if (!unwrapped_ || unwrapped_told_)
        return;
    auto* window = qobject_cast<QMainWindow*>(this->window());
    if (!window || !isVisible())
        return;
    unwrapped_told_ = true;
    window->statusBar()->showMessage(
        QWidget::tr("This text is too long to wrap its lines: they are shown without wrapping."), 10000);
}

int text_document_view::scroll_room() const
{
    return std::max(0, text_view_->viewport()->height() - row_height());
}

void text_document_view::extend_scroll_range(int widget_maximum)
{
    // The widget sets its range for the text alone: to what is laid out so
    // far (or its estimate of the whole) less the viewport's height, never
    // below 0. The room under the last line goes on top of that, so the last
    // line can be scrolled up to the top of the view.
    widget_maximum_ = widget_maximum;
    QScrollBar& bar = *text_view_->verticalScrollBar();
    const int viewport_height = text_view_->viewport()->height();
    // Under a bottom margin the widget's estimate of the whole is no use: it
    // scales the margin with the text laid out so far. The text's lines are
    // at least one row each.
    const int text_height = bottom_margin_ > 0 ? std::max(text_height_, unwrapped_height())
        : widget_maximum > 0                   ? widget_maximum + viewport_height
                                               : text_height_;
    const int maximum = std::max(0, std::max(text_height, 0) + scroll_room() - viewport_height);
    if (bar.maximum() == maximum)
        return;
    // Called while the widget sets its range, before the bar moves its value
    // into it: the value is kept within the extended range.
    const tmvc::reentrancy_guard extending(extending_);
    bar.setMaximum(maximum);
}

void text_document_view::on_document_size_changed(const QSizeF& size)
{
    text_height_ = std::max(0, qRound(size.height()) - bottom_margin_);
    // The widget has just set its range for this size. Had it come out as the
    // maximum already shown, the bar kept it without a word: told apart here
    // by the size itself.
    const int widget_maximum = std::max(0, qRound(size.height()) - text_view_->viewport()->height());
    const int maximum = text_view_->verticalScrollBar()->maximum();
    extend_scroll_range(widget_maximum == maximum && widget_maximum != widget_maximum_ ? widget_maximum
                                                                                       : widget_maximum_);
}

int text_document_view::unwrapped_height() const
{
    const auto rows = double(text_document_.model.line_count());
    const double top = text_view_->document()->rootFrame()->frameFormat().topMargin();
    return int(std::min(top + rows * row_height(), double(INT_MAX)));
}

int text_document_view::row_height() const
{
    if (const auto* unwrapped = dynamic_cast<const unwrapped_text_layout*>(text_view_->document()->documentLayout()))
        return qCeil(unwrapped->row_height());
    // The layout rounds a line's height up to whole pixels, the font's line
    // spacing may be less: the first line laid out tells.
    const QTextLayout* first = text_view_->document()->firstBlock().layout();
    if (first && first->lineCount() > 0)
        return std::max(1, qCeil(first->lineAt(0).height()));
    return std::max(1, qCeil(QFontMetricsF(text_view_->font()).lineSpacing()));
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
    // Lines that are not wrapped run on to the editor's right side, past
    // the page, as far as they go.
    const int excess = std::max(0, area_width(editor_width) - page_width_);
    const int left = excess / 2;
    const int right = unwrapped_ ? 0 : excess - left;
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
    // Before the editor lays out its viewport for its new size.
    if (watched == text_view_ && event->type() == QEvent::Resize) {
        // A viewport that keeps its width hears no resize to write the
        // page's top margin for this width: written here.
        if (place_page(static_cast<QResizeEvent*>(event)->size().width()) == text_view_->viewport()->width())
            update_margins(false);
        return document_widget::eventFilter(watched, event);
    }
    if (watched == text_view_ && forward_beside_the_page(*event))
        return true;
    // Before the widget handles its viewport's new size: the margins must be
    // in before it lays the text out again for it. A new height alone writes
    // nothing.
    if (watched == text_view_->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->oldSize().width() != resize->size().width()) {
            update_margins(true);
            update_wrapping();
        }
    }
    return document_widget::eventFilter(watched, event);
}

void text_document_view::keep_cursor_visible()
{
    // The widget scrolls as its own ensureCursorVisible does, with the same
    // room beside the caret. A caret already in view is left as it is: asked
    // anyway, the widget would first set the scroll bar's range for the text
    // alone whenever the caret is on the last line (the room under it is not
    // the widget's), and the view would set it back, at every typed key.
    const QRect caret = text_view_->cursorRect().adjusted(-5, 0, 5, 0);
    if (!text_view_->viewport()->rect().contains(caret))
        text_view_->ensureCursorVisible();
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

void text_document_view::rebuild_action_shortcuts()
{
    for (QAction* action : shortcut_actions_) {
        text_view_->removeAction(action);
        delete action;
    }
    shortcut_actions_.clear();
    for (const auto& text_action : text_actions_.get_action_list().get_actions()) {
        if (text_action->get_shortcut().empty())
            continue;
        auto* action = new QAction(utf::to_qstring(text_action->get_name()), text_view_);
        action->setShortcut(
            QKeySequence::fromString(utf::to_qstring(text_action->get_shortcut()), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(action, &QAction::triggered, text_view_, [this, prompt = text_action->get_prompt()] {
            if (text_document_.has_selection())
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
