#pragma once

class QWidget;

namespace quobit::ui {

// A page for a dialog's content that holds `widget` edge to edge in a vertical
// box; the page takes the widget over.
QWidget* content_page(QWidget* widget);

} // namespace quobit::ui
