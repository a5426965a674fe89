#pragma once

namespace quobit::acc {

// The signing-out progress window, shown while the service ends the session.
class logout_dialog {
public:
    logout_dialog() = default;
    virtual ~logout_dialog() = default;

    logout_dialog(const logout_dialog&) = delete;
    logout_dialog& operator=(const logout_dialog&) = delete;

    // The one call the flow makes, once: the window destroys itself on a later
    // turn of the event loop.
    virtual void close() = 0;
};

} // namespace quobit::acc
