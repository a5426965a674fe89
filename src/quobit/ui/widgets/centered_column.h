#pragma once

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace quobit::ui {

// Lays `page` out as a column in its middle: centred across, a third of the
// free height above it and two thirds below. Returns the column to fill.
inline QVBoxLayout* add_centered_column(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    grid->addLayout(column, 1, 1);
    return column;
}

} // namespace quobit::ui
