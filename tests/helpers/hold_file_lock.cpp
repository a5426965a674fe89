// Takes the lock of a file and holds it until standard input ends, or until
// the program is killed, as a crash would end it:
//
//     hold_file_lock FILE
//
// Prints "locked" once it holds the lock, "busy" when another holder has it
// (and ends with exit code 1), or "failed" and the reason (exit code 2).

#include "quobit/platform/file_lock.h"

#include <QString>

#include <iostream>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    quobit::platform::file_lock lock;
    if (const std::error_code failed = lock.try_lock(QString::fromLocal8Bit(argv[1]))) {
        const bool busy = failed == std::errc::device_or_resource_busy;
        std::cout << (busy ? "busy" : "failed " + failed.message()) << std::endl;
        return busy ? 1 : 2;
    }
    std::cout << "locked" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {}
    return 0;
}
