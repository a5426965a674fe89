#pragma once

#include "quobit/async/event_queue_impl.h"

#include <memory>

namespace quobit::ui {

// Event queue back-end over the Qt event loop: actions travel as callback events,
// delayed actions in single-shot timers. Both are bound to a receiver object that
// this implementation owns, so nothing it posted runs after it is destroyed.
class qt_event_queue_impl : public async::event_queue_impl {
public:
    qt_event_queue_impl();
    ~qt_event_queue_impl() override;

    void post(const std::function<void()>& action) override;
    void post_delayed(int milliseconds, const std::function<void()>& action) override;

private:
    class receiver;
    std::unique_ptr<receiver> receiver_;
};

} // namespace quobit::ui
