#include "support/random_json_text.h"

#include <algorithm>
#include <utility>

namespace support {

namespace {

// Pieces that readers and parsers find hard: escapes, lone surrogates, bytes
// that are not UTF-8, control characters, numbers out of every range.
const std::vector<std::string> awkward_strings = {"",
                                                  "\\\"",
                                                  "\\\\",
                                                  "\\u0000",
                                                  "\\ud800",
                                                  "\\udc00x",
                                                  "\\ud83d\\ude00",
                                                  "\\u00e9",
                                                  "\xC3\xA9",
                                                  "\xFF\xFE",
                                                  "\xED\xA0\x80",
                                                  "\xF4\x90\x80\x80",
                                                  "\xC0\xAF",
                                                  "\t",
                                                  "\\n\\r",
                                                  "\\/",
                                                  "\\x",
                                                  "\\u12",
                                                  "%22",
                                                  "\r\n"};
const std::vector<std::string> awkward_numbers = {"0",
                                                  "-0",
                                                  "1",
                                                  "-1",
                                                  "7.0",
                                                  "1e3",
                                                  "1e999",
                                                  "-1e999",
                                                  "2147483648",
                                                  "-2147483649",
                                                  "4294967296",
                                                  "18446744073709551615",
                                                  "18446744073709551616",
                                                  "-9223372036854775809",
                                                  "0.000001",
                                                  "1.5e-400",
                                                  "01",
                                                  "+1",
                                                  "NaN",
                                                  "Infinity"};
const std::vector<std::string> splices = {
    "[", "]",        "{",    "}",    ",", ":", "\"", "\\", "null", "true", "fals", "\xFF", std::string(1, '\0'),
    " ", "[[[[[[[[", "}}}}", "\"\\u"};

} // namespace

random_json_text::random_json_text(std::uint32_t seed, std::vector<std::string> seeds, std::vector<std::string> keys)
    : engine_(seed), seeds_(std::move(seeds)), keys_(std::move(keys))
{}

std::size_t random_json_text::pick(std::size_t low, std::size_t high)
{
    return std::uniform_int_distribution<std::size_t>(low, high)(engine_);
}

const std::string& random_json_text::any_seed()
{
    return seeds_.at(pick(0, seeds_.size() - 1));
}

std::string random_json_text::key()
{
    if (!keys_.empty() && pick(0, 3) != 0)
        return "\"" + keys_[pick(0, keys_.size() - 1)] + "\"";
    return string_literal();
}

std::string random_json_text::string_literal()
{
    std::string text = "\"";
    const std::size_t parts = pick(0, 4);
    for (std::size_t i = 0; i < parts; ++i) {
        if (pick(0, 1) == 0)
            text += awkward_strings[pick(0, awkward_strings.size() - 1)];
        else
            text.append(pick(1, 12), static_cast<char>('a' + pick(0, 25)));
    }
    return text + "\"";
}

std::string random_json_text::number()
{
    return awkward_numbers[pick(0, awkward_numbers.size() - 1)];
}

std::string random_json_text::value(int depth)
{
    const std::size_t kind = pick(0, depth > 8 ? 4 : 6);
    switch (kind) {
    case 0:
        return string_literal();
    case 1:
        return number();
    case 2:
        return pick(0, 1) ? "true" : "false";
    case 3:
        return "null";
    case 4:
        return pick(0, 1) ? "[]" : "{}";
    case 5: {
        std::string text = "[";
        const std::size_t count = pick(1, 4);
        for (std::size_t i = 0; i < count; ++i)
            text += (i ? "," : "") + value(depth + 1);
        return text + "]";
    }
    default: {
        std::string text = "{";
        const std::size_t count = pick(1, 5);
        for (std::size_t i = 0; i < count; ++i)
            text += (i ? "," : "") + key() + ":" + value(depth + 1);
        return text + "}";
    }
    }
}

std::string random_json_text::mutated(std::string text)
{
    const std::size_t steps = pick(1, 4);
    for (std::size_t step = 0; step < steps; ++step) {
        const std::size_t at = text.empty() ? 0 : pick(0, text.size() - 1);
        switch (pick(0, 7)) {
        case 0: // flip a byte
            if (!text.empty())
                text[at] = static_cast<char>(pick(0, 255));
            break;
        case 1: // insert a piece
            text.insert(at, splices[pick(0, splices.size() - 1)]);
            break;
        case 2: // cut a range
            if (!text.empty())
                text.erase(at, pick(1, std::min<std::size_t>(text.size() - at, 16)));
            break;
        case 3: // cut the end off
            text.resize(at);
            break;
        case 4: // repeat a range
            if (!text.empty())
                text.insert(at, text.substr(at, pick(1, 32)));
            break;
        case 5: // a value of random shape in the middle
            text.insert(at, value(0));
            break;
        case 6: // wrap in another level
            text = pick(0, 1) ? "[" + text + "]" : "{\"" + keys_.at(pick(0, keys_.size() - 1)) + "\":" + text + "}";
            break;
        default: // a member that the readers look for, with a value of random shape
            if (const std::size_t brace = text.find('{'); brace != std::string::npos)
                text.insert(brace + 1, key() + ":" + value(0) + ",");
            break;
        }
    }
    return text;
}

std::string random_json_text::next()
{
    switch (pick(0, 9)) {
    case 0:
        return value(0);
    case 1: // a seed nested a few hundred levels deep, around the limit
    {
        const std::size_t depth = pick(250, 262);
        return std::string(depth, '[') + any_seed() + std::string(depth, ']');
    }
    case 2:
        return any_seed();
    default:
        return mutated(any_seed());
    }
}

std::string random_json_text::next_large(std::size_t size)
{
    size = std::min(size, max_size);
    const std::size_t half = size / 2;
    std::string text;
    switch (pick(0, 4)) {
    case 0: { // deep nesting, maybe broken, alone or as the value of a seed's member
        const std::size_t depth = half / 2;
        std::string nesting = std::string(depth, pick(0, 1) ? '[' : '{');
        if (pick(0, 1))
            nesting += std::string(depth, ']');
        text = any_seed();
        std::vector<std::size_t> braces;
        for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
            braces.push_back(at);
        if (braces.empty() || pick(0, 2) == 0)
            text = std::move(nesting);
        else
            text.insert(braces[pick(0, braces.size() - 1)] + 1, key() + ":" + nesting + ",");
        break;
    }
    case 1: { // one long string inside a seed
        text = any_seed();
        const std::size_t quote = text.find('"');
        text.insert(quote == std::string::npos ? 0 : quote + 1,
                    std::string(half, static_cast<char>('a' + pick(0, 25))));
        break;
    }
    case 2: { // a long array of seeds
        text = "[";
        while (text.size() < half)
            text += (text.size() > 1 ? "," : "") + any_seed();
        text += "]";
        break;
    }
    case 3: { // a long list of members in an object
        text = "{";
        while (text.size() < half)
            text += (text.size() > 1 ? "," : "") + key() + ":" + value(0);
        text += "}";
        break;
    }
    default: // a seed followed by a mass of bytes
        text = any_seed();
        while (text.size() < half)
            text += splices[pick(0, splices.size() - 1)];
        break;
    }
    if (pick(0, 2) == 0)
        text = mutated(std::move(text));
    if (text.size() > size)
        text.resize(size);
    return text;
}

} // namespace support
