#pragma once

#include <cstddef>
#include <string_view>

namespace quobit {

// The deepest nesting of arrays and objects that the program accepts in JSON
// from outside: the services' replies and the model's tool-call arguments.
// Reading, copying and writing a JSON value recurses once per level, so a
// reply of a few hundred kilobytes nested all the way down would exhaust the
// stack; no reply of the services comes anywhere near this depth.
inline constexpr std::size_t max_json_depth = 256;

// Whether `text` nests arrays and objects more than `max_depth` levels deep.
// Brackets inside strings do not count. Only the brackets are looked at, in
// one pass without recursion, so it answers for any text, JSON or not: call it
// before the text is parsed.
bool json_nesting_exceeds(std::string_view text, std::size_t max_depth = max_json_depth);

} // namespace quobit
