/*
 * Keeps a tool's name in its type and its description and parameters by value, so that copying the
 * definition copies them too. Parameters are reached by run-time index through the abstract base,
 * as the schema writer does, or as the typed tuple, which the tool passes to argument reading.
 */
#pragma once

#include "quobit/ai/tools/abstract_tool_def.h"
#include "quobit/ai/tools/element_at.h"
#include "quobit/ai/tools/name_string.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

namespace quobit::ai::tools {

// The definition of a tool: compile-time name, description and parameters by
// value in declaration order.
template <name_string Name, class... Params>
class tool_def : public abstract_tool_def {
public:
    explicit tool_def(std::wstring description, Params... params)
        : description_(std::move(description)), parameters_(std::move(params)...)
    {}

    std::string name() const override { return Name.narrow(); }
    const std::wstring& description() const override { return description_; }
    std::size_t parameter_count() const override { return sizeof...(Params); }

    const abstract_parameter* parameter(std::size_t index) const override
    {
        return element_at<abstract_parameter>(parameters_, index);
    }

    // The reference is valid only while this definition lives.
    const std::tuple<Params...>& parameters() const { return parameters_; }

private:
    std::wstring description_;
    std::tuple<Params...> parameters_;
};

} // namespace quobit::ai::tools
