#pragma once

#include <string>

namespace quobit {

// The file name proposed when a cloud document is downloaded: the document's
// name without path separators ("/", "\") and control characters, so that the
// service's name can never point the save dialog into another folder. A name
// left empty, "." or ".." becomes "document".
std::wstring download_file_name(const std::wstring& name);

} // namespace quobit
