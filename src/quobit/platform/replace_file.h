#pragma once

#include <QString>

#include <system_error>

namespace quobit::platform {

// Puts the file `from` in the place of `to` in one step, whatever `to` held:
// a reader or a crash finds the one file or the other under the name, never
// neither. `from` goes under its new name only; on success it no longer has
// its own.
//
// On Windows an existing `to` is replaced by the system's own replace call,
// which gives the new file what a rename would drop of the old one and the
// user may not give it again by other means: its explicit access list, its
// other data streams (the mark of a downloaded file among them), and its
// hidden and system attributes. Where the system can't give it all, both
// files keep their names and the error is
// std::errc::operation_not_permitted: the file is to be written in place.
std::error_code replace_file(const QString& from, const QString& to);

} // namespace quobit::platform
