#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

namespace quobit::ai {

namespace tools {
class abstract_tool_def;
}

// A tool that the model may call.
class abstract_tool {
public:
    // The output is handed over, not copied: it may be the whole document.
    using completion_type = std::function<void(async::async_result<std::wstring>&&)>;
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;

    virtual ~abstract_tool() = default;

    // The definition, owned by the tool.
    virtual const tools::abstract_tool_def* def() const = 0;

    // The name, built afresh.
    virtual std::wstring name() const = 0;

    // Reads the arguments, runs the tool at once and delivers its output text
    // through the completion on a later turn of the event loop, never inside
    // this call. Failures to read the arguments are delivered as output text.
    virtual handle_type execute(const nlohmann::ordered_json& arguments, const completion_type& completion) = 0;
};

} // namespace quobit::ai
