#pragma once

#include <QIcon>
#include <QRect>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace quobit::ui {

// Paints the rows of the cloud document list: the name, a light hover colour,
// a blue selection with a bar on the left, and on the hovered row the
// Download and Delete buttons. The view writes the hover and press rows; the
// button rectangles below are the one geometry for painting and hit tests.
// A row is as wide as the view whatever its name; the name is elided into it.
class document_list_delegate : public QStyledItemDelegate {
public:
    explicit document_list_delegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's name as painted: elided at the right to the text rectangle.
    static QString displayed_name(const QStyleOptionViewItem& option, const QModelIndex& index);

    // For an item rectangle.
    static QRect text_rect(const QRect& item);
    static QRect delete_button_rect(const QRect& item);
    static QRect download_button_rect(const QRect& item);

    QAbstractItemView* view;
    QIcon download_icon;
    QIcon delete_icon;
    int hover_row = -1;
    int download_hover_row = -1;
    int delete_hover_row = -1;
    int download_pressed_row = -1;
    int delete_pressed_row = -1;

private:
    void paint_button(QPainter* painter, const QRect& rect, const QIcon& icon, int row, int hover, int pressed) const;
};

} // namespace quobit::ui
