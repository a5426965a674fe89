#pragma once

#include <QTextOption>

namespace tmvc::qt::native {

// Whether two text options hold the same values, field by field: Qt 6.4's QTextOption has no operator==.
inline bool same_text_option(const QTextOption& a, const QTextOption& b)
{
    return a.wrapMode() == b.wrapMode() && a.alignment() == b.alignment() && a.flags() == b.flags()
        && a.tabStopDistance() == b.tabStopDistance() && a.tabs() == b.tabs() && a.textDirection() == b.textDirection()
        && a.useDesignMetrics() == b.useDesignMetrics();
}

} // namespace tmvc::qt::native
