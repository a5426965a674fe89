/*
 * Reads the plain string and integer values, and builds the paths and messages that the object and
 * parameter templates use. A failure comes back as an empty value with a message, so bad text does
 * not throw past these functions.
 */
#include "quobit/ai/tools/read_arguments.h"

#include "quobit/ai/utf8_conversion.h"

#include <stdexcept>

namespace quobit::ai::tools {

std::wstring field_error(const std::wstring& path, const std::wstring& message)
{
    if (path.empty())
        return message;
    return L"invalid type of field " + path + L": " + message;
}

// Nested objects extend the path step by step: "a" and then "b" give "a.b".
std::wstring member_path(const std::wstring& path, const std::wstring& name)
{
    if (path.empty())
        return name;
    return path + L"." + name;
}

read_result<std::wstring> read_value(const string&, const nlohmann::ordered_json& value, const std::wstring& path)
{
    if (!value.is_string())
        return {std::nullopt, field_error(path, L"expected string")};
    try {
        return {from_utf8(value.get_ref<const std::string&>()), {}};
    } catch (const std::range_error&) {
        // Parsed JSON is valid UTF-8 already; a value built in code may not be.
        const std::wstring message = L"string is not valid UTF-8";
        // The type is right here, so the wording differs from field_error.
        return {std::nullopt, path.empty() ? message : L"invalid text of field " + path + L": " + message};
    }
}

read_result<std::int64_t> read_value(const integer&, const nlohmann::ordered_json& value, const std::wstring& path)
{
    // Tested first because is_number_integer also accepts unsigned values; 18446744073709551615
    // reads as -1.
    if (value.is_number_unsigned()) // keeps its 64 bits: above the signed range it reads as negative
        return {static_cast<std::int64_t>(value.get<std::uint64_t>()), {}};
    if (value.is_number_integer())
        return {value.get<std::int64_t>(), {}};
    // A number written as 3.0 is parsed as floating point and ends here.
    return {std::nullopt, field_error(path, L"expected integer")};
}

namespace detail {

bool parameter_key(const std::wstring& name, std::string& key)
{
    try {
        key = to_utf8(name);
        return true;
    } catch (const std::range_error&) {
        // The key is left as it was, since the conversion throws before the assignment.
        return false;
    }
}

} // namespace detail

} // namespace quobit::ai::tools
