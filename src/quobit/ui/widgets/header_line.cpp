/*
 * Makes the line from a plain widget whose background is filled with the border colour, read once
 * at creation. It has no parent until the caller places it.
 */
#include "quobit/ui/widgets/header_line.h"

#include "quobit/ui/widgets/ui_theme.h"

#include <QPalette>
#include <QWidget>

namespace quobit::ui {

QWidget* create_header_line()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(ui_theme::instance().border_color()));
    line->setPalette(palette);
    return line;
}

} // namespace quobit::ui
