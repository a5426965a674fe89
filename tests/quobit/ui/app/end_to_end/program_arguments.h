#pragma once

namespace support {

// Arguments for an application object made in a test. QApplication keeps
// references to argc and argv for its whole life, so both live as long as the
// program.
inline int& program_argc()
{
    static int count = 1;
    count = 1;
    return count;
}

// `program` becomes argv[0], and with it the name of the settings file.
inline char** program_argv(const char* program)
{
    static char* arguments[2] = {nullptr, nullptr};
    arguments[0] = const_cast<char*>(program);
    return arguments;
}

} // namespace support
