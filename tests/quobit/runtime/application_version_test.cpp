/*
 * Pins the application's name, its version number and the text that joins both with the word
 * version.
 */
#include "quobit/runtime/application_version.h"

#include <gtest/gtest.h>

TEST(application_version_test, name_version_and_version_text)
{
    EXPECT_EQ(quobit::get_application_name(), L"Pelkora");
    EXPECT_EQ(quobit::get_application_version(), L"0.1.3");
    EXPECT_EQ(quobit::get_application_version_text(), L"Pelkora version 0.1.3");
}
