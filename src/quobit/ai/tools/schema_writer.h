#pragma once

// The JSON objects that tell the model about a tool. Objects keep their keys in
// insertion order, which is the order on the wire.

#include <nlohmann/json.hpp>

namespace quobit::ai::tools {

class abstract_parameter;
class abstract_tool_def;
class abstract_type;

// The function tool object: "type", "name", "description" and, for a tool with
// parameters, "parameters". Throws the UTF-8 conversion's error for a text that
// is not valid UTF-16.
nlohmann::ordered_json tool_def_to_json(const abstract_tool_def& def);

// The schema of the parameter's type, then its "description" when not empty.
nlohmann::ordered_json parameter_to_json(const abstract_parameter& parameter);

// The schema of a type; JSON null for a kind it does not know.
nlohmann::ordered_json type_to_json(const abstract_type& type);

} // namespace quobit::ai::tools
