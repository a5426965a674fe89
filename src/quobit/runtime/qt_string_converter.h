#pragma once

#include "quobit/runtime/string_converter.h"

namespace quobit {

// The string converter over QString's UTF-8 codec. Malformed UTF-8 and unpaired
// surrogates become replacement characters; no conversion fails.
class qt_string_converter : public string_converter {
public:
    std::wstring utf8_to_wide(const std::string& utf8) override;
    std::wstring message_to_wide(const std::string& text) override;
    std::string wide_to_utf8(const std::wstring& text) override;
};

} // namespace quobit
