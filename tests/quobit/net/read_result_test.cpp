/*
 * Checks that first_failure, given reads of different value types, returns the error of the first
 * failed argument, and nothing when each of them holds a value.
 */
#include "quobit/net/read_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using quobit::net::first_failure;
using quobit::net::read_error;
using quobit::net::read_result;

TEST(read_result, first_failure_names_the_earliest_failed_read_or_none)
{
    const read_result<int> id = 7;
    const read_result<std::string> name = std::string("Notes");
    const read_result<int> no_size = read_error{"missing field: \"sizeBytes\""};
    const read_result<std::string> no_type = read_error{"missing field: \"contentType\""};

    EXPECT_EQ(first_failure(id, name), std::nullopt);
    // no_type is created after no_size but passed before it, so its message shows that argument
    // order decides.
    std::optional<read_error> failure = first_failure(id, no_type, name, no_size);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "missing field: \"contentType\"");
    failure = first_failure(no_size, no_type);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "missing field: \"sizeBytes\"");
}

} // namespace
