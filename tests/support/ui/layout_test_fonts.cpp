/*
 * Maps an index to a font and to its name through two switches that must stay in step; an index
 * other than 0 or 1, even one out of range, gets the last font.
 */
#include "support/ui/layout_test_fonts.h"

namespace support {

QFont layout_test_font(int index)
{
    switch (index) {
    case 0: {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(15);
        return font;
    }
    case 1: {
        QFont font(QStringLiteral("Nimbus Sans"));
        font.setPointSize(9);
        return font;
    }
    default: {
        QFont font(QStringLiteral("Droid Sans Fallback"));
        font.setPixelSize(14);
        return font;
    }
    }
}

std::string layout_test_font_name(int index)
{
    switch (index) {
    case 0:
        return "DejaVu_Sans";
    case 1:
        return "Nimbus_Sans";
    default:
        return "Droid_Sans_Fallback";
    }
}

} // namespace support
