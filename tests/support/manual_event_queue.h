#pragma once

#include "quobit/async/event_queue.h"
#include "support/manual_event_queue_impl.h"

#include <memory>

namespace support {

// An event queue over a manual_event_queue_impl, for tests:
//
//     manual_event_queue q;
//     auto handle = q.post_action([&] { ... });
//     q.impl().run_pending();              // runs it now
//     q.post_action_delayed(10000ms, ...);
//     q.impl().advance(10000ms);           // runs it at the fake 10000 ms
//
// Pass it wherever an `event_queue&` is wanted. Like its base it is not
// polymorphic: never delete it through an `event_queue*`.
class manual_event_queue : public quobit::async::event_queue {
public:
    manual_event_queue() : manual_event_queue(new manual_event_queue_impl) {}

    manual_event_queue_impl& impl() noexcept { return *impl_; }

private:
    explicit manual_event_queue(manual_event_queue_impl* impl)
        : event_queue(std::unique_ptr<quobit::async::event_queue_impl>(impl)), impl_(impl)
    {}

    manual_event_queue_impl* impl_; // owned by the base
};

} // namespace support
