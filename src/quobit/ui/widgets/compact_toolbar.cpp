#include "quobit/ui/widgets/compact_toolbar.h"

#include <QSize>
#include <QToolBar>

namespace quobit::ui {

// Builds a toolbar that can be neither dragged nor floated, its spacing cut down by a style sheet;
// a non-null parent owns it.
QToolBar* make_compact_toolbar(QWidget* parent)
{
    auto* toolbar = new QToolBar(parent);
    toolbar->setFloatable(false);
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setStyleSheet("QToolBar { border: none; margin: 0px; padding: 0px; spacing: 1px; }"
                           "QToolButton { margin: 0px; padding: 1px; }");
    return toolbar;
}

} // namespace quobit::ui
