/*
 * Draws a list row in layers: background, elided name, then the two buttons if the row is hovered.
 * What is drawn depends on the public row numbers, where -1 matches no row; changing one does not
 * repaint anything by itself. The rectangles are computed from the item's rectangle alone, so a
 * hit test has to pass the same rectangle that painting gets.
 */
#include "quobit/ui/document_list_delegate.h"

#include "quobit/ui/image_icon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>

#include <algorithm>

namespace quobit::ui {

// The base class gets no parent, so Qt does not delete the delegate along with the view.
document_list_delegate::document_list_delegate(QAbstractItemView* view)
    : view(view), download_icon(image_icon(QStringLiteral("document-download-16"))),
      delete_icon(image_icon(QStringLiteral("document-delete-16")))
{}

QRect document_list_delegate::text_rect(const QRect& item)
{
    // The 56 pixels on the right hold both buttons and their gaps. In an item from 0 to 300 the
    // name spans 12 to 244, Download 248 to 268 and Delete 272 to 292. The room is kept on rows
    // without buttons too, so hovering does not shift or shorten the name.
    return item.adjusted(12, 0, -56, 0);
}

QRect document_list_delegate::delete_button_rect(const QRect& item)
{
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignRight | Qt::AlignVCenter, QSize(20, 20),
                               item.adjusted(12, 0, -8, 0));
}

QRect document_list_delegate::download_button_rect(const QRect& item)
{
    return delete_button_rect(item).translated(-24, 0);
}

void document_list_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    painter->save();
    const QRect rect = copy.rect;
    const int row = index.row();
    // Selection wins over hover: a selected row under the mouse keeps its blue but still gets its
    // buttons.
    if (copy.state & QStyle::State_Selected) {
        painter->fillRect(rect, QColor(QStringLiteral("#dcebff")));
        painter->fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), QColor(QStringLiteral("#4a90e2")));
    } else {
        painter->fillRect(rect, QColor(row == hover_row ? QStringLiteral("#f3f7ff") : QStringLiteral("#ffffff")));
    }
    painter->setPen(copy.palette.color(QPalette::Text));
    painter->setFont(copy.font);
    painter->drawText(text_rect(rect), Qt::AlignLeft | Qt::AlignVCenter, displayed_name(copy, index));
    if (row == hover_row) {
        paint_button(painter, download_button_rect(rect), download_icon, row, download_hover_row, download_pressed_row);
        paint_button(painter, delete_button_rect(rect), delete_icon, row, delete_hover_row, delete_pressed_row);
    }
    painter->restore();
}

void document_list_delegate::paint_button(QPainter* painter, const QRect& rect, const QIcon& icon, int row, int hover,
                                          int pressed) const
{
    // Hovered gives a raised panel, hovered and pressed a sunken one with the mouse-over look,
    // pressed with the mouse moved off a sunken one without it. In the remaining case the icon
    // stands alone.
    if (row == hover || row == pressed) {
        QStyleOptionToolButton button;
        button.rect = rect;
        if (row == hover) {
            button.state = QStyle::State_Enabled | QStyle::State_MouseOver;
            if (row == pressed)
                button.state |= QStyle::State_Sunken;
        } else {
            button.state = QStyle::State_Enabled | QStyle::State_Sunken;
        }
        QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonTool, &button, painter, nullptr);
    }
    if (!icon.isNull()) {
        const QRect icon_rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(16, 16), rect);
        icon.paint(painter, icon_rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
}

QString document_list_delegate::displayed_name(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The option must carry the font used for drawing and the whole item's rectangle, as the
    // initialised copy in paint() does; otherwise the result differs from what is on screen.
    return QFontMetrics(option.font)
        .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text_rect(option.rect).width());
}

QSize document_list_delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style's size of the row without its name: the rows take the view's
    // width and the name is elided into it, so its length never reaches the
    // layout.
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    copy.text.clear();
    const QWidget* widget = copy.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &copy, QSize(), widget);
    // The style's height is kept unless it leaves less than 16 pixels beyond the font's height: a
    // font 17 high gives a row of at least 33.
    size.setHeight(std::max(size.height(), QFontMetrics(option.font).height() + 16));
    return size;
}

} // namespace quobit::ui
