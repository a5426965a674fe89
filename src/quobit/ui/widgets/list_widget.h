#pragma once

#include <QListWidget>

namespace quobit::ui {

// The list of an editable list. A drag of the current entry is refused where
// dropping would not change the order: onto the entry directly below it, and
// for the last entry, below the end of the list.
class list_widget : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
};

} // namespace quobit::ui
