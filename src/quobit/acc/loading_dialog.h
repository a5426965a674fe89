#pragma once

namespace quobit::acc {

// The signing-in progress window, shown while the service is asked who the
// user is.
class loading_dialog {
public:
    loading_dialog() = default;
    virtual ~loading_dialog() = default;

    loading_dialog(const loading_dialog&) = delete;
    loading_dialog& operator=(const loading_dialog&) = delete;

    // The one call the flow makes, once: the window destroys itself on a later
    // turn of the event loop.
    virtual void close() = 0;
};

} // namespace quobit::acc
