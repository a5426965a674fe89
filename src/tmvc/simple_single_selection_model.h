#pragma once

// The one selection of a text: a caret and an anchor, kept valid while the
// text changes under them. It follows the model's late signals only, so every
// other listener of an edit has seen the edit before the caret moves.

#include "tmvc/position.h"
#include "tmvc/range.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <vector>

namespace tmvc {

template <class Model>
class simple_single_selection_model {
public:
    using model_type = Model;

    // Caret or anchor changed.
    boost::signals2::signal<void()> changed;

    explicit simple_single_selection_model(Model& model)
        : model_(model), inserted_connection_(model.inserted_late.connect([this](const range& r) { on_inserted(r); })),
          erased_connection_(model.erased_late.connect([this](const range& r) { on_erased(r); }))
    {}

    simple_single_selection_model(const simple_single_selection_model&) = delete;
    simple_single_selection_model& operator=(const simple_single_selection_model&) = delete;

    Model& model() const { return model_; }
    const position& caret() const { return caret_; }
    const position& anchor() const { return anchor_; }

    // Empty when caret equals anchor, otherwise the one normalised range.
    const std::vector<range>& ranges() const { return ranges_; }

    // Text inserted exactly at the caret moves the caret past it.
    bool caret_follows_insert = true;

    // Stores both ends (clamped to the text) and emits `changed`, unless both
    // are unchanged.
    void set_selection(const position& anchor, const position& caret)
    {
        const position a = model_.clamp(anchor);
        const position c = model_.clamp(caret);
        if (a == anchor_ && c == caret_)
            return;
        anchor_ = a;
        caret_ = c;
        ranges_.clear();
        if (a != c)
            ranges_.push_back(range{a, c}.normalised());
        changed();
    }

private:
    void on_inserted(const range& r)
    {
        const position& i = r.start;
        const position& e = r.end;
        const auto shift = [&](const position& x) {
            return x.line == i.line ? position{e.line, e.column + x.column - i.column}
                                    : position{x.line + e.line - i.line, x.column};
        };
        position caret = caret_;
        position anchor = anchor_;
        if (i < caret_ || (i == caret_ && caret_follows_insert)) {
            caret = shift(caret_);
            anchor = anchor_ >= i ? shift(anchor_) : caret;
        } else if (anchor_ > i) {
            anchor = caret;
        }
        set_selection(anchor, caret);
    }

    void on_erased(const range& r)
    {
        const position& b = r.start;
        const position& e = r.end;
        const auto map = [&](const position& x) {
            if (x <= b)
                return x;
            if (x <= e)
                return b;
            return x.line == e.line ? position{b.line, b.column + x.column - e.column}
                                    : position{x.line - (e.line - b.line), x.column};
        };
        position caret = caret_;
        position anchor = anchor_;
        if (caret_ > e) {
            caret = map(caret_);
            anchor = anchor_ >= e ? map(anchor_) : caret;
        } else if (caret_ > b) {
            caret = anchor = b;
        } else if (anchor_ > b) {
            anchor = caret;
        }
        set_selection(anchor, caret);
    }

    Model& model_;
    position caret_;
    position anchor_;
    std::vector<range> ranges_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
};

} // namespace tmvc
