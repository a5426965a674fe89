#pragma once

#include "quobit/ai/tools/abstract_parameter.h"

#include <string>
#include <utility>

namespace quobit::ai::tools {

// A tool parameter: its stored wide name, its description and its type by value.
template <class T>
class parameter : public abstract_parameter {
public:
    using type_type = T;

    parameter(std::wstring name, std::wstring description, T type = T())
        : name_(std::move(name)), description_(std::move(description)), type_(std::move(type))
    {}

    const std::wstring& name() const override { return name_; }
    const std::wstring& description() const override { return description_; }
    const abstract_type* type() const override { return &type_; }
    const T& concrete_type() const { return type_; }

private:
    std::wstring name_;
    std::wstring description_;
    T type_;
};

} // namespace quobit::ai::tools
