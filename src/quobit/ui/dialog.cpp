/*
 * Stands in front of a dialog implementation that the theme makes: calls go down to it through
 * live_impl(), and its signals come back up as on_accept(), on_apply(), on_reject() and
 * finished(). The constructor makes the implementation and wires the signals. Once the window is
 * gone, the forwarded calls do nothing and widget() gives null.
 */
#include "quobit/ui/dialog.h"

#include "quobit/ui/dialog_impl.h"
#include "quobit/ui/ui_theme.h"

#include <QCoreApplication>
#include <QTimer>

namespace quobit::ui {

dialog::dialog(buttons buttons, QWidget* parent, bool framed) : framed_(framed)
{
    // A value outside 0 to `cancel`, which a cast from an integer can give, becomes `cancel`.
    if (static_cast<int>(buttons) > static_cast<int>(buttons::cancel) || static_cast<int>(buttons) < 0)
        buttons = buttons::cancel;
    impl_ = ui_theme::instance().create_dialog(0, buttons, parent, framed).release();
    window_ = impl_->widget();
    // on_accept() can refuse here by returning false; accept() called directly does not ask it.
    impl_->accept_requested.connect([this] {
        if (on_accept())
            accept();
    });
    impl_->accepted.connect([this] { finished(1); });
    // on_reject() has returned by the time finished(0) is raised.
    impl_->rejected.connect([this] {
        on_reject();
        finished(0);
    });
    impl_->apply_requested.connect([this] { on_apply(); });
}

dialog::~dialog()
{
    // The window may have gone with its Qt parent; then nothing is left to free.
    if (window_)
        delete impl_;
}

dialog_impl* dialog::live_impl() const
{
    return window_ ? impl_ : nullptr;
}

QWidget* dialog::widget() const
{
    return window_.data();
}

void dialog::set_title(const QString& title)
{
    if (auto* impl = live_impl())
        impl->set_title(title);
}

void dialog::show()
{
    if (auto* impl = live_impl())
        impl->show();
}

void dialog::set_content(QWidget* content)
{
    if (auto* impl = live_impl())
        impl->set_content(content);
}

void dialog::accept()
{
    if (auto* impl = live_impl())
        impl->accept();
}

void dialog::reject()
{
    if (auto* impl = live_impl())
        impl->reject();
}

void dialog::set_enabled(bool enabled)
{
    if (auto* impl = live_impl())
        impl->set_enabled(enabled);
}

void dialog::set_apply_enabled(bool enabled)
{
    if (auto* impl = live_impl())
        impl->set_apply_enabled(enabled);
}

void dialog::set_closable(bool closable)
{
    if (auto* impl = live_impl())
        impl->set_closable(closable);
}

void dialog::set_escape_rejects(bool rejects)
{
    if (auto* impl = live_impl())
        impl->set_escape_rejects(rejects);
}

void dialog::set_center_buttons(bool center)
{
    if (auto* impl = live_impl())
        impl->set_center_buttons(center);
}

// Leaves the deletion to the event loop instead of doing it within the call, so that a handler of
// the dialog's own signals can ask for it. The object must come from `new`, and nothing else may
// delete it before the timer fires.
void dialog::delete_later()
{
    // Bound to the application object: a deletion still queued when it goes
    // is dropped with it, never run under a later one.
    QTimer::singleShot(0, QCoreApplication::instance(), [this] { delete this; });
}

bool dialog::on_accept()
{
    return true;
}

void dialog::on_apply() {}

void dialog::on_reject() {}

} // namespace quobit::ui
