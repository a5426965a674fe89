#pragma once

#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "support/drain_events.h"
#include "support/wait_until.h"

#include <chrono>

namespace support {

// Runs the event loop until no work runs on a worker and every completion
// that such work posted has been delivered, along with whatever those start in
// turn (the next stage of a save, say). Reading, decoding, writing and the
// look-ups of saves run on workers, so a check of their outcome, or of the
// absence of one, comes after this. Work that a test holds at a gate of its
// own never ends: `held` tells how many such workers to leave running. False
// if the rest has not ended within `timeout`, which only bounds a broken test.
[[nodiscard]] inline bool wait_for_background_work(int held = 0,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const auto idle = [held] { return quobit::ui::qt_event_queue_impl::running_background_work() <= held; };
    return wait_until([&idle] { return idle() && drain_events() && idle(); }, timeout);
}

} // namespace support
