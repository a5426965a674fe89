/*
 * Keeps a row of tab widgets in a scrolled strip and turns mouse work on them into signals that
 * carry tab indexes. `tabs_` and the layout hold the tabs in the same order, and `current_` and
 * `drag_index_` are positions in it, so removing or moving a tab has to correct them too. A tab
 * reports a click, a close request or the start of a drag; from then on the bar grabs the mouse
 * and reorders the tabs itself until the button is released.
 */
#include "quobit/ui/open_documents/document_tab_bar.h"

#include "quobit/ui/open_documents/document_tab_widget.h"
#include "quobit/ui/widgets/image_icon.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quobit::ui {

document_tab_bar::document_tab_bar(QWidget* parent)
    : QWidget(parent), scroll_area_(new QScrollArea(this)), tabs_container_(new QWidget(scroll_area_)),
      tabs_layout_(new QHBoxLayout(tabs_container_)), toolbar_(new QToolBar(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row);

    scroll_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area_->setFrameShape(QFrame::NoFrame);
    scroll_area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The strip is worked with the mouse; the keyboard stays in the editors.
    // A focusable strip would catch the focus of a closed editor, and the
    // next keys would go nowhere.
    scroll_area_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(scroll_area_, 1);

    tabs_container_->setAutoFillBackground(true);
    tabs_container_->setBackgroundRole(QPalette::Window);
    tabs_layout_->setContentsMargins(0, 0, 0, 0);
    tabs_layout_->setSpacing(0);
    // The container takes the size its tabs ask for and may grow wider than the viewport, which is
    // what gives the strip something to scroll.
    tabs_layout_->setSizeConstraint(QLayout::SetFixedSize);
    // The stretch stays last: a tab inserted at its list index, such as 2 for the third, lands
    // before it.
    tabs_layout_->addStretch();
    scroll_area_->setWidget(tabs_container_);
    scroll_area_->setWidgetResizable(false);
    // The strip grows after the tabs were added, on a later turn, and the
    // viewport follows the window: either can leave the current tab out of
    // sight.
    tabs_container_->installEventFilter(this);
    scroll_area_->viewport()->installEventFilter(this);

    toolbar_->setFloatable(false);
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(16, 16));
    auto* close_all = toolbar_->addAction(image_icon(QStringLiteral("playlist-remove")), QString());
    close_all->setToolTip(tr("Close All"));
    connect(close_all, &QAction::triggered, this, &document_tab_bar::close_all_requested);
    row->addWidget(toolbar_, 0);

    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(ui_theme::instance().border_color()));
    line->setPalette(palette);
    column->addWidget(line);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int document_tab_bar::add_tab(const QString& text)
{
    auto* tab = new document_tab_widget(text, tabs_container_);
    tabs_.append(tab);
    const int index = static_cast<int>(tabs_.size()) - 1;
    tabs_layout_->insertWidget(index, tab);
    // The index is looked up when the signal arrives, not stored, because removals and drags
    // change it.
    connect(tab, &document_tab_widget::activated, this, [this, tab] { set_current_index(tabs_.indexOf(tab)); });
    connect(tab, &document_tab_widget::close_requested, this,
            [this, tab] { emit tab_close_requested(static_cast<int>(tabs_.indexOf(tab))); });
    connect(tab, &document_tab_widget::drag_started, this, [this, tab] { start_drag(tab); });
    // The first tab becomes current here, so `current_changed(0)` goes out before the index is
    // returned; the owner must have its own entry for the tab ready by then.
    if (tabs_.size() == 1)
        set_current_index(0);
    return index;
}

void document_tab_bar::remove_tab(int index)
{
    if (index < 0 || index >= count())
        return;
    auto* tab = tabs_.takeAt(index);
    tabs_layout_->removeWidget(tab);
    // Removing the dragged tab ends the drag and gives the mouse back; a dragged tab further right
    // moves down by one, from 3 to 2.
    if (drag_index_ == index) {
        releaseMouse();
        drag_index_ = -1;
    } else if (drag_index_ > index) {
        --drag_index_;
    }
    delete tab;
    // With three tabs and the last one current, `current_` goes from 2 to 1; when the only tab
    // goes, it becomes -1.
    if (current_ >= count())
        current_ = count() - 1;
    if (current_ < 0) {
        emit current_changed(-1);
        return;
    }
    // The same number may now stand for another tab: when tab 0 of three is current and removed,
    // the former tab 1 takes its place and has to be marked.
    for (int i = 0; i < count(); ++i)
        tabs_[i]->set_selected(i == current_);
    emit current_changed(current_);
}

void document_tab_bar::set_tab_text(int index, const QString& text)
{
    // `value` gives null for an index outside the list, so the call then does nothing; the two
    // setters below rely on this too.
    if (auto* tab = tabs_.value(index))
        tab->set_text(text);
}

void document_tab_bar::set_tab_modified(int index, bool modified)
{
    if (auto* tab = tabs_.value(index))
        tab->set_modified(modified);
}

void document_tab_bar::set_tab_saving(int index, bool saving)
{
    if (auto* tab = tabs_.value(index))
        tab->set_saving(saving);
}

void document_tab_bar::set_current_index(int index)
{
    // This also ends the loop when a slot of `current_changed` sets the same index again, as
    // `current_` is stored before the signal goes out.
    if (index == current_)
        return;
    if (auto* old = tabs_.value(current_))
        old->set_selected(false);
    current_ = index;
    if (index < 0 || index >= count()) {
        emit current_changed(index);
        return;
    }
    tabs_[index]->set_selected(true);
    // Scrolls now for tabs already laid out, and again later for a tab just added, which has no
    // final place yet.
    show_current_tab();
    show_current_tab_later();
    emit current_changed(index);
}

void document_tab_bar::show_current_tab()
{
    if (auto* tab = tabs_.value(current_))
        scroll_area_->ensureWidgetVisible(tab, 50, 50);
}

void document_tab_bar::show_current_tab_later()
{
    // Several requests in one turn of the event loop lead to a single scroll.
    if (show_current_pending_)
        return;
    show_current_pending_ = true;
    // Once the layout has placed the tabs in the resized strip.
    QTimer::singleShot(0, this, [this] {
        // Cleared before scrolling, so that a request made meanwhile starts a new timer.
        show_current_pending_ = false;
        show_current_tab();
    });
}

bool document_tab_bar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == tabs_container_ || watched == scroll_area_->viewport()))
        show_current_tab_later();
    return QWidget::eventFilter(watched, event);
}

int document_tab_bar::tab_at(const QPoint& pos) const
{
    for (int i = 0; i < count(); ++i) {
        // `pos` is in the coordinates of `tabs_container_`, the tabs' parent; a point beyond the
        // last tab gives -1.
        if (tabs_[i]->geometry().contains(pos))
            return i;
    }
    return -1;
}

void document_tab_bar::start_drag(document_tab_widget* tab)
{
    if (drag_index_ != -1)
        return;
    drag_index_ = static_cast<int>(tabs_.indexOf(tab));
    // Without the grab the moves and the release would keep going to the tab where the button was
    // pressed, not to the handlers below.
    if (drag_index_ != -1)
        grabMouse();
}

void document_tab_bar::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_index_ == -1) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Mapping into the container takes the scroll position into account.
    const QPoint pos = tabs_container_->mapFrom(this, event->position().toPoint());
    const int to = tab_at(pos);
    if (to == -1 || to == drag_index_)
        return;
    const int from = drag_index_;
    auto* tab = tabs_.takeAt(from);
    tabs_.insert(to, tab);
    tabs_layout_->removeWidget(tab);
    tabs_layout_->insertWidget(to, tab);
    // The same tab stays current under its new number, so `current_changed` is not emitted. With
    // tab 2 current, moving 1 to 3 makes it 1, and moving 3 to 1 makes it 3.
    if (current_ == from)
        current_ = to;
    else if (from < current_ && current_ <= to)
        --current_;
    else if (to <= current_ && current_ < from)
        ++current_;
    drag_index_ = to;
    emit tab_moved(from, to);
}

void document_tab_bar::mouseReleaseEvent(QMouseEvent* event)
{
    // The order was changed and reported with each move, so only the grab is left to undo.
    if (drag_index_ != -1) {
        releaseMouse();
        drag_index_ = -1;
    }
    QWidget::mouseReleaseEvent(event);
}

void document_tab_bar::wheelEvent(QWheelEvent* event)
{
    auto* bar = scroll_area_->horizontalScrollBar();
    // The vertical wheel scrolls the strip sideways: a turn of 120 takes the value from 300 to
    // 180, and the hidden bar keeps it within its range.
    bar->setValue(bar->value() - event->angleDelta().y());
    event->accept();
}

} // namespace quobit::ui
