#pragma once

#include <string>
#include <utility>

namespace quobit {

// The icon of a text action: the bytes of an image file in standard base64 (no
// line breaks) and the name of its image format ("svg", "png"). Two icons are
// equal only when both texts are equal byte for byte.
class text_action_icon {
public:
    text_action_icon(std::string base64, std::string format) : base64_(std::move(base64)), format_(std::move(format)) {}

    const std::string& get_base64() const { return base64_; }
    const std::string& get_format() const { return format_; }

    bool operator==(const text_action_icon&) const = default;

private:
    std::string base64_;
    std::string format_;
};

} // namespace quobit
