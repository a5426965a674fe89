#pragma once

// Random and mutated JSON texts for tests that feed replies from outside to
// the program's readers: valid JSON of random shape, valid replies with bytes
// changed, cut or repeated, texts nested far too deep, texts up to 1 MB.
// Seeded, so that a failing input comes again with the same seed.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace support {

class random_json_text {
public:
    // The longest text made.
    static constexpr std::size_t max_size = std::size_t(1) << 20;

    // `seeds` are well-formed replies that mutations start from; `keys` the
    // member names that readers look for, used often in made-up objects.
    random_json_text(std::uint32_t seed, std::vector<std::string> seeds, std::vector<std::string> keys);

    // The next text: mostly a few hundred bytes, now and then up to max_size.
    std::string next();
    // The next text of at least `size / 2` bytes, up to `size` (at most max_size).
    std::string next_large(std::size_t size);

    // A random whole number from `low` to `high`.
    std::size_t pick(std::size_t low, std::size_t high);

private:
    std::string value(int depth);
    std::string string_literal();
    std::string number();
    std::string key();
    std::string mutated(std::string text);
    const std::string& any_seed();

    std::mt19937 engine_;
    std::vector<std::string> seeds_;
    std::vector<std::string> keys_;
};

} // namespace support
