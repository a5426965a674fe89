#include "quobit/text/text_document.h"

#include "tmvc/basic_line_splitter.h"
#include "tmvc/text_edit.h"
#include "utf/utf16.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quobit::text {

text_document::text_document()
    : selection(model), controller(model, selection, history),
      inserted_connection_(model.inserted.connect([this](const tmvc::range& r) { popups_after_insert(r); })),
      erased_connection_(model.erased.connect([this](const tmvc::range& r) { popups_after_erase(r); })),
      replaced_connection_(model.replaced.connect([this](const tmvc::range& r) { popups_after_replace(r); })),
      saved_state_connection_(history.saved_state_changed.connect([this] { modified_changed(is_modified()); }))
{}

text_document::~text_document()
{
    inserted_connection_.disconnect();
    erased_connection_.disconnect();
    replaced_connection_.disconnect();
    saved_state_connection_.disconnect();
    popups_.clear();
}

std::wstring text_document::get_text() const
{
    return get_text({{0, 0}, model.end_position()});
}

std::wstring text_document::get_text(const tmvc::range& range) const
{
    return model.text_of_range_as<std::wstring>(range);
}

void text_document::set_text(const std::wstring& text)
{
    const std::u16string units = utf::to_utf16(text);
    set_text(tmvc::split_lines(units.data(), units.data() + units.size()));
}

void text_document::set_text(model_type::line_storage&& lines)
{
    while (!popups_.empty())
        remove_and_destroy(popups_.front().get());
    {
        // The new text is the document's content, not an edit: the history is
        // reset below instead of being invalidated by the change.
        history_type::tracked_edit tracked(history);
        model.clear();
        model.insert_lines({0, 0}, std::move(lines));
    }
    history.discard_steps();
    selection.set_selection({0, 0}, {0, 0});
}

bool text_document::is_modified() const
{
    return history.level() != 0;
}

void text_document::set_modified(bool modified)
{
    if (modified || history.level() == 0)
        return;
    history.mark_saved();
    modified_changed(false);
}

void text_document::set_takes_input(bool takes)
{
    if (takes_input_ == takes)
        return;
    takes_input_ = takes;
    takes_input_changed(takes);
}

bool text_document::has_selection() const
{
    return !selection.ranges().empty() && !selection.ranges().front().empty();
}

tmvc::range text_document::get_selection() const
{
    if (selection.ranges().empty())
        return {selection.caret(), selection.caret()};
    return selection.ranges().front();
}

void text_document::add_popup(std::unique_ptr<text_popup> popup)
{
    if (!popup)
        return;
    popup->range = model.clamp(popup->range.normalised());
    text_popup* added = popup.get();
    popups_.push_back(std::move(popup));
    popup_added(added);
}

std::unique_ptr<text_popup> text_document::remove_popup(const text_popup* popup)
{
    const auto it = std::find_if(popups_.begin(), popups_.end(), [popup](const auto& p) { return p.get() == popup; });
    if (it == popups_.end())
        return nullptr;
    std::unique_ptr<text_popup> removed = std::move(*it);
    popups_.erase(it);
    popup_removed(removed.get());
    return removed;
}

void text_document::remove_and_destroy(const text_popup* popup)
{
    remove_popup(popup); // the returned owner destroys it here
}

void text_document::popups_after_insert(const tmvc::range& inserted)
{
    const tmvc::position& i = inserted.start;

    // Listeners of the signals below may add or remove popups, so the work
    // lists are taken first and each popup is checked to be still held.
    std::vector<const text_popup*> doomed;
    for (const auto& p : popups_) {
        if (p->range.start < i && i < p->range.end)
            doomed.push_back(p.get());
    }
    for (const text_popup* p : doomed)
        remove_and_destroy(p);

    std::vector<text_popup*> moved;
    for (const auto& p : popups_) {
        if (p->range.start >= i)
            moved.push_back(p.get());
    }
    for (text_popup* p : moved) {
        if (std::none_of(popups_.begin(), popups_.end(), [p](const auto& held) { return held.get() == p; }))
            continue;
        // A popup that starts at the insertion point covers the text after it
        // and moves past the new text. An empty one marks where a deleted text
        // goes back on Reject: it keeps its place before text typed there
        // later, as it was before that text.
        const tmvc::insert_gravity gravity = p->range.empty() ? tmvc::insert_gravity::stay : tmvc::insert_gravity::move;
        const tmvc::range mapped = tmvc::map_range(p->range, tmvc::text_edit::insertion(inserted), gravity, gravity);
        if (mapped == p->range)
            continue;
        p->range = mapped;
        popup_changed(p);
    }
}

void text_document::popups_after_replace(const tmvc::range& replaced)
{
    // Characters replaced in place are the erase and the insertion they stand
    // for: a popup reaching into them goes (a running text action stops), and
    // the others move as those two edits move them.
    popups_after_erase(replaced);
    popups_after_insert(replaced);
}

void text_document::popups_after_erase(const tmvc::range& erased)
{
    const tmvc::position& b = erased.start;
    const tmvc::position& e = erased.end;

    std::vector<const text_popup*> doomed;
    for (const auto& p : popups_) {
        if (p->range.end > b && p->range.start < e)
            doomed.push_back(p.get());
    }
    for (const text_popup* p : doomed)
        remove_and_destroy(p);

    std::vector<text_popup*> moved;
    for (const auto& p : popups_) {
        if (p->range.start >= b)
            moved.push_back(p.get());
    }
    for (text_popup* p : moved) {
        if (std::none_of(popups_.begin(), popups_.end(), [p](const auto& held) { return held.get() == p; }))
            continue;
        p->range = tmvc::map_range(p->range, tmvc::text_edit::erasure(erased), tmvc::insert_gravity::stay,
                                   tmvc::insert_gravity::stay);
        popup_changed(p);
    }
}

} // namespace quobit::text
