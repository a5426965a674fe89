#pragma once

#include <string>
#include <string_view>

namespace quobit {

// `text` made fit to stand between two "/" of a settings key, so that every
// text keeps a key of its own after the settings store has read the key.
//
// The Qt store turns "\" into "/", drops empty groups (doubled, leading and
// trailing "/") and so would give different texts one key. Only what would be
// lost is escaped, as "%" and two upper-case hex digits: "%" itself, every
// separator beside another separator, and a separator at the end; a "\"
// counts as a separator where `backslash_separates`, and elsewhere as an
// ordinary character that is always escaped. Everything else, spaces and
// non-ASCII text included, stays as it is.
//
// One leading separator stays, so that an absolute path keeps its plain form;
// it is the only thing the store may merge: "/a" and "a" share a key. Keys are
// made from absolute paths only.
std::string settings_key_segment(std::string_view text, bool backslash_separates);

} // namespace quobit
