#pragma once

#include "quobit/async/event_queue_impl.h"

#include <memory>

namespace quobit::ui {

// Event queue back-end over the Qt event loop: actions travel as callback events,
// delayed actions in single-shot timers. Both are bound to a receiver object that
// this implementation owns, so nothing it posted runs after it is destroyed.
//
// Background work (reading and decoding a file that is being opened) runs on
// a thread of its own, so that work that never returns (a file on a share
// that no longer answers) holds up no other work; its completion travels to
// the receiver like any posted action. Destroying the back-end waits a short
// while for the work still running and then leaves it behind: such work runs
// on only with what it captured, and its completion is dropped.
class qt_event_queue_impl : public async::event_queue_impl {
public:
    qt_event_queue_impl();
    ~qt_event_queue_impl() override;

    void post(const std::function<void()>& action) override;
    void post_delayed(int milliseconds, const std::function<void()>& action) override;
    void run_in_background(const std::function<void()>& work, const std::function<void()>& done) override;

    // How much work runs on workers in the whole process, of every back-end,
    // left-behind work included; a piece stops counting once its completion
    // has been posted. For tests, which wait for it to come to nothing.
    static int running_background_work();

private:
    class receiver;
    class workers;
    std::unique_ptr<receiver> receiver_;
    // Shared with every running worker, which may outlive this back-end.
    std::shared_ptr<workers> workers_;
};

} // namespace quobit::ui
