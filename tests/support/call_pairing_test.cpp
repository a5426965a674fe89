/*
 * Runs the pairing checker over a table of short conversations, some that keep the rule and some
 * that break it, and compares the exact fault text.
 */
#include "support/call_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace support {
namespace {

// The checker stands in for the service's rule in the agent tests, so it
// must see each breach, or those tests pass whatever the agent sends.
TEST(call_pairing, each_breach_of_the_rule_is_found)
{
    struct row {
        const char* label;
        std::vector<conversation_step> steps;
        std::string fault;
    };
    // Each step lists outputs, has_message, call and, where given, failed. In "a failed output not
    // sent again", request 0 opens c1, request 1 answers it but is skipped as failed, and request
    // 2 brings a message while c1 is still open, so the fault names request 2.
    const std::vector<row> rows = {
        {"paired", {{{}, true, "c1"}, {{"c1"}, false, "c2"}, {{"c2"}, false, {}}, {{}, true, {}}}, ""},
        {"outputs ahead of the message",
         {{{}, true, "c1"}, {{"c1"}, false, {}}, {{}, true, "c2"}, {{"c2"}, true, {}}},
         ""},
        {"message while a call is open",
         {{{}, true, "c1"}, {{}, true, {}}},
         "request 1: No tool output found for function call c1"},
        {"an output sent again after a failure", {{{}, true, "c1"}, {{"c1"}, false, {}, true}, {{"c1"}, true, {}}}, ""},
        {"a failed output not sent again",
         {{{}, true, "c1"}, {{"c1"}, false, {}, true}, {{}, true, {}}},
         "request 2: No tool output found for function call c1"},
        {"an output sent twice",
         {{{}, true, "c1"}, {{"c1"}, false, {}}, {{"c1"}, true, {}}},
         "request 2: a second output for call c1"},
        {"an output for no call",
         {{{}, true, {}}, {{"c9"}, true, {}}},
         "request 1: an output for call c9, which the model did not make"},
    };
    for (const row& r : rows) {
        // Puts the label into the failure message, since the rows share one EXPECT_EQ.
        SCOPED_TRACE(r.label);
        EXPECT_EQ(first_pairing_fault(r.steps), r.fault);
    }
}

} // namespace
} // namespace support
