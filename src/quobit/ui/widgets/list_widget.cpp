/*
 * Refuses drag moves that would leave the order unchanged and passes the others to QListWidget.
 */
#include "quobit/ui/widgets/list_widget.h"

#include <QDragMoveEvent>

namespace quobit::ui {

void list_widget::dragMoveEvent(QDragMoveEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    const int current = currentRow();
    // Row is -1 where no entry lies under the pointer.
    if (row == current + 1 || (current == count() - 1 && row == -1)) {
        event->ignore();
        return;
    }
    QListWidget::dragMoveEvent(event);
}

} // namespace quobit::ui
