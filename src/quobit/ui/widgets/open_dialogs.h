#pragma once

#include <memory>
#include <set>

namespace quobit::ui {

class dialog;

// The dialogs one owner has opened and not yet seen finish. `open` shows a
// dialog and releases it through `dialog::delete_later` once it reports
// `finished`; dialogs still open when this set goes are destroyed with it,
// which cancels whatever they were waiting for.
class open_dialogs {
public:
    open_dialogs() = default;
    ~open_dialogs();

    open_dialogs(const open_dialogs&) = delete;
    open_dialogs& operator=(const open_dialogs&) = delete;

    // Takes `opened` over, shows it and returns it, still owned here.
    dialog& open(std::unique_ptr<dialog> opened);

    // Destroys every dialog still open, without its `finished`.
    void close_all();

    bool empty() const { return dialogs_.empty(); }

private:
    std::set<dialog*> dialogs_;
};

} // namespace quobit::ui
