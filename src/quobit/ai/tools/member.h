/*
 * Ties a name fixed in the template argument to a description and a type stored in the object. The
 * name is readable without an instance, which lets object values look members up at compile time.
 */
#pragma once

#include "quobit/ai/tools/abstract_member.h"
#include "quobit/ai/tools/name_string.h"

#include <string>
#include <string_view>
#include <utility>

namespace quobit::ai::tools {

// A named member of an object type, holding its type by value.
template <name_string Name, class T>
class member : public abstract_member {
public:
    using type_type = T;

    explicit member(std::wstring description = {}, T type = T())
        : description_(std::move(description)), type_(std::move(type))
    {}

    static constexpr std::string_view name_view() { return Name.view(); }
    static std::wstring wide_name() { return Name.wide(); }

    std::string name() const override { return Name.narrow(); }
    const std::wstring& description() const override { return description_; }
    // Points into this member, so it must not outlive it.
    const abstract_type* type() const override { return &type_; }
    // Keeps the static type, which selects the matching reader overload.
    const T& concrete_type() const { return type_; }

private:
    std::wstring description_;
    T type_;
};

} // namespace quobit::ai::tools
