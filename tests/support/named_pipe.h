#pragma once

#include <filesystem>

namespace support {

// Makes a named pipe (a FIFO) at `path`: a path that lists as a file but whose
// opening waits until something writes to it. Returns false where the
// platform has none or it could not be made.
bool make_named_pipe(const std::filesystem::path& path);

} // namespace support
