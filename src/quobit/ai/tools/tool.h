#pragma once

#include "quobit/ai/tools/tool_base.h"

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace quobit::ai::tools {

// A typed tool: the callable receives one value per parameter, in declaration
// order, and returns the output text.
template <name_string Name, class Fn, class... Params>
class tool : public tool_base<Name, tool<Name, Fn, Params...>, Fn, Params...> {
    using base = tool_base<Name, tool<Name, Fn, Params...>, Fn, Params...>;

public:
    using base::base;

    // Runs the callable at once; only its output travels through the event queue.
    template <class Tuple, std::size_t... I>
    abstract_tool::handle_type call(Tuple&& values, const abstract_tool::completion_type& completion,
                                    std::integer_sequence<std::size_t, I...>)
    {
        std::wstring output = this->callable()(std::get<I>(std::forward<Tuple>(values))...);
        return this->post_output(completion, std::move(output));
    }
};

// A tool over `def` that runs `fn`, delivering on `queue`.
template <class Fn, name_string Name, class... Params>
std::unique_ptr<tool<Name, Fn, Params...>> make_tool(async::event_queue& queue, Fn fn,
                                                     const tool_def<Name, Params...>& def)
{
    return std::make_unique<tool<Name, Fn, Params...>>(queue, std::move(fn), def);
}

} // namespace quobit::ai::tools
