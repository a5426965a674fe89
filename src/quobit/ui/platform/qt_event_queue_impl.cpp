#include "quobit/ui/platform/qt_event_queue_impl.h"

#include "quobit/ui/platform/callback_event.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace quobit::ui {

namespace {

// How long destroying the back-end waits for running work: long enough for
// work told to stop to notice, short enough that quitting never seems to hang
// on work that does not return.
constexpr std::chrono::milliseconds running_work_grace(1000);

// The work running on the workers of every back-end.
std::atomic<int> running_anywhere{0};

} // namespace

class qt_event_queue_impl::receiver : public QObject {
public:
    bool event(QEvent* event) override { return callback_event::dispatch(event) || QObject::event(event); }
};

// What the running workers share with the back-end: where their completions
// go, until the back-end closes it. Every worker holds it, so it lives as long
// as the last of them, whether or not the back-end is still there.
class qt_event_queue_impl::workers {
public:
    explicit workers(receiver& target) : target_(&target) {}

    void started()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
        ++running_anywhere;
    }

    // The work of a worker has returned: its completion goes to the receiver,
    // unless the back-end is gone. The lock keeps the receiver alive while
    // the event is posted.
    void finished(const std::function<void()>* done)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (done && target_)
            callback_event::post(*target_, *done);
        --running_;
        --running_anywhere;
        idle_.notify_all();
    }

    // Waits at most `limit` for the running work, then lets no worker reach
    // the receiver again.
    void close(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait_for(lock, limit, [this] { return running_ == 0; });
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    receiver* target_;
    int running_ = 0;
};

qt_event_queue_impl::qt_event_queue_impl()
    : receiver_(std::make_unique<receiver>()), workers_(std::make_shared<workers>(*receiver_))
{}

qt_event_queue_impl::~qt_event_queue_impl()
{
    workers_->close(running_work_grace);
}

int qt_event_queue_impl::running_background_work()
{
    return running_anywhere.load();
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
    // A thread per piece of work: one that blocks for good (an open call on a
    // share that no longer answers) holds up no other. The thread holds only
    // the work, its completion and the shared state, never this back-end.
    workers_->started();
    try {
        std::thread([shared = workers_, work, done] {
            try {
                work();
            } catch (...) {
                // Nothing may leave a worker thread; the work reports its own
                // failures through what `done` reads.
            }
            shared->finished(&done);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the work runs on the UI thread instead, as
        // without workers.
        workers_->finished(nullptr);
        event_queue_impl::run_in_background(work, done);
    }
}

} // namespace quobit::ui
