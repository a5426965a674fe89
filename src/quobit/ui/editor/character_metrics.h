#pragma once

#include <QFont>
#include <QRawFont>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QTextLine;

namespace quobit::ui {

// How the text layout draws each character of a font: its advance and the
// metrics of the row it stands in, taken from the font that draws it. A font
// draws only what it has: the rest comes from fallback fonts (a CJK font for
// ideographs, an emoji font), each as wide and with rows as tall as that
// font makes them, or as the font's own box for what no font has. The
// font's own metrics see none of that; a layout of the character does, so
// the characters are laid out, the first time they are met, many in one
// layout.
//
// One object per font, used on one thread at a time (a document is measured
// on the thread that fills it).
class character_metrics {
public:
    // The height of a row of text as the text layout sums up the runs in it,
    // and as the widgets' layout steps from row to row.
    struct row_metrics {
        qreal ascent = 0;
        qreal descent = 0;
        qreal leading = 0;

        // Those of a row as laid out.
        static row_metrics of(const QTextLine& line);
        // Both in one row: the leading is what reaches highest over the
        // tallest ascent.
        row_metrics combined(const row_metrics& other) const;
        // How far the next row stands below: whole pixels, the leading
        // counted even when it is negative (the URW fonts and their
        // stand-ins for Arial, Helvetica and Times).
        qreal step() const;
        // How far the row itself reaches down: whole pixels, the leading
        // counted only when it is positive. The last row of a block ends
        // the block there.
        qreal height() const;
        bool operator==(const row_metrics& other) const = default;
    };

    // A character as drawn: its advance in pixels among other text and its
    // row metrics (`row(character.row)`). The advance of a character that
    // the font has is shortened by as much as the font's kerning takes off a
    // line of its letters on average.
    struct character {
        float advance = 0;
        std::uint8_t row = 0;
    };

    explicit character_metrics(const QFont& font);

    const QFont& font() const { return font_; }

    // Measures the characters of `text` not measured yet, so that `at`
    // answers for each of them.
    void measure(QStringView text);
    // A character as measured; one not measured yet has an advance below
    // zero.
    character at(char32_t code_point) const;

    // The code units of the emoji sequence that `text` starts with, which
    // an emoji font draws as one picture where its characters one by one
    // would be several: a pair of regional indicators (a flag), an emoji
    // with a skin tone, emoji joined by zero-width joiners (a family); 0
    // where none starts.
    static qsizetype emoji_sequence(QStringView text);
    // Whether a code unit may start one: the first half of a pictograph's
    // or a regional indicator's pair, or a symbol of the basic plane (a
    // heart, a hand). Most text is told apart by this alone.
    static constexpr bool may_start_emoji(char16_t unit)
    {
        return (unit >= 0xD83C && unit <= 0xD83E) || (unit >= 0x2300 && unit <= 0x27BF)
            || (unit >= 0x2B00 && unit <= 0x2BFF);
    }
    // An emoji sequence as drawn, its characters together. One not measured
    // yet has an advance below zero; `measure` measures those of its text
    // while the metrics keep fewer than `most_sequences` of them (past
    // that, a sequence is taken as its characters).
    character sequence_at(QStringView sequence) const;
    static constexpr std::size_t most_sequences = 4096;

    const row_metrics& row(std::uint8_t index) const { return rows_[index]; }
    // The metrics of a row of the font's own letters (`row(0)`).
    const row_metrics& plain_row() const { return rows_[0]; }
    // The font's average advance.
    qreal average_width() const { return average_width_; }

private:
    struct page {
        std::array<float, 256> advances;
        std::array<std::uint8_t, 256> rows;
    };

    bool knows(char32_t code_point) const;
    void lay_out_batch(std::vector<char32_t>& batch);
    // Measures the emoji sequences of `text` not measured yet.
    void measure_sequences(QStringView text);
    void lay_out_sequences(const std::vector<std::u16string>& batch);
    std::uint8_t row_index(const row_metrics& metrics);
    void put(char32_t code_point, character measured);
    // Measured as drawn by the font itself: shortened by its kerning.
    void put_kerned(char32_t code_point, character measured);

    QFont font_;
    // The font itself, without its fallbacks.
    QRawFont own_;
    qreal average_width_ = 1;
    // What a line of the font's letters laid out together is as wide as,
    // against their advances one by one.
    float kerning_ = 1;
    std::vector<row_metrics> rows_;
    // The basic plane in pages of 256 characters, each made when one of its
    // characters is first met; an advance below zero is one not measured.
    std::array<std::unique_ptr<page>, 256> pages_;
    std::unordered_map<char32_t, character> beyond_;
    struct sequence_hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    std::unordered_map<std::u16string, character, sequence_hash, std::equal_to<>> sequences_;
};

} // namespace quobit::ui
