#pragma once

// The lines of a text as a document layout reads them to place the lines
// that the widget's document does not hold: a text view shows a window of a
// model's lines (see `line_window_layout`), and the lines outside it are
// known by the model alone.

#include <QString>
#include <QStringView>

#include <cstddef>

namespace tmvc::qt::native {

class line_source {
public:
    virtual ~line_source() = default;

    virtual std::size_t line_count() const = 0;
    // The length of line `index` < `line_count()` in code units, read
    // without its text.
    virtual std::size_t line_length(std::size_t index) const = 0;
    // The text of line `index` < `line_count()`, one QChar per code unit as
    // the widget would show it: a view of the line itself where it is held
    // as UTF-16, else of `scratch`, which it is copied into. Valid until the
    // text or `scratch` changes.
    virtual QStringView line_text(std::size_t index, QString& scratch) const = 0;
};

} // namespace tmvc::qt::native
