// Entry point of the test programs with widgets: a QApplication on the
// offscreen platform (unless the environment chose one), with the CJK fonts
// hidden when the environment asks for it, then GoogleTest, with the string
// converter registered for every test.

#include "support/registered_string_converter.h"
#include "support/ui/hidden_cjk_fonts.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new support::registered_string_converter);
    const auto fonts = support::hide_cjk_fonts_when_asked();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
