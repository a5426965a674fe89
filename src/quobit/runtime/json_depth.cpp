/*
 * Measures bracket nesting in one scan that carries only a depth count and the string and escape
 * state, so stack use stays constant however deep the text goes.
 */
#include "quobit/runtime/json_depth.h"

namespace quobit {

bool json_nesting_exceeds(std::string_view text, std::size_t max_depth)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            // With a limit of 2, "[[[" returns true at the third bracket, while "[[]]" reaches
            // exactly 2 and passes.
            if (++depth > max_depth)
                return true;
            break;
        case ']':
        case '}':
            // More closing than opening brackets is not JSON; the parser says so.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace quobit
