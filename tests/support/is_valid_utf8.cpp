/*
 * The text is walked one sequence at a time. The lead byte fixes the length and the range of the
 * second byte; then the remaining size, the second byte and the rest are checked in that order,
 * and the first failure ends the walk. Empty text is valid.
 */
#include "support/is_valid_utf8.h"

#include <cstddef>

namespace support {

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The allowed range of the second byte rules out overlong forms,
        // surrogates and code points above U+10FFFF.
        unsigned char second_min = 0x80;
        unsigned char second_max = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms; they fall through
        // to the refusal below, as do 80 to BF and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                second_min = 0xA0;
            else if (lead == 0xED)
                second_max = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                second_min = 0x90;
            else if (lead == 0xF4)
                second_max = 0x8F;
        } else {
            return false;
        }
        // This must come before `bytes[i + 1]` is read. The subtraction cannot wrap, since `i` is
        // below the size here.
        if (bytes.size() - i < length)
            return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < second_min || second > second_max)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (!is_continuation(static_cast<unsigned char>(bytes[i + k])))
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace support
