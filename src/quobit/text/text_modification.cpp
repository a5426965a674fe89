#include "quobit/text/text_modification.h"

#include <utility>

namespace quobit::text {

text_modification::text_modification(const tmvc::range& range, std::wstring old_text, std::wstring new_text)
    : text_popup(range), old_text(std::move(old_text)), new_text(std::move(new_text))
{}

text_modification::~text_modification() = default;

} // namespace quobit::text
