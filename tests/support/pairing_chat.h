#pragma once

#include "support/call_pairing.h"
#include "support/test_http_server.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace support {

// The tools endpoint of one cloud chat ("/api/chat/<id>/message/tools") on a
// test server, applying the pairing rule as the service does: a request that
// breaks it is refused with HTTP 400 and the breach (first_pairing_fault) as
// its "message", and the service takes nothing of it. Every other request is
// taken and answered with the next planned reply; with none planned, with the
// final message "Done.".
class pairing_chat {
public:
    pairing_chat(test_http_server& server, const std::string& chat_id);

    pairing_chat(const pairing_chat&) = delete;
    pairing_chat& operator=(const pairing_chat&) = delete;

    // The next `count` requests taken are answered with calls of get_text,
    // the call ids `prefix` followed by 0, 1, ...
    void plan_tool_calls(const std::string& prefix, int count);
    // The next request taken makes the call `call_id`, but its reply is held
    // until the server stops: the client never hears of the call.
    void plan_lost_reply(const std::string& call_id);
    // The next request taken makes the call `call_id`, but its reply breaks
    // off within the body: the client hears that the request failed, though
    // the service took it.
    void plan_broken_reply(const std::string& call_id);

    // Every request as the service saw it; the refused ones count as failed.
    std::vector<conversation_step> steps() const;
    // The breaches refused so far, in order.
    std::vector<std::string> refusals() const;
    // Requests taken so far.
    std::size_t taken() const;

private:
    struct planned {
        std::string call_id; // empty: the final message
        bool lost = false;
        bool broken = false;
    };

    scripted_response respond(const recorded_request& request);

    mutable std::mutex mutex_;
    std::deque<planned> plan_;
    std::vector<conversation_step> steps_;
    std::vector<std::string> refusals_;
    std::size_t taken_ = 0;
};

} // namespace support
