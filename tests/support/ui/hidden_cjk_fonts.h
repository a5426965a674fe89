#pragma once

// The layout tests run twice: with the fonts of the machine, which on most
// desktops (and on CI) draw Chinese, Japanese and Korean through a CJK
// fallback font, and once more as on a machine without such a font, so that
// both stay covered. For that run the environment variable
// PELKORA_TEST_HIDE_CJK_FONTS is set: before the application reads its
// fonts, a fontconfig file that takes the system's own configuration and
// rejects every font made for those languages, and every colour font (an
// emoji font), is written to a folder of its own and named in
// FONTCONFIG_FILE. Fontconfig is how the toolkit finds
// fonts on Linux; where it is not used, the variable changes nothing.

#include <QTemporaryDir>

#include <memory>

namespace support {

// Hides the CJK fonts when the environment asks for it; the folder holding
// the file is kept as long as the returned value. Call before the
// QApplication is made.
std::unique_ptr<QTemporaryDir> hide_cjk_fonts_when_asked();

// Whether this run hides them.
bool cjk_fonts_hidden();

} // namespace support
