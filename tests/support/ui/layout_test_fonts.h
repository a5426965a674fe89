#pragma once

// The fonts that the layout tests lay text out in, as users have them: a
// DejaVu font (the offscreen platform's default), a URW font (whose leading is
// negative, as that of the fontconfig stand-ins for Arial, Helvetica and
// Times: its rows step less far than they are tall) and the CJK fallback font
// as the text's own. A font the machine lacks is stood in for by fontconfig's
// choice, so the tests hold on any machine.

#include <QFont>

#include <string>

namespace support {

constexpr int layout_test_font_count = 3;

// Font `index` (0 to layout_test_font_count - 1).
QFont layout_test_font(int index);
// Its name, for test names.
std::string layout_test_font_name(int index);

} // namespace support
