/*
 * Fixes at compile time that cloud_client is an abstract interface, and at run time how its
 * records default, copy and move.
 */
#include "quobit/net/cloud_client.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

using quobit::net::cloud_client;

static_assert(std::is_abstract_v<cloud_client>);
static_assert(std::has_virtual_destructor_v<cloud_client>);
// Pins the numbers as well as the names, so reordering the enumerators stops the build.
static_assert(static_cast<int>(cloud_client::access_mode::none) == 0);
static_assert(static_cast<int>(cloud_client::access_mode::read) == 1);
static_assert(static_cast<int>(cloud_client::access_mode::write) == 2);

TEST(cloud_client_records, default_user_counts_as_verified)
{
    EXPECT_TRUE(cloud_client::user_info{}.email_verified);
    EXPECT_TRUE(cloud_client::try_get_me_result{}.user.email_verified);
}

TEST(cloud_client_records, document_without_chat_copies_and_moves_without_one)
{
    cloud_client::document document;
    document.id = 3;
    document.name = L"notes";
    // The copy has to come first, because the next line moves from the source.
    cloud_client::document copy = document;
    cloud_client::document moved = std::move(document);
    EXPECT_FALSE(copy.chat_session_id);
    EXPECT_FALSE(moved.chat_session_id);
    EXPECT_EQ(moved.name, L"notes");
}

TEST(cloud_client_records, user_action_copy_owns_its_data)
{
    cloud_client::user_action action;
    action.data = {{"shortcut", "Ctrl+G"}};
    cloud_client::user_action copy = action;
    // Changing the source afterwards would show in the copy if both shared one JSON value.
    action.data["shortcut"] = "Ctrl+H";
    EXPECT_EQ(copy.data["shortcut"], "Ctrl+G");
}

} // namespace
