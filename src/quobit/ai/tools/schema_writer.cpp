/*
 * Builds the JSON that describes a tool to the model by walking the tool's definition and the
 * types of its parameters. The tool writer calls parameter_to_json for each parameter, which takes
 * the schema from type_to_json and adds the description. type_to_json recurses through object
 * members and array items until it reaches a plain kind. Nothing is kept between calls, and a text
 * that fails to convert leaves by exception, with no partial JSON.
 */
#include "quobit/ai/tools/schema_writer.h"

#include "quobit/ai/tools/abstract_array.h"
#include "quobit/ai/tools/abstract_member.h"
#include "quobit/ai/tools/abstract_object.h"
#include "quobit/ai/tools/abstract_parameter.h"
#include "quobit/ai/tools/abstract_tool_def.h"
#include "quobit/ai/tools/boolean.h"
#include "quobit/ai/tools/integer.h"
#include "quobit/ai/tools/number.h"
#include "quobit/ai/tools/string.h"
#include "quobit/ai/utf8_conversion.h"

namespace quobit::ai::tools {

namespace {

using json = nlohmann::ordered_json;

json with_description(json schema, const std::wstring& description)
{
    // An empty description adds no key. On a null schema, the subscript below turns it into an
    // object holding only "description".
    if (!description.empty())
        schema["description"] = to_utf8(description);
    return schema;
}

json object_to_json(const abstract_object& object)
{
    json properties = json::object();
    json required = json::array();
    for (std::size_t i = 0; i < object.member_count(); ++i) {
        const abstract_member* member = object.member(i);
        const std::string name = member->name();
        properties[name] = with_description(type_to_json(*member->type()), member->description());
        // Every member is listed as required, in member order; the schema has no notion of an
        // optional one.
        required.push_back(name);
    }
    json schema = json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = std::move(required);
    return schema;
}

json kind(const char* name)
{
    json schema = json::object();
    schema["type"] = name;
    return schema;
}

} // namespace

json tool_def_to_json(const abstract_tool_def& def)
{
    json result = json::object();
    result["type"] = "function";
    result["name"] = def.name();
    result["description"] = to_utf8(def.description());
    // Without parameters the "parameters" key is left out, not written as an empty object schema.
    if (def.parameter_count() != 0) {
        json properties = json::object();
        json required = json::array();
        for (std::size_t i = 0; i < def.parameter_count(); ++i) {
            const abstract_parameter* parameter = def.parameter(i);
            const std::string key = to_utf8(parameter->name());
            properties[key] = parameter_to_json(*parameter);
            required.push_back(key);
        }
        json parameters = json::object();
        parameters["type"] = "object";
        parameters["properties"] = std::move(properties);
        parameters["required"] = std::move(required);
        result["parameters"] = std::move(parameters);
    }
    return result;
}

json parameter_to_json(const abstract_parameter& parameter)
{
    return with_description(type_to_json(*parameter.type()), parameter.description());
}

json type_to_json(const abstract_type& type)
{
    if (const auto* object = dynamic_cast<const abstract_object*>(&type))
        return object_to_json(*object);
    // The item schema nests under "items": an array of integers gives
    // {"type":"array","items":{"type":"integer"}}.
    if (const auto* array = dynamic_cast<const abstract_array*>(&type)) {
        json schema = kind("array");
        schema["items"] = type_to_json(*array->item_type());
        return schema;
    }
    if (dynamic_cast<const string*>(&type))
        return kind("string");
    if (dynamic_cast<const integer*>(&type))
        return kind("integer");
    if (dynamic_cast<const number*>(&type))
        return kind("number");
    if (dynamic_cast<const boolean*>(&type))
        return kind("boolean");
    return json();
}

} // namespace quobit::ai::tools
