/*
 * Keeps raw pointers to open dialogs; each leaves the set through its finished handler or through
 * close_all.
 */
#include "quobit/ui/widgets/open_dialogs.h"

#include "quobit/ui/widgets/dialog.h"

#include <utility>

namespace quobit::ui {

open_dialogs::~open_dialogs()
{
    close_all();
}

void open_dialogs::close_all()
{
    // Moved out first, so the loop does not depend on the member.
    const std::set<dialog*> still_open = std::move(dialogs_);
    for (dialog* open_dialog : still_open) {
        // Otherwise the handler could schedule a second deletion.
        open_dialog->finished.disconnect_all_slots();
        delete open_dialog;
    }
}

dialog& open_dialogs::open(std::unique_ptr<dialog> opened)
{
    dialog* raw = opened.release();
    dialogs_.insert(raw);
    // Released on a later turn, after the notification has returned.
    raw->finished.connect([this, raw](int) {
        dialogs_.erase(raw);
        raw->delete_later();
    });
    raw->show();
    return *raw;
}

} // namespace quobit::ui
