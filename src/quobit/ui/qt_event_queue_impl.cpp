#include "quobit/ui/qt_event_queue_impl.h"

#include "quobit/ui/callback_event.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quobit::ui {

class qt_event_queue_impl::receiver : public QObject {
public:
    bool event(QEvent* event) override { return callback_event::dispatch(event) || QObject::event(event); }
};

qt_event_queue_impl::qt_event_queue_impl() : receiver_(std::make_unique<receiver>()) {}

qt_event_queue_impl::~qt_event_queue_impl() = default;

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

} // namespace quobit::ui
