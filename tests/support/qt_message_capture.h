#pragma once

// Collects the messages that Qt writes (warnings of QTextCursor, say) while
// it lives, in place of writing them; the handler before it comes back at
// its end. One at a time.

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <string>
#include <vector>

namespace support {

class qt_message_capture {
public:
    qt_message_capture() : previous_(qInstallMessageHandler(&qt_message_capture::take)) { current() = this; }

    ~qt_message_capture()
    {
        current() = nullptr;
        qInstallMessageHandler(previous_);
    }

    qt_message_capture(const qt_message_capture&) = delete;
    qt_message_capture& operator=(const qt_message_capture&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }

    // The messages that hold `part`.
    std::vector<std::string> holding(const std::string& part) const
    {
        std::vector<std::string> found;
        std::copy_if(messages_.begin(), messages_.end(), std::back_inserter(found),
                     [&](const std::string& message) { return message.find(part) != std::string::npos; });
        return found;
    }

private:
    static qt_message_capture*& current()
    {
        static qt_message_capture* capture = nullptr;
        return capture;
    }

    static void take(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (current())
            current()->messages_.push_back(message.toStdString());
    }

    QtMessageHandler previous_;
    std::vector<std::string> messages_;
};

} // namespace support
