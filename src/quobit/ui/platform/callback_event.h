#pragma once

#include <QEvent>

#include <functional>

class QObject;

namespace quobit::ui {

// A QEvent (type 1000, QEvent::User) that carries one action to run on the UI
// thread. Destroying an event that was never delivered drops the action unrun.
class callback_event : public QEvent {
public:
    static constexpr QEvent::Type event_type = QEvent::User;

    // Posts `action` to `receiver` at normal priority and returns at once. Events
    // still pending when `receiver` is destroyed are dropped by the toolkit.
    static void post(QObject& receiver, const std::function<void()>& action);

    // Runs the action if `event` is a callback event; returns whether it was one.
    // Receivers call this from their QObject::event override.
    static bool dispatch(QEvent* event);

private:
    explicit callback_event(const std::function<void()>& action);

    std::function<void()> action_;
};

} // namespace quobit::ui
