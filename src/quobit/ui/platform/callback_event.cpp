/*
 * Carries a function through Qt's event queue: post wraps it in an event, and dispatch, called by
 * the receiver, runs it.
 */
#include "quobit/ui/platform/callback_event.h"

#include <QCoreApplication>

namespace quobit::ui {

callback_event::callback_event(const std::function<void()>& action) : QEvent(event_type), action_(action) {}

void callback_event::post(QObject& receiver, const std::function<void()>& action)
{
    // postEvent takes ownership of the event, which must therefore be on the heap.
    QCoreApplication::postEvent(&receiver, new callback_event(action), Qt::NormalEventPriority);
}

bool callback_event::dispatch(QEvent* event)
{
    auto* callback = dynamic_cast<callback_event*>(event);
    if (!callback)
        return false;
    // An empty action still counts as handled.
    if (callback->action_)
        callback->action_();
    return true;
}

} // namespace quobit::ui
