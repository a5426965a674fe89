// Every UI test runs under the program's own style, as the desktop program
// does; the theme is installed per test by the fixtures.

#include "quobit/ui/desktop/desktop_ui_theme.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

class ui_style_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        quobit::ui::desktop::desktop_ui_theme theme;
        if (auto style = theme.create_style())
            QApplication::setStyle(style.release());
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ui_style_environment);

} // namespace
