/*
 * Turns mouse events over the rows into download, rename and delete requests, which it only
 * signals and never carries out. The hover and pressed rows live in the delegate as row numbers,
 * with -1 for none; viewportEvent updates them and repaints the viewport. A button fires on
 * release, and only if the press began on the same button of the same row. Except for a tooltip
 * shown over a button, events also go on to QListView, so its own handling of clicks stays in
 * place.
 */
#include "quobit/ui/cloud_document_list_view.h"

#include "quobit/ui/cloud_document_list_model.h"
#include "quobit/ui/document_list_delegate.h"
#include "quobit/ui/image_icon.h"
#include "quobit/ui/install_auto_hide_scrollbars.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

namespace quobit::ui {

cloud_document_list_view::cloud_document_list_view() : delegate_(std::make_unique<document_list_delegate>(this))
{
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row and use its size for all, so the rows must be equally high.
    setUniformItemSizes(true);
    // Without tracking, moves arrive only while a mouse button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView { background: palette(base); border: none; outline: none; }"));
    install_auto_hide_scrollbars(this);
    setItemDelegate(delegate_.get());
}

cloud_document_list_view::~cloud_document_list_view()
{
    // The view does not own its delegate, and delegate_ is destroyed before the QListView base:
    // the base must not be left pointing at it.
    setItemDelegate(nullptr);
}

void cloud_document_list_view::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    // Null for a null model or one of another type; item_at then returns null and no context menu
    // opens.
    model_ = dynamic_cast<cloud_document_list_model*>(model);
}

QRect cloud_document_list_view::content_rect(const QModelIndex& index) const
{
    // Leaves 12 pixels free on the left and 8 on the right: a row 300 wide gives a rectangle 280
    // wide.
    return visualRect(index).adjusted(12, 0, -8, 0);
}

bool cloud_document_list_view::in_download(const QModelIndex& index, const QPoint& pos) const
{
    return document_list_delegate::download_button_rect(visualRect(index)).contains(pos);
}

bool cloud_document_list_view::in_delete(const QModelIndex& index, const QPoint& pos) const
{
    return document_list_delegate::delete_button_rect(visualRect(index)).contains(pos);
}

const cloud_document_list_item* cloud_document_list_view::item_at(const QModelIndex& index) const
{
    return model_ && index.isValid() ? model_->get_item(index.row()) : nullptr;
}

bool cloud_document_list_view::viewportEvent(QEvent* event)
{
    auto& d = *delegate_;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = indexAt(pos);
        // At most one of the two buttons is hovered, and then hover holds the same row; over the
        // rest of a row only hover is set.
        int hover = -1, download_hover = -1, delete_hover = -1;
        if (index.isValid()) {
            hover = index.row();
            if (in_download(index, pos))
                download_hover = hover;
            else if (in_delete(index, pos))
                delete_hover = hover;
        }
        // Moves that stay within the same area change nothing here, so they cause no repaint.
        if (hover != d.hover_row || download_hover != d.download_hover_row || delete_hover != d.delete_hover_row) {
            d.hover_row = hover;
            d.download_hover_row = download_hover;
            d.delete_hover_row = delete_hover;
            viewport()->update();
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Relies on the state left by the last move: a press counts only on the row, and on the
        // button, already marked as hovered. It merely records the row; nothing is requested yet.
        if (mouse->button() == Qt::LeftButton && d.hover_row != -1) {
            const QModelIndex index = indexAt(mouse->position().toPoint());
            if (index.isValid() && index.row() == d.hover_row) {
                if (index.row() == d.download_hover_row) {
                    d.download_pressed_row = index.row();
                    viewport()->update();
                } else if (index.row() == d.delete_hover_row) {
                    d.delete_pressed_row = index.row();
                    viewport()->update();
                }
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (d.download_pressed_row == -1 && d.delete_pressed_row == -1)
            break;
        // The pressed rows are copied and cleared before anything is signalled, so that every way
        // out of this case, a release outside the rows included, leaves no button pressed, and a
        // slot that runs its own event loop finds the state already reset.
        const int download_row = d.download_pressed_row;
        const int delete_row = d.delete_pressed_row;
        d.download_pressed_row = -1;
        d.delete_pressed_row = -1;
        viewport()->update();
        if (mouse->button() != Qt::LeftButton)
            break;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            break;
        // Both the row and the button must match. Pressed on Download of row 2 and released on
        // Delete of row 2, the first test fails on the position and the second because delete_row
        // is -1, so nothing is requested.
        if (index.row() == download_row && in_download(index, pos)) {
            if (const auto* item = item_at(index))
                download_requested(item);
        } else if (index.row() == delete_row && in_delete(index, pos)) {
            if (const auto* item = item_at(index))
                delete_requested(item);
        }
        break;
    }
    case QEvent::Leave:
        if (d.hover_row != -1 || d.download_hover_row != -1 || d.delete_hover_row != -1) {
            d.hover_row = d.download_hover_row = d.delete_hover_row = -1;
            viewport()->update();
        }
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // The tooltip is tied to the row's content rectangle and hides once the pointer leaves it.
        // Returning true keeps QListView from handling the event as well.
        if (index.isValid() && (in_download(index, help->pos()) || in_delete(index, help->pos()))) {
            const QString text = in_download(index, help->pos()) ? tr("Download") : tr("Delete");
            QToolTip::showText(help->globalPos(), text, this, content_rect(index));
            return true;
        }
        // An empty text hides a tooltip that is still showing.
        QToolTip::showText(QPoint(), QString());
        break;
    }
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void cloud_document_list_view::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !model_)
        return;
    // The menu runs its own event loop, in which a refresh or a finished
    // delete may take the row's item out of the list and destroy it: the
    // chosen entry looks the row up again and does nothing when it is gone.
    const QPersistentModelIndex row(index);
    // Takes the signal by reference, since signals cannot be copied. The persistent index follows
    // its row when others are inserted or removed, and turns invalid when the row itself goes;
    // comparing the model also rules out an index from a model that has since been replaced.
    const auto chosen = [this, row](item_signal& signal) {
        if (const cloud_document_list_item* item = row.isValid() && row.model() == model_ ? item_at(row) : nullptr)
            signal(item);
    };
    QMenu menu(this);
    auto* download = menu.addAction(image_icon(QStringLiteral("document-download-16")), tr("Download"));
    auto* rename = menu.addAction(image_icon(QStringLiteral("document-edit-16")), tr("Rename"));
    menu.addSeparator();
    auto* remove = menu.addAction(image_icon(QStringLiteral("document-delete-16")), tr("Delete"));
    connect(download, &QAction::triggered, this, [chosen, this] { chosen(download_requested); });
    connect(rename, &QAction::triggered, this, [chosen, this] { chosen(rename_requested); });
    connect(remove, &QAction::triggered, this, [chosen, this] { chosen(delete_requested); });
    // Blocks until the menu closes; the menu can live on the stack because the entries' handlers
    // run before it returns.
    menu.exec(event->globalPos());
}

} // namespace quobit::ui
