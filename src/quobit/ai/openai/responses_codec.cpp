/*
 * Translates between the back-end's records and the JSON of the Responses API: the to_json
 * overloads build a request body, the from_json overloads read a reply. Texts change between wide
 * strings and UTF-8 here, while call ids, roles and the conversation id pass through as they are.
 * Reading throws for a missing or mistyped member, so the caller has to catch.
 */
#include "quobit/ai/openai/responses_codec.h"

#include "quobit/ai/utf8_conversion.h"

#include <utility>
#include <variant>

namespace quobit::ai::openai {

namespace {

// Calls `f` with each entry of a list value: the elements of an array, the
// member values of an object in their order, nothing for null, and any other
// value as the one entry itself.
template <class F>
void for_each_entry(const nlohmann::ordered_json& list, F&& f)
{
    if (list.is_null())
        return;
    if (list.is_array() || list.is_object()) {
        for (const auto& entry : list)
            f(entry);
        return;
    }
    f(list);
}

// The entry's "type", or "" when it has none. Throws for an entry that is not
// an object and for a "type" that is not a string (null included).
std::string kind_of(const nlohmann::ordered_json& entry)
{
    return entry.value("type", std::string());
}

std::string string_member(const nlohmann::ordered_json& entry, const char* key)
{
    // `at` throws for a missing key and `get` for a value that is not a string, so this suits
    // required members only.
    return entry.at(key).get<std::string>();
}

} // namespace

void to_json(nlohmann::ordered_json& body, const responses_request& request)
{
    // Built apart and moved out last, so a text that to_utf8 refuses leaves `body` as it was.
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["model"] = to_utf8(request.model);
    // Made an array at once, so that a request without items writes [] and not null.
    nlohmann::ordered_json input = nlohmann::ordered_json::array();
    for (const auto& item : request.input) {
        nlohmann::ordered_json element;
        to_json(element, item);
        input.push_back(std::move(element));
    }
    result["input"] = std::move(input);
    if (!request.conversation.empty())
        result["conversation"] = request.conversation;
    if (!request.instructions.empty())
        result["instructions"] = to_utf8(request.instructions);
    body = std::move(result);
}

void to_json(nlohmann::ordered_json& item, const input_message& message)
{
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["type"] = "message";
    result["role"] = message.role;
    result["content"] = to_utf8(message.content);
    item = std::move(result);
}

void to_json(nlohmann::ordered_json& item, const function_call_output& output)
{
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["type"] = "function_call_output";
    result["call_id"] = output.call_id;
    result["output"] = to_utf8(output.output);
    item = std::move(result);
}

void to_json(nlohmann::ordered_json& item, const input_item& input)
{
    // Each alternative of the variant needs a to_json of its own: without one it would convert
    // back to input_item and this overload would call itself endlessly.
    std::visit([&item](const auto& alternative) { to_json(item, alternative); }, input);
}

// Appends without clearing `items`; when an entry throws, those read before it remain there.
// Entries of other kinds, or without a "type", are skipped: a "reasoning" entry followed by a
// "message" gives one item.
void from_json(const nlohmann::ordered_json& reply, std::vector<output_item>& items)
{
    for_each_entry(reply.at("output"), [&items](const nlohmann::ordered_json& entry) {
        const std::string kind = kind_of(entry);
        if (kind == "message") {
            message_item message;
            from_json(entry, message);
            items.emplace_back(std::move(message));
        } else if (kind == "function_call") {
            function_call_item call;
            from_json(entry, call);
            items.emplace_back(std::move(call));
        }
    });
}

void from_json(const nlohmann::ordered_json& entry, message_item& item)
{
    item.role = string_member(entry, "role");
    // Cleared first, so that a reused item holds the texts of this entry alone. A null "content"
    // then leaves none, while a bare string throws in kind_of.
    item.texts.clear();
    for_each_entry(entry.at("content"), [&item](const nlohmann::ordered_json& part) {
        if (kind_of(part) == "output_text")
            item.texts.push_back(read_output_text(part));
    });
}

void from_json(const nlohmann::ordered_json& entry, function_call_item& item)
{
    item.call_id = string_member(entry, "call_id");
    item.name = from_utf8(string_member(entry, "name"));
    // "arguments" must be a string that holds JSON; an object in its place throws.
    item.arguments = from_utf8(string_member(entry, "arguments"));
}

// Does not look at the part's "type"; the caller picks the parts that carry a "text".
std::wstring read_output_text(const nlohmann::ordered_json& part)
{
    return from_utf8(string_member(part, "text"));
}

} // namespace quobit::ai::openai
