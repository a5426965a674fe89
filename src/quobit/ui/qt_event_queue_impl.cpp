#include "quobit/ui/qt_event_queue_impl.h"

#include "quobit/ui/callback_event.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quobit::ui {

class qt_event_queue_impl::receiver : public QObject {
public:
    bool event(QEvent* event) override { return callback_event::dispatch(event) || QObject::event(event); }
};

namespace {

// One worker: work runs, and its completions arrive, in the order in which it
// was posted (files opened one after the other load in that order), and two
// large files never hold their load buffers at the same time.
constexpr int worker_count = 1;

} // namespace

qt_event_queue_impl::qt_event_queue_impl()
    : receiver_(std::make_unique<receiver>()), workers_(std::make_unique<QThreadPool>())
{
    workers_->setMaxThreadCount(worker_count);
}

qt_event_queue_impl::~qt_event_queue_impl()
{
    workers_->clear();
    workers_->waitForDone();
}

void qt_event_queue_impl::post(const std::function<void()>& action)
{
    callback_event::post(*receiver_, action);
}

void qt_event_queue_impl::post_delayed(int milliseconds, const std::function<void()>& action)
{
    // The timer type follows the toolkit's default for the interval (precise
    // below two seconds, coarse above). The toolkit never fires a timer with a
    // negative interval, so such a delay counts as none.
    QTimer::singleShot(std::chrono::milliseconds(std::max(milliseconds, 0)), receiver_.get(), action);
}

void qt_event_queue_impl::run_in_background(const std::function<void()>& work, const std::function<void()>& done)
{
    receiver* target = receiver_.get();
    workers_->start([work, done, target] {
        try {
            work();
        } catch (...) {
            // Nothing may leave a worker thread; the work reports its own
            // failures through what `done` reads.
        }
        callback_event::post(*target, done);
    });
}

} // namespace quobit::ui
