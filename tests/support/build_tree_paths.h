#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace support {

// Paths in the build tree, found from the running test program (which lives in
// <build>/tests) instead of compiled in: a source that holds no path of its own
// clone compiles the same in every clone, so the compiler cache serves a fresh
// clone too.

// Where tests leave screenshots for a look by eye: <build>/screenshots.
inline QString screenshot_dir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../screenshots");
}

// A helper program built beside the test programs.
inline QString helper_program(const QString& name)
{
    return QCoreApplication::applicationDirPath() + "/" + name;
}

} // namespace support
