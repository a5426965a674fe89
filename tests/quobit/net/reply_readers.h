#pragma once

// Every reader of the cloud service's replies, with a successful reply for
// each, for the tests that feed them the same replies: too deep, random,
// mutated.

#include "quobit/net/cloud_reply.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quobit::net::test {

// What a reader made of a reply.
struct reader_outcome {
    bool has_value = false;
    std::wstring error;
    // The JSON that the value keeps as it came (an action's "data", a tool
    // call's arguments), written compactly; empty when the value keeps none.
    std::string kept_json;
};

struct reply_reader {
    const char* name;
    // A successful reply body that holds `value` (a JSON text): where the
    // reader keeps JSON as it came, there; else in a member it ignores.
    std::function<std::string(const std::string& value)> body;
    // The levels of arrays and objects that `body` puts around `value`.
    std::size_t wrapping;
    // Whether the reader parses the body at all.
    bool parses;
    std::function<reader_outcome(const http_reply& reply)> read;
};

// All of them, account, chat, text action and document replies.
const std::vector<reply_reader>& cloud_reply_readers();

// A completed reply with `status` and `body`.
http_reply reply_of(int status, std::string body);

} // namespace quobit::net::test
