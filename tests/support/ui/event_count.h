#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace support {

// Counts the events of one type that reach a widget.
class event_count : public QObject {
public:
    event_count(QWidget& widget, QEvent::Type type) : type_(type) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

} // namespace support
