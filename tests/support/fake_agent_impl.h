#pragma once

#include "quobit/ai/agent_impl.h"
#include "quobit/ai/unanswered_call.h"
#include "quobit/async/event_queue.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace support {

// What a fake back-end saw of one request (the request itself lives only for
// the call, so everything is copied).
struct recorded_agent_request {
    bool is_message = false; // a message_request; else a function_call_result_request
    std::wstring message; // of a message_request
    std::vector<quobit::ai::unanswered_call> unanswered_calls; // of a message_request
    std::string call_id; // of a function_call_result_request
    std::wstring output; // of a function_call_result_request
    std::wstring instructions;
    std::vector<std::string> tool_names; // in offering order
};

// The script of a fake agent back-end and what it recorded. The test owns it;
// it outlives the back-ends made from it, so the record can be read after the
// agent that owned a back-end is gone.
class fake_agent_script {
public:
    // Each request takes the next reply in order. A request with nothing left
    // in the script gets the error "no scripted reply".
    void reply_message(std::wstring text);
    void reply_function_call(std::string call_id, std::wstring name, std::wstring arguments);
    void reply_error(std::wstring error);
    // An error with the HTTP status with which the service refused the request.
    void reply_error(std::wstring error, int status);
    // A reply whose value holds no response at all.
    void reply_empty();
    // The request throws std::runtime_error(what) out of send_request.
    void throw_on_request(std::string what);

    const std::vector<recorded_agent_request>& requests() const { return requests_; }
    std::size_t remaining_replies() const { return replies_.size(); }

    // Number of back-ends made from this script that were destroyed.
    int destroyed_impls() const { return destroyed_impls_; }

private:
    friend class fake_agent_impl;

    struct reply {
        std::wstring error;
        int status = 0;
        std::shared_ptr<quobit::ai::agent_response> response; // null with an error or for an empty reply
        bool has_value = false;
        bool throws = false;
        std::string what;
    };

    std::deque<reply> replies_;
    std::vector<recorded_agent_request> requests_;
    int destroyed_impls_ = 0;
};

// An agent back-end that answers from a script. It records each request and
// completes through the event queue, never inside send_request.
class fake_agent_impl : public quobit::ai::agent_impl {
public:
    fake_agent_impl(fake_agent_script& script, quobit::async::event_queue& queue);
    ~fake_agent_impl() override;

    handle_type send_request(std::unique_ptr<quobit::ai::agent_request>&& request,
                             const std::vector<const quobit::ai::tools::abstract_tool_def*>& tools,
                             const std::wstring& instructions, const response_completion& completion) override;

private:
    fake_agent_script& script_;
    quobit::async::event_queue& queue_;
};

} // namespace support
