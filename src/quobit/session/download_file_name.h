#pragma once

#include <string>

namespace quobit {

// The file name proposed when a cloud document is downloaded: the document's
// name without path separators ("/", "\") and control characters, so that the
// service's name can never point the save dialog into another folder, cut to
// the 255 bytes of UTF-8 that file systems take for a name (never inside a
// character, keeping the extension). A name left empty, "." or ".." becomes
// "document".
std::wstring download_file_name(const std::wstring& name);

} // namespace quobit
