#pragma once

#include <boost/signals2/signal.hpp>

#include <QPointer>
#include <QWidget>

class QString;

namespace quobit::ui {

class dialog_impl;

// A dialog: a plain object that owns a modal toolkit window made by the theme,
// reacts to OK, Cancel and Apply through its virtual hooks and reports the
// outcome through `finished`. Nothing waits for a dialog: its owner connects to
// `finished`, shows it and carries on.
//
// The owner destroys the dialog, usually inside its `finished` handler: the
// window reports its outcome as the last thing it does on closing, and the
// dialog touches nothing of itself after emitting. The window may also be
// deleted by its Qt parent first (the main window going away at sign-out with
// a dialog open): the dialog then finds its window gone, its operations do
// nothing and its destructor frees nothing twice.
class dialog {
public:
    enum class buttons : int { none = 0, ok = 1, ok_cancel = 2, ok_cancel_apply = 3, cancel = 4 };

    // Builds the hidden window; a `buttons` value above 4 counts as `cancel`.
    dialog(buttons buttons, QWidget* parent, bool framed);
    virtual ~dialog();

    dialog(const dialog&) = delete;
    dialog& operator=(const dialog&) = delete;

    // 1 when the window was accepted, 0 when it was rejected.
    boost::signals2::signal<void(int)> finished;

    // The top-level window, the parent for message boxes and child dialogs;
    // null once the window's Qt parent has deleted it.
    QWidget* widget() const;
    void set_title(const QString& title);
    void show();
    void set_content(QWidget* content);
    void accept();
    void reject();
    void set_enabled(bool enabled);
    void set_apply_enabled(bool enabled);
    void set_closable(bool closable);
    // Whether Escape rejects the window, as it does unless told otherwise.
    void set_escape_rejects(bool rejects);
    void set_center_buttons(bool center);

    // Destroys the dialog on a later turn of the event loop; until then it stays
    // alive and visible. The caller must not destroy it itself afterwards.
    void delete_later();

protected:
    // OK was requested; true lets the window accept.
    virtual bool on_accept();
    virtual void on_apply();
    // The window was rejected; runs just before `finished(0)`.
    virtual void on_reject();

    bool is_framed() const noexcept { return framed_; }

private:
    dialog_impl* live_impl() const;

    dialog_impl* impl_;
    // Tells whether `impl_` still exists: the implementation is this widget.
    QPointer<QWidget> window_;
    bool framed_;
};

} // namespace quobit::ui
