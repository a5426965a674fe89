#include "quobit/ui/editor/line_pieces.h"

#include <QChar>

#include <algorithm>

namespace quobit::ui {

namespace {

// How far back a piece's end looks for a space, and for a place between
// clusters: clusters of emoji are a dozen units long, of marks a few.
constexpr std::size_t space_reach = 256;
constexpr std::size_t cluster_reach = 1024;
// How many marks before a place are read for a virama that would join the
// letters around it.
constexpr std::size_t marks_read = 32;

bool is_regional_indicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Korean letters, which make syllables of their jamo: leading consonants,
// vowels, trailing consonants, and syllables with and without a trailing
// consonant.
enum class hangul { none, l, v, t, lv, lvt };

hangul hangul_of(char32_t c)
{
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C))
        return hangul::l;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6))
        return hangul::v;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB))
        return hangul::t;
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? hangul::lv : hangul::lvt;
    return hangul::none;
}

// Whether `previous` and `next` stand in one Korean syllable.
bool joins_syllable(char32_t previous, char32_t next)
{
    const hangul p = hangul_of(previous);
    const hangul n = hangul_of(next);
    switch (p) {
    case hangul::l:
        return n == hangul::l || n == hangul::v || n == hangul::lv || n == hangul::lvt;
    case hangul::lv:
    case hangul::v:
        return n == hangul::v || n == hangul::t;
    case hangul::lvt:
    case hangul::t:
        return n == hangul::t;
    case hangul::none:
        break;
    }
    return false;
}

bool is_mark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Characters that stay in the cluster before them: marks, joiners and other
// format characters, emoji modifiers, and the vowels of Thai and Lao that
// are spacing marks by the cluster rules.
bool extends(char32_t c)
{
    return is_mark(c) || QChar::category(c) == QChar::Other_Format || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x0E33
        || c == 0x0EB3;
}

// Characters that stay in the cluster after them.
bool prepends(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format || c == 0x0D4E || c == 0x111C2 || c == 0x111C3 || c == 0x1193F
        || c == 0x11941 || c == 0x11A3A || (c >= 0x11A84 && c <= 0x11A89) || c == 0x11D46 || c == 0x11F02;
}

// The character that starts at `at`, and the one that ends there, with the
// place where the latter starts.
char32_t at_place(QStringView text, std::size_t at)
{
    const QChar c = text[qsizetype(at)];
    if (c.isHighSurrogate() && at + 1 < std::size_t(text.size()) && text[qsizetype(at + 1)].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[qsizetype(at + 1)]);
    return c.unicode();
}

char32_t before_place(QStringView text, std::size_t at, std::size_t& start)
{
    start = at - 1;
    const QChar c = text[qsizetype(start)];
    if (c.isLowSurrogate() && start > 0 && text[qsizetype(start - 1)].isHighSurrogate()) {
        --start;
        return QChar::surrogateToUcs4(text[qsizetype(start)], c);
    }
    return c.unicode();
}

bool splits_pair(QStringView text, std::size_t at)
{
    return at > 0 && at < std::size_t(text.size()) && text[qsizetype(at)].isLowSurrogate()
        && text[qsizetype(at - 1)].isHighSurrogate();
}

} // namespace

bool line_pieces::starts_cluster(QStringView text, std::size_t at, std::size_t floor)
{
    const auto size = std::size_t(text.size());
    if (at == 0 || at >= size)
        return at <= size;
    if (at <= floor)
        return at == floor;
    if (splits_pair(text, at))
        return false;
    const char32_t next = at_place(text, at);
    std::size_t start = 0;
    const char32_t previous = before_place(text, at, start);
    if ((previous == u'\r' && next == u'\n') || extends(next) || prepends(previous) || joins_syllable(previous, next))
        return false;
    if (is_mark(previous)) {
        // A virama among the marks before joins the letter after to the one
        // before them (Indic conjuncts).
        std::size_t read = 0;
        for (char32_t c = previous;; c = before_place(text, start, start)) {
            if (!is_mark(c))
                return true;
            if (QChar::combiningClass(c) == 9 || ++read > marks_read || start <= floor)
                return false;
        }
    }
    if (is_regional_indicator(previous) && is_regional_indicator(next)) {
        // Flags are pairs counted from the start of their run: one starts
        // here after an even count, when the run's start is within reach.
        std::size_t count = 1;
        while (start > floor) {
            std::size_t before = 0;
            if (!is_regional_indicator(before_place(text, start, before)))
                return count % 2 == 0;
            start = before;
            // Unknown so far back: a run of thousands of flags.
            if (++count > 2 * piece_units)
                return false;
        }
        return count % 2 == 0;
    }
    return true;
}

std::size_t line_pieces::cluster_start_before(QStringView text, std::size_t column, std::size_t floor,
                                              std::size_t reach)
{
    const std::size_t last = std::max(floor, column > reach ? column - reach : 0);
    for (std::size_t at = column; at > last; --at) {
        if (starts_cluster(text, at, floor))
            return at;
    }
    return none;
}

std::size_t line_pieces::next_piece(QStringView text, std::size_t from)
{
    const auto size = std::size_t(text.size());
    if (size - std::min(size, from) <= piece_units)
        return size;
    const std::size_t end = from + piece_units;
    // After a space, where the rows of words break.
    for (std::size_t at = end; at > from + 1 && at + space_reach > end; --at) {
        const QChar c = text[qsizetype(at - 1)];
        if ((c == u' ' || c == u'\t') && starts_cluster(text, at, from))
            return at;
    }
    for (std::size_t at = end; at > from + 1 && at + cluster_reach > end; --at) {
        if (starts_cluster(text, at, from))
            return at;
    }
    // One cluster all the way (a letter under thousands of marks).
    return splits_pair(text, end) ? end - 1 : end;
}

std::size_t line_pieces::piece_start(QStringView text, std::size_t column, std::size_t from)
{
    for (;;) {
        const std::size_t next = next_piece(text, from);
        if (next > column || next >= std::size_t(text.size()))
            return from;
        from = next;
    }
}

std::vector<std::size_t> line_pieces::starts_after_first(QStringView text)
{
    std::vector<std::size_t> starts;
    const auto size = std::size_t(text.size());
    for (std::size_t at = next_piece(text, 0); at < size; at = next_piece(text, at))
        starts.push_back(at);
    return starts;
}

} // namespace quobit::ui
