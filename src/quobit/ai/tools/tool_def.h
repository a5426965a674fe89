#pragma once

#include "quobit/ai/tools/abstract_tool_def.h"
#include "quobit/ai/tools/name_string.h"

#include <array>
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
        if constexpr (sizeof...(Params) == 0) {
            return nullptr;
        } else {
            if (index >= sizeof...(Params))
                return nullptr;
            return std::apply(
                [index](const auto&... p) {
                    const std::array<const abstract_parameter*, sizeof...(Params)> all{&p...};
                    return all[index];
                },
                parameters_);
        }
    }

    const std::tuple<Params...>& parameters() const { return parameters_; }

private:
    std::wstring description_;
    std::tuple<Params...> parameters_;
};

} // namespace quobit::ai::tools
