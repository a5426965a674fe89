#pragma once

#include <boost/signals2/signal.hpp>

class QString;
class QWidget;

namespace quobit::ui {

// The toolkit window behind a dialog, made by the theme. The implementation is
// its own top-level widget (`widget()`), so a Qt parent that deletes the window
// deletes the implementation with it; the dialog that holds it watches the
// widget for that.
class dialog_impl {
public:
    virtual ~dialog_impl() = default;

    // OK of the button box was pressed; the window has not accepted yet.
    boost::signals2::signal<void()> accept_requested;
    // The window was accepted. `accepted` and `rejected` are the last thing the
    // window does on closing: a handler may destroy the implementation.
    boost::signals2::signal<void()> accepted;
    // The window was rejected: Cancel, Escape or a close request.
    boost::signals2::signal<void()> rejected;
    // A button with the apply role was clicked.
    boost::signals2::signal<void()> apply_requested;

    virtual QWidget* widget() = 0;
    virtual void set_title(const QString& title) = 0;
    virtual void show() = 0;
    virtual void set_content(QWidget* content) = 0;
    virtual void accept() = 0;
    virtual void reject() = 0;
    virtual void set_enabled(bool enabled) = 0;
    virtual void set_apply_enabled(bool enabled) = 0;
    // A window that is not closable ignores Escape and close requests and shows
    // no close button; only code accepts or rejects it.
    virtual void set_closable(bool closable) = 0;
    // A window whose Escape does not reject keeps Escape from closing it; its
    // close button and close requests still reject it.
    virtual void set_escape_rejects(bool rejects) = 0;
    virtual void set_center_buttons(bool center) = 0;
};

} // namespace quobit::ui
