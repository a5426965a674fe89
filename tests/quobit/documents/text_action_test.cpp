/*
 * Checks how text actions behave as values: an icon compares by both of its strings, an action can
 * be overwritten by move assignment, and the plain record survives a round trip through QVariant.
 * The tests build their own objects and share no state, so they can run in any order.
 */
#include "quobit/documents/text_action.h"
#include "quobit/documents/text_action_icon.h"
#include "quobit/documents/text_action_info.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace quobit {
namespace {

TEST(text_action_icon, equal_only_when_both_texts_are_equal)
{
    const text_action_icon icon("PHN2Zz4=", "svg");
    EXPECT_EQ(icon, text_action_icon("PHN2Zz4=", "svg"));
    EXPECT_NE(icon, text_action_icon("PHN2Zz4=", "png")) << "same data, other format";
    EXPECT_NE(icon, text_action_icon("PHN2Zz5=", "svg")) << "same format, other data";
}

TEST(text_action_values, an_action_without_icon_reports_none)
{
    const text_action action(3, L"Name", L"Prompt", std::nullopt, L"", false);
    EXPECT_FALSE(action.get_icon().has_value());
}

TEST(text_action_values, move_assignment_replaces_every_field_in_place)
{
    text_action action(1, L"Old", L"Old prompt", std::nullopt, L"", false);
    const text_action* address = &action;

    // Each argument differs from the one given at construction, so a field left out of the
    // assignment keeps its old value and fails its own check below.
    action = text_action(42, L"New", L"New prompt", text_action_icon("aWNvbg==", "png"), L"Ctrl+K", true);

    EXPECT_EQ(&action, address);
    EXPECT_EQ(action.get_id(), 42);
    EXPECT_EQ(action.get_name(), L"New");
    EXPECT_EQ(action.get_prompt(), L"New prompt");
    // An empty optional never equals a plain icon, so this covers presence as well as content.
    EXPECT_EQ(action.get_icon(), text_action_icon("aWNvbg==", "png"));
    EXPECT_EQ(action.get_shortcut(), L"Ctrl+K");
    EXPECT_TRUE(action.get_display_in_toolbar());
}

TEST(text_action_info, a_default_record_asks_for_the_toolbar_and_has_no_icon)
{
    // Without braces there is no zero-initialisation, so the true expected for display_in_toolbar
    // has to come from the type itself.
    const text_action_info info;
    EXPECT_TRUE(info.name.empty());
    EXPECT_TRUE(info.prompt.empty());
    EXPECT_FALSE(info.icon);
    EXPECT_TRUE(info.shortcut.empty());
    EXPECT_TRUE(info.display_in_toolbar);
}

TEST(text_action_info, travels_through_a_qvariant_under_its_qualified_name)
{
    EXPECT_STREQ(QMetaType::fromType<text_action_info>().name(), "quobit::text_action_info");

    // The flag is false, the opposite of the default, so a default record coming back would be
    // noticed.
    const text_action_info stored{L"Fix", L"Fix the grammar", text_action_icon("Zml4", "svg"), L"Alt+F", false};
    const QVariant variant = QVariant::fromValue(stored);
    // value() returns a default-constructed record when it cannot convert, hence the stop here.
    ASSERT_TRUE(variant.canConvert<text_action_info>());
    const auto read = variant.value<text_action_info>();

    EXPECT_EQ(read.name, stored.name);
    EXPECT_EQ(read.prompt, stored.prompt);
    EXPECT_EQ(read.icon, stored.icon);
    EXPECT_EQ(read.shortcut, stored.shortcut);
    EXPECT_EQ(read.display_in_toolbar, stored.display_in_toolbar);
}

} // namespace
} // namespace quobit
