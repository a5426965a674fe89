#pragma once

// Places in a block's layout and in the block's text. QTextEdit shows an
// input method's pre-edit text inside the layout of the block where it is
// composed, among the block's own characters: the layout's places (a row's
// start and length, the place a point hits) count the pre-edit's units,
// the block's and the document's do not. Nothing else is in a layout that
// is not in its block.

#include <QString>
#include <QTextLayout>

#include <algorithm>

namespace tmvc::qt::native {

struct preedit_places {
    // The place in the block's text of the place `at` of `layout`: a place
    // inside the pre-edit, or at its end, is where the pre-edit stands.
    static int in_text(const QTextLayout& layout, int at)
    {
        const int start = layout.preeditAreaPosition();
        const auto length = int(layout.preeditAreaText().size());
        if (length == 0 || start < 0 || at <= start)
            return at;
        return std::max(start, at - length);
    }

    // The place in `layout` of the place `at` of the block's text: the
    // character at the pre-edit's place is drawn after it.
    static int in_layout(const QTextLayout& layout, int at)
    {
        const int start = layout.preeditAreaPosition();
        const auto length = int(layout.preeditAreaText().size());
        if (length == 0 || start < 0 || at < start)
            return at;
        return at + length;
    }
};

} // namespace tmvc::qt::native
