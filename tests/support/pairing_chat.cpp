#include "support/pairing_chat.h"

#include <nlohmann/json.hpp>

namespace support {

pairing_chat::pairing_chat(test_http_server& server, const std::string& chat_id)
{
    server.answer("POST", "/api/chat/" + chat_id + "/message/tools",
                  [this](const recorded_request& request) { return respond(request); });
}

void pairing_chat::plan_tool_calls(const std::string& prefix, int count)
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i)
        plan_.push_back({prefix + std::to_string(i), false});
}

void pairing_chat::plan_lost_reply(const std::string& call_id)
{
    std::lock_guard lock(mutex_);
    plan_.push_back({call_id, true});
}

void pairing_chat::plan_broken_reply(const std::string& call_id)
{
    std::lock_guard lock(mutex_);
    plan_.push_back({call_id, false, true});
}

std::vector<conversation_step> pairing_chat::steps() const
{
    std::lock_guard lock(mutex_);
    return steps_;
}

std::vector<std::string> pairing_chat::refusals() const
{
    std::lock_guard lock(mutex_);
    return refusals_;
}

std::size_t pairing_chat::taken() const
{
    std::lock_guard lock(mutex_);
    return taken_;
}

scripted_response pairing_chat::respond(const recorded_request& request)
{
    std::lock_guard lock(mutex_);
    conversation_step step;
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_object() && body.contains("items") && body["items"].is_array()) {
        for (const auto& item : body["items"]) {
            const std::string type = item.value("type", "");
            if (type == "tool_result")
                step.outputs.push_back(item.value("callId", ""));
            else if (type == "message")
                step.has_message = true;
        }
    }

    std::vector<conversation_step> with_it = steps_;
    with_it.push_back(step);
    if (const std::string fault = first_pairing_fault(with_it); !fault.empty()) {
        step.failed = true;
        steps_.push_back(step);
        refusals_.push_back(fault);
        return {400, nlohmann::json{{"message", fault}}.dump()};
    }

    ++taken_;
    planned next;
    if (!plan_.empty()) {
        next = plan_.front();
        plan_.pop_front();
    }
    if (next.call_id.empty()) {
        steps_.push_back(step);
        return {200, R"({"type": "message", "content": "Done."})"};
    }
    step.call = next.call_id;
    steps_.push_back(step);
    scripted_response reply{200,
                            nlohmann::json{{"type", "tool_call"},
                                           {"callId", next.call_id},
                                           {"toolName", "get_text"},
                                           {"arguments", nlohmann::json::object()}}
                                .dump()};
    if (next.lost)
        reply.delay = std::chrono::minutes(10); // cut short when the server stops
    if (next.broken)
        reply.drop_after = 5;
    return reply;
}

} // namespace support
