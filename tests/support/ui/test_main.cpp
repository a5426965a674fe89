// Entry point of the test programs with widgets: a QApplication on the
// offscreen platform (unless the environment chose one), then GoogleTest, with
// the string converter registered for every test.

#include "support/registered_string_converter.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new support::registered_string_converter);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
