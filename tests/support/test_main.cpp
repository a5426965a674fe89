// Entry point of the test programs below the widgets (they link none): a
// QCoreApplication, then GoogleTest, with
// the string converter registered for every test.

#include "support/registered_string_converter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new support::registered_string_converter);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
