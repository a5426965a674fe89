#pragma once

#include <boost/signals2/signal.hpp>

#include <QFont>

namespace quobit::ui {

// The editor font shared by every text view; views read `font()` and follow
// `font_changed`, which fires only when the font really changes.
class font_model {
public:
    explicit font_model(const QFont& font) : font_(font) {}

    boost::signals2::signal<void()> font_changed;

    const QFont& font() const noexcept { return font_; }
    void set_font(const QFont& font);

private:
    QFont font_;
};

} // namespace quobit::ui
