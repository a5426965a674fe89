#include "quobit/ui/platform/callback_event.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using quobit::ui::callback_event;

namespace {

constexpr auto probe_type = static_cast<QEvent::Type>(QEvent::User + 1);

// Runs callback events and notes every other event it gets, as an application
// object that hosts callback events does.
class receiver : public QObject {
public:
    explicit receiver(std::vector<std::string>& log) : log_(log) {}

    bool event(QEvent* event) override
    {
        if (callback_event::dispatch(event))
            return true;
        if (event->type() == QEvent::User)
            log_.push_back("plain user event");
        else if (event->type() == probe_type)
            log_.push_back(static_cast<probe*>(event)->name);
        return QObject::event(event);
    }

    struct probe : QEvent {
        explicit probe(std::string name) : QEvent(probe_type), name(std::move(name)) {}
        std::string name;
    };

private:
    std::vector<std::string>& log_;
};

TEST(callback_event, is_a_user_event_of_type_1000)
{
    EXPECT_EQ(static_cast<int>(callback_event::event_type), 1000);
    EXPECT_EQ(callback_event::event_type, QEvent::User);
}

TEST(callback_event, runs_its_action_only_when_delivered)
{
    std::vector<std::string> log;
    receiver target(log);
    callback_event::post(target, [&] { log.push_back("action"); });
    EXPECT_TRUE(log.empty()) << "posting never runs the action";

    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(log, std::vector<std::string>{"action"});
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(log.size(), 1u) << "runs once";
}

TEST(callback_event, is_posted_at_normal_priority_behind_earlier_events)
{
    // Qt sorts a new event by priority only into the part of the thread's queue
    // that no delivery has looked at yet, and a delivery to one receiver (as in
    // earlier tests) marks the whole queue looked at. Only a delivery of
    // everything to everyone clears the mark, and only over a queue that is
    // not empty: hence the event of its own.
    QObject settle;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::postEvent(&settle, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents();
    std::vector<std::string> log;
    receiver target(log);
    QCoreApplication::postEvent(&target, new receiver::probe("earlier normal"), Qt::NormalEventPriority);
    callback_event::post(target, [&] { log.push_back("action 1"); });
    callback_event::post(target, [&] { log.push_back("action 2"); });
    QCoreApplication::postEvent(&target, new receiver::probe("later high"), Qt::HighEventPriority);
    QCoreApplication::postEvent(&target, new receiver::probe("later low"), Qt::LowEventPriority);

    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(log, (std::vector<std::string>{"later high", "earlier normal", "action 1", "action 2", "later low"}));
}

TEST(callback_event, dispatch_leaves_other_events_alone)
{
    // Another event with the same type number is not taken for a callback event.
    std::vector<std::string> log;
    receiver target(log);
    QEvent plain(QEvent::User);
    EXPECT_FALSE(callback_event::dispatch(&plain));
    QCoreApplication::sendEvent(&target, &plain);
    EXPECT_EQ(log, std::vector<std::string>{"plain user event"});
}

TEST(callback_event, pending_events_of_a_destroyed_receiver_are_dropped_unrun)
{
    std::vector<std::string> log;
    auto token = std::make_shared<int>(0);
    {
        receiver target(log);
        callback_event::post(target, [&log, token] { log.push_back("action"); });
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1) << "the event and its action are destroyed with the receiver";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(log.empty());
}

} // namespace
