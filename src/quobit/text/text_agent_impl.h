#pragma once

#include "quobit/ai/agent_impl.h"
#include "quobit/async/async_result.h"
#include "quobit/text/doc_access_mode.h"

#include <functional>
#include <string>

namespace quobit::text {

// An agent back-end that runs text actions on its own service and wants to
// know the document access mode.
class text_agent_impl : public ai::agent_impl {
public:
    // Takes the answer over: it can be as long as the whole text.
    using text_completion = std::function<void(async::async_result<std::wstring>&&)>;

    // Applies `prompt` to `text`, which is taken over (it can be the whole
    // document); the completion receives the resulting text or an error text.
    // Same rules as send_request: returns at once, completes once, later,
    // never inside this call, not at all once the handle is cancelled.
    virtual handle_type text_action(const std::wstring& prompt, std::wstring text,
                                    const text_completion& completion) = 0;

    // The access mode in force for the messages that follow. Ignored by default.
    virtual void set_doc_access_mode(doc_access_mode mode) { static_cast<void>(mode); }
};

} // namespace quobit::text
