// Entry point of the application-object tests: no QApplication here, because
// every test makes its own `ui_application`, which is the QApplication. The
// settings and the data folder live in a temporary folder. The string
// converter is registered for the whole run, as the program's main does.

#include "quobit/runtime/qt_string_converter.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    quobit::qt_string_converter string_converter;
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", QByteArray(home.filePath("config").toUtf8()));
    qputenv("XDG_DATA_HOME", QByteArray(home.filePath("data").toUtf8()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
