#pragma once

#include <string>

namespace quobit {

// Converts between UTF-8 narrow strings and wide strings of UTF-16 code units.
// The core converts through the one registered instance so that it does not
// depend on the toolkit; the entry point registers the Qt implementation.
class string_converter {
public:
    // Registers this converter, replacing whatever was registered.
    string_converter();
    // Leaves no converter registered.
    virtual ~string_converter();

    string_converter(const string_converter&) = delete;
    string_converter& operator=(const string_converter&) = delete;

    virtual std::wstring utf8_to_wide(const std::string& utf8) = 0;
    // For error texts (what() of an exception, the message of an error code).
    virtual std::wstring message_to_wide(const std::string& text) = 0;
    virtual std::string wide_to_utf8(const std::wstring& text) = 0;

    // The registered converter, or null.
    static string_converter* instance();
};

// These convert through the registered converter; one must be registered.
std::wstring utf8_to_wide(const std::string& utf8);
std::wstring message_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);

} // namespace quobit
