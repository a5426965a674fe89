#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/text_agent_impl.h"
#include "support/fake_agent_impl.h"

#include <deque>
#include <string>
#include <vector>

namespace support {

// What a fake text back-end saw of one text action.
struct recorded_text_action {
    std::wstring prompt;
    std::wstring text;
};

// The text-action script of a fake text back-end and what it recorded; the
// test owns it, like a fake_agent_script.
class fake_text_action_script {
public:
    // Each text action takes the next reply in order; with nothing left it gets
    // the error "no scripted reply".
    void reply_text(std::wstring text);
    void reply_error(std::wstring error);
    // The text action throws std::runtime_error(what) out of text_action.
    void throw_on_action(std::string what);

    const std::vector<recorded_text_action>& actions() const { return actions_; }
    // Every set_doc_access_mode call, in order.
    const std::vector<quobit::text::doc_access_mode>& modes() const { return modes_; }
    std::size_t remaining_replies() const { return replies_.size(); }

private:
    friend class fake_text_agent_impl;

    struct reply {
        std::wstring error;
        std::wstring text;
        bool has_value = false;
        bool throws = false;
        std::string what;
    };

    std::deque<reply> replies_;
    std::vector<recorded_text_action> actions_;
    std::vector<quobit::text::doc_access_mode> modes_;
};

// A text back-end for tests: requests are answered as fake_agent_impl answers
// them, text actions from a fake_text_action_script; both complete through the
// event queue, never inside the call.
class fake_text_agent_impl : public quobit::text::text_agent_impl {
public:
    fake_text_agent_impl(fake_agent_script& script, fake_text_action_script& actions,
                         quobit::async::event_queue& queue);

    handle_type send_request(std::unique_ptr<quobit::ai::agent_request>&& request,
                             const std::vector<const quobit::ai::tools::abstract_tool_def*>& tools,
                             const std::wstring& instructions, const response_completion& completion) override;

    handle_type text_action(const std::wstring& prompt, std::wstring text, const text_completion& completion) override;

    void set_doc_access_mode(quobit::text::doc_access_mode mode) override;

private:
    fake_agent_impl requests_;
    fake_text_action_script& actions_;
    quobit::async::event_queue& queue_;
};

} // namespace support
