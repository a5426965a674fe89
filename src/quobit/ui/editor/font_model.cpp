/*
 * Stores a new font, then signals, so slots read it.
 */
#include "quobit/ui/editor/font_model.h"

namespace quobit::ui {

void font_model::set_font(const QFont& font)
{
    if (font == font_)
        return;
    font_ = font;
    font_changed();
}

} // namespace quobit::ui
