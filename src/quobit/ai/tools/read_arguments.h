#pragma once

// Reading a tool's JSON arguments into typed values, guided by its definition.
// Reading stops at the first problem with a short message for the model.

#include "quobit/ai/tools/integer.h"
#include "quobit/ai/tools/object.h"
#include "quobit/ai/tools/object_value.h"
#include "quobit/ai/tools/string.h"
#include "quobit/ai/tools/value_of.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace quobit::ai::tools {

// A value read, or the message of the first failure.
template <class T>
struct read_result {
    std::optional<T> value;
    std::wstring failure;
};

// The message alone for an empty path, else "invalid type of field <path>: <message>".
std::wstring field_error(const std::wstring& path, const std::wstring& message);

// "<path>.<name>", or the name alone under an empty path.
std::wstring member_path(const std::wstring& path, const std::wstring& name);

read_result<std::wstring> read_value(const string& type, const nlohmann::ordered_json& value, const std::wstring& path);

read_result<std::int64_t> read_value(const integer& type, const nlohmann::ordered_json& value,
                                     const std::wstring& path);

template <class... Members>
read_result<object_value<Members...>> read_value(const object<Members...>& type, const nlohmann::ordered_json& value,
                                                 const std::wstring& path);

namespace detail {

// The UTF-8 key of a parameter name; false when the name cannot be converted.
bool parameter_key(const std::wstring& name, std::string& key);

// Reads one slot; false (and `failure` set) on a failure.
template <class Slot, class Type>
bool read_into(Slot& slot, std::wstring& failure, const Type& type, const nlohmann::ordered_json& value,
               const std::wstring& path)
{
    auto result = read_value(type, value, path);
    if (!result.value) {
        failure = std::move(result.failure);
        return false;
    }
    slot = std::move(*result.value);
    return true;
}

template <class Member, class Slot>
bool read_member(Slot& slot, std::wstring& failure, const Member& member, const nlohmann::ordered_json& object,
                 const std::wstring& path)
{
    const std::wstring member_field = member_path(path, Member::wide_name());
    const auto it = object.find(std::string(Member::name_view()));
    if (it == object.end()) {
        failure = L"missing field '" + member_field + L"'";
        return false;
    }
    return read_into(slot, failure, member.concrete_type(), *it, member_field);
}

template <class Members, class Values, std::size_t... I>
bool read_members(Values& values, std::wstring& failure, const Members& members, const nlohmann::ordered_json& object,
                  const std::wstring& path, std::index_sequence<I...>)
{
    // && stops at the first failure, members in declaration order.
    return (read_member(std::get<I>(values), failure, std::get<I>(members), object, path) && ...);
}

template <class Parameter, class Slot>
bool read_parameter(Slot& slot, std::wstring& failure, const Parameter& parameter,
                    const nlohmann::ordered_json& arguments)
{
    std::string key;
    if (!parameter_key(parameter.name(), key)) {
        failure = L"invalid parameter name";
        return false;
    }
    const auto it = arguments.find(key);
    if (it == arguments.end()) {
        failure = L"missing parameter '" + parameter.name() + L"'";
        return false;
    }
    return read_into(slot, failure, parameter.concrete_type(), *it, std::wstring());
}

template <class... Params, class Values, std::size_t... I>
bool read_parameters(Values& values, std::wstring& failure, const std::tuple<Params...>& parameters,
                     const nlohmann::ordered_json& arguments, std::index_sequence<I...>)
{
    return (read_parameter(std::get<I>(values), failure, std::get<I>(parameters), arguments) && ...);
}

template <class Tuple, std::size_t... I>
auto unwrap(Tuple&& values, std::index_sequence<I...>)
{
    return std::make_tuple(std::move(*std::get<I>(values))...);
}

} // namespace detail

template <class... Members>
read_result<object_value<Members...>> read_value(const object<Members...>& type, const nlohmann::ordered_json& value,
                                                 const std::wstring& path)
{
    if (!value.is_object())
        return {std::nullopt, field_error(path, L"expected object")};
    std::tuple<std::optional<value_of_t<typename Members::type_type>>...> values;
    std::wstring failure;
    if (!detail::read_members(values, failure, type.members(), value, path, std::index_sequence_for<Members...>()))
        return {std::nullopt, std::move(failure)};
    return {object_value<Members...>{detail::unwrap(std::move(values), std::index_sequence_for<Members...>())}, {}};
}

// Reads every parameter, in declaration order, from the arguments object.
// Members that no parameter names are ignored.
template <class... Params>
read_result<std::tuple<value_of_t<typename Params::type_type>...>> read_arguments(
    const nlohmann::ordered_json& arguments, const std::tuple<Params...>& parameters)
{
    std::tuple<std::optional<value_of_t<typename Params::type_type>>...> values;
    std::wstring failure;
    if (!detail::read_parameters(values, failure, parameters, arguments, std::index_sequence_for<Params...>()))
        return {std::nullopt, std::move(failure)};
    return {detail::unwrap(std::move(values), std::index_sequence_for<Params...>()), {}};
}

} // namespace quobit::ai::tools
