#pragma once

namespace support {

// The function schemas of the six document tools that the model receives,
// exactly as the schema writer makes them, pretty-printed with an indentation
// of 4 at the outermost level (key order matters). Written out here once, as
// the reference for every test that checks what goes on the wire.
extern const char* const get_text_schema;
extern const char* const get_text_range_schema;
extern const char* const get_selected_text_schema;
extern const char* const insert_text_schema;
extern const char* const replace_text_schema;
extern const char* const delete_text_schema;

} // namespace support
