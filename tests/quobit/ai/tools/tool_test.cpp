/*
 * Checks how a tool made from a callable and a definition runs and delivers its result. execute
 * reads the JSON arguments, calls the callable at once and posts the completion to an event queue,
 * so the result is seen only after the test runs that queue by hand. Arguments that cannot be read
 * take the same late path, with the message as the result. The remaining tests cover cancelling,
 * destroying the tool before delivery and ownership of the definition.
 */
#include "quobit/ai/tools/tool.h"

#include "quobit/text/tool_definitions.h"
#include "support/manual_event_queue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quobit;
using nlohmann::ordered_json;

// Holds the hand-driven queue and two logs: results filled by completions, calls filled by the
// callables of some tests.
class tool_test : public ::testing::Test {
protected:
    // The returned function keeps a pointer to the fixture and copies each result, so it must not
    // run after the fixture is gone.
    ai::abstract_tool::completion_type record()
    {
        return [this](const async::async_result<std::wstring>& r) { results.push_back(r); };
    }

    support::manual_event_queue queue;
    std::vector<async::async_result<std::wstring>> results;
    std::vector<std::wstring> calls;
};

TEST_F(tool_test, tool_without_parameters_accepts_any_arguments)
{
    auto get_text = ai::tools::make_tool(
        queue,
        [this] {
            calls.push_back(L"get_text");
            return std::wstring(L"the text");
        },
        std::get<text::get_text_def>(text::read_tool_defs));
    // With no parameters to read, the arguments are not looked at: null, an array or a string are
    // as good as an object.
    for (const char* arguments : {"null", "[]", "\"text\"", R"({"unknown":1})", "{}"}) {
        SCOPED_TRACE(arguments);
        results.clear();
        auto handle = get_text->execute(ordered_json::parse(arguments), record());
        // The callable has already run by now, but its result must wait for the queue, so a caller
        // has its handle before the completion can run.
        EXPECT_TRUE(results.empty());
        queue.impl().run_pending();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].value, L"the text");
        EXPECT_TRUE(results[0].error.empty());
    }
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(tool_test, reading_failure_arrives_later_as_a_value)
{
    // The callable takes the values in declaration order: the position first, then the text.
    auto insert_text = ai::tools::make_tool(
        queue,
        [this](const ai::tools::value_of_t<text::position_type>&, const std::wstring& t) {
            calls.push_back(t);
            return std::wstring(L"ok");
        },
        std::get<text::insert_text_def>(text::write_tool_defs));
    // null is refused here although a tool without parameters accepts it. Anything but an object
    // gets one common message; an object goes on to the check of each parameter.
    const std::vector<std::pair<const char*, std::wstring>> cases = {
        {"[]", L"expected JSON object for parameters"},
        {"\"position\"", L"expected JSON object for parameters"},
        {"null", L"expected JSON object for parameters"},
        {R"({"text":"a"})", L"missing parameter 'position'"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        results.clear();
        auto handle = insert_text->execute(ordered_json::parse(arguments), record());
        EXPECT_TRUE(results.empty());
        queue.impl().run_pending();
        ASSERT_EQ(results.size(), 1u);
        // The message travels as an ordinary value and the error stays empty, so code that looks
        // only at the error sees a success.
        EXPECT_EQ(results[0].value, message);
        EXPECT_TRUE(results[0].error.empty());
    }
    // A reading failure must return before the callable is reached.
    EXPECT_TRUE(calls.empty());
}

TEST_F(tool_test, callable_runs_inside_execute_and_cancel_stops_only_the_delivery)
{
    std::wstring document = L"abc";
    auto insert_text = ai::tools::make_tool(
        queue,
        [&](const auto& position, const std::wstring& t) {
            // The position has a deduced type here, so the call to get needs the template keyword.
            // Column 1 puts "XY" after the "a" of "abc", which gives "aXYbc".
            document.insert(static_cast<std::size_t>(position.template get<"column">()), t);
            return std::wstring(L"ok");
        },
        std::get<text::insert_text_def>(text::write_tool_defs));
    auto handle =
        insert_text->execute(ordered_json::parse(R"({"position":{"line":0,"column":1},"text":"XY"})"), record());
    EXPECT_EQ(document, L"aXYbc");
    // Cancelling after execute cannot undo the edit, which is already in the document; it only
    // keeps the completion from running.
    handle.cancel();
    queue.impl().run_pending();
    EXPECT_TRUE(results.empty());
}

TEST_F(tool_test, delivery_survives_the_tool)
{
    auto get_selected_text = ai::tools::make_tool(
        queue, [] { return std::wstring(L"sel"); }, std::get<text::get_selected_text_def>(text::read_tool_defs));
    EXPECT_EQ(get_selected_text->name(), L"get_selected_text");
    EXPECT_EQ(get_selected_text->def()->name(), "get_selected_text");
    auto handle = get_selected_text->execute(ordered_json(), record());
    // The queued delivery must carry its own result and completion, because the tool is destroyed
    // before the queue runs.
    get_selected_text.reset();
    queue.impl().run_pending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, L"sel");
}

TEST_F(tool_test, tool_owns_a_copy_of_its_definition)
{
    const auto& original = std::get<text::delete_text_def>(text::write_tool_defs);
    auto delete_text = ai::tools::make_tool(
        queue, [](const auto&) { return std::wstring(L"ok"); }, original);
    // A different address with equal content shows a copy, so the tool does not depend on the
    // lifetime of the definition it was made from.
    EXPECT_NE(delete_text->def(), &original);
    EXPECT_EQ(delete_text->def()->description(), original.description());
    EXPECT_EQ(delete_text->def()->parameter(0)->name(), L"range");
}

} // namespace
