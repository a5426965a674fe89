#pragma once

// Compressed bodies for tests of code that reads HTTP replies.

#include <string>
#include <string_view>

namespace support {

// `plain` as one gzip member, the way a server compresses a reply.
std::string gzipped(std::string_view plain);

} // namespace support
