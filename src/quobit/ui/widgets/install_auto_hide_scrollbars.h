#pragma once

class QAbstractScrollArea;

namespace quobit::ui {

// Makes the scroll bars of `area` appear only while they are used: a wheel over
// the area, scrolling by any means, or the mouse on a bar shows them; 700 ms
// after the last use they fade out over 180 ms; they stay while a slider is
// held; a change of the scroll range hides them at once. The opacity goes to
// the bars as the property "quobit-scrollbar-opacity", which ui_style paints.
// Installs once per area (later calls and null do nothing); the controller
// lives as long as the area.
void install_auto_hide_scrollbars(QAbstractScrollArea* area);

} // namespace quobit::ui
