#include "quobit/ui/editor/line_pieces.h"

#include <QChar>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <algorithm>

namespace quobit::ui {

namespace {

// How far back a piece's end looks for a space, and for a place between
// clusters: clusters of emoji are a dozen units long, of marks a few.
constexpr std::size_t space_reach = 256;
constexpr std::size_t cluster_reach = 1024;
// How far back from a place the text is read for where the toolkit's
// grapheme rules may be read from (`rules_start_at`).
constexpr std::size_t context_reach = 64;

bool is_regional_indicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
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

// Whether `c` surely goes on no cluster begun before it. The grapheme rules
// that look further back than one character follow chains that only such
// characters continue: the marks and joiners after an emoji, the viramas
// and marks between the letters of an Indic conjunct, and runs of regional
// indicators (told apart in `rules_start_at`). Marks, format characters
// (joiners, tags) and modifier letters (the halfwidth voiced sound marks
// among them) may, and so may the skin tones of emoji.
bool continues_nothing(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
        return false;
    default:
        break;
    }
    return !(c >= 0x1F3FB && c <= 0x1F3FF) && !is_regional_indicator(c);
}

// How many regional indicators stand right before `at`, counted no further
// back than `floor`; `none` when there are thousands of them (a run of
// flags so long that how they pair is not known).
std::size_t indicators_before(QStringView text, std::size_t at, std::size_t floor)
{
    std::size_t count = 0;
    while (at > floor) {
        std::size_t before = 0;
        if (!is_regional_indicator(before_place(text, at, before)))
            return count;
        at = before;
        if (++count > 2 * line_pieces::piece_units)
            return line_pieces::none;
    }
    return count;
}

// Whether the grapheme rules read from `at` on find the same cluster starts
// after it as read from the start of the text: at its start, before a
// character that continues no cluster, and before a regional indicator
// that starts a flag (after an even count of them, counted from `floor`).
// Not at `floor` itself unless so: a line of one long cluster is cut inside
// it, where the rules read from the cut would start a cluster after it.
bool rules_start_at(QStringView text, std::size_t at, std::size_t floor)
{
    if (at == 0)
        return true;
    if (at < floor)
        return false;
    if (at >= std::size_t(text.size()) || splits_pair(text, at))
        return false;
    const char32_t c = at_place(text, at);
    if (is_regional_indicator(c)) {
        const std::size_t count = indicators_before(text, at, floor);
        return count != line_pieces::none && count % 2 == 0;
    }
    return continues_nothing(c);
}

// The toolkit's grapheme rules over `text` from `from` up to `to` and the
// character that starts there: places from `from` (excluded) to `to`
// (included) are boundaries where they are in the whole text, when
// `rules_start_at` holds at `from`.
class grapheme_rules {
public:
    grapheme_rules(QStringView text, std::size_t from, std::size_t to)
        : from_(from), to_(to), buffer_(qsizetype(std::min(std::size_t(text.size()), to + 2) - from + 1)),
          finder_(QTextBoundaryFinder::Grapheme, text.mid(qsizetype(from), buffer_.size() - 1),
                  reinterpret_cast<unsigned char*>(buffer_.data()), buffer_.size())
    {}

    // The last boundary at or before `to`, after `from`; `none` when none is.
    std::size_t last() { return before(to_ + 1); }

    // The last boundary before `at`, after `from`.
    std::size_t before(std::size_t at)
    {
        finder_.setPosition(qsizetype(at - from_));
        const qsizetype found = finder_.toPreviousBoundary();
        return found > 0 ? from_ + std::size_t(found) : line_pieces::none;
    }

private:
    std::size_t from_;
    std::size_t to_;
    // The finder's room for what it knows of each place: none is allocated
    // for a window of the usual size.
    QVarLengthArray<unsigned char, 2 * cluster_reach> buffer_;
    QTextBoundaryFinder finder_;
};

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
    // The rules are read from the nearest place before where they may be.
    std::size_t from = at - 1;
    while (!rules_start_at(text, from, floor)) {
        if (at - from >= context_reach || from <= floor)
            return false;
        --from;
    }
    return grapheme_rules(text, from, at).last() == at;
}

std::size_t line_pieces::cluster_start_before(QStringView text, std::size_t column, std::size_t floor,
                                              std::size_t reach)
{
    const auto size = std::size_t(text.size());
    column = std::min(column, size);
    const std::size_t last = std::max(floor, column > reach ? column - reach : 0);
    if (column <= last)
        return none;
    if (column == size)
        return column;
    // The rules are read from the first place in reach where they may be,
    // so that they tell as many places as they can.
    std::size_t from = last;
    while (from < column && !rules_start_at(text, from, floor))
        ++from;
    if (from < column) {
        if (const std::size_t found = grapheme_rules(text, from, column).last(); found != none)
            return found;
    }
    // None after it: the nearest is there, if one starts there.
    return from > last && starts_cluster(text, from, floor) ? from : none;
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
    // Else between clusters, nearest the piece's length: looked for a few
    // units back first, where there mostly is one.
    for (const std::size_t reach : {context_reach, cluster_reach}) {
        if (const std::size_t at = cluster_start_before(text, end, from, reach); at != none)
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
