#pragma once

#include "quobit/ai/abstract_tool.h"
#include "quobit/ai/tools/name_string.h"
#include "quobit/ai/tools/read_arguments.h"
#include "quobit/ai/tools/tool_def.h"
#include "quobit/async/event_queue.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>

namespace quobit::ai::tools {

// The common part of every typed tool: the event queue on which outputs are
// delivered, the callable and the tool's own copy of its definition.
template <name_string Name, class Derived, class Fn, class... Params>
class tool_base : public abstract_tool {
public:
    using def_type = tool_def<Name, Params...>;

    tool_base(async::event_queue& queue, Fn fn, const def_type& def) : queue_(&queue), fn_(std::move(fn)), def_(def) {}

    const abstract_tool_def* def() const override { return &def_; }
    std::wstring name() const override { return Name.wide(); }

    handle_type execute(const nlohmann::ordered_json& arguments, const completion_type& completion) override
    {
        if constexpr (sizeof...(Params) == 0) {
            // A tool without parameters accepts any arguments.
            return derived().call(std::tuple<>(), completion, std::index_sequence<>());
        } else {
            if (!arguments.is_object())
                return post_output(completion, L"expected JSON object for parameters");
            auto values = read_arguments(arguments, def_.parameters());
            if (!values.value)
                return post_output(completion, std::move(values.failure));
            return derived().call(std::move(*values.value), completion, std::index_sequence_for<Params...>());
        }
    }

protected:
    // Delivers `output` as the tool's value on a later turn of the event loop.
    // The output is held once, behind a pointer, so that copies of the posted
    // action do not copy it, and is moved into the result.
    handle_type post_output(const completion_type& completion, std::wstring output)
    {
        auto held = std::make_shared<std::wstring>(std::move(output));
        return queue_->post_action([completion, held] {
            completion(async::async_result<std::wstring>{std::wstring(), std::move(*held)});
        });
    }

    Fn& callable() { return fn_; }

private:
    Derived& derived() { return static_cast<Derived&>(*this); }

    async::event_queue* queue_;
    Fn fn_;
    def_type def_;
};

} // namespace quobit::ai::tools
