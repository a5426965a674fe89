#pragma once

class QToolBar;
class QWidget;

namespace quobit::ui {

// A fixed toolbar of 16-pixel buttons without frame or margins, as dock title
// bars and tab bars carry them.
QToolBar* make_compact_toolbar(QWidget* parent);

} // namespace quobit::ui
