#pragma once

#include "quobit/ai/tools/abstract_object.h"
#include "quobit/ai/tools/element_at.h"
#include "quobit/ai/tools/object_value.h"
#include "quobit/ai/tools/value_of.h"

#include <cstddef>
#include <tuple>
#include <utility>

namespace quobit::ai::tools {

// An object type over the member classes, in declaration order. Members are held
// by value; pointers to them are taken on demand, so copies stand alone.
template <class... Members>
class object : public abstract_object {
public:
    object() = default;
    explicit object(Members... members) requires(sizeof...(Members) > 0) : members_(std::move(members)...) {}

    std::size_t member_count() const override { return sizeof...(Members); }

    const abstract_member* member(std::size_t index) const override
    {
        return element_at<abstract_member>(members_, index);
    }

    const std::tuple<Members...>& members() const { return members_; }

private:
    std::tuple<Members...> members_;
};

template <class... Members>
struct value_of<object<Members...>> {
    using type = object_value<Members...>;
};

} // namespace quobit::ai::tools
