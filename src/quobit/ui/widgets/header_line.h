#pragma once

class QWidget;

namespace quobit::ui {

// A 1-px line in the theme's border colour, as docks and panel headers draw
// under their header bar.
QWidget* create_header_line();

} // namespace quobit::ui
