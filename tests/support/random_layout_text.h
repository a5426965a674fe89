#pragma once

// Random lines for the tests that hold a text layout against the widgets'
// own: words and the places where the Unicode line breaker and the widgets'
// layout differ (a space before a comma or a closing bracket, after an
// opening one, around a dash, before a word joiner), runs without a place to
// break (blobs, hex tokens, Korean written without spaces, a run with a
// taller script at its end, a run ending in combining marks), CJK, Korean,
// fullwidth forms, emoji, right-to-left words, tabs and no-break spaces.
// Seeded, so that a failing line comes again with the same seed.

#include <QString>

#include <cstdint>
#include <random>

namespace support {

class random_layout_text {
public:
    explicit random_layout_text(std::uint32_t seed) : random_(seed) {}

    // The next line: mostly a few hundred characters, now and then a few
    // thousand; empty at times.
    QString next_line();

private:
    QString piece();
    int below(int n) { return int(random_() % std::uint32_t(n)); }

    std::mt19937 random_;
};

} // namespace support
