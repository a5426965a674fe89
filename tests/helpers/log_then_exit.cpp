// Logs through the program's logging set-up into a file, then ends at once,
// without destructors or exit handlers, as a crash or a kill ends a program.
// Tests run it as a child process and read the file afterwards.
//
//     log_then_exit LOG_FILE [LEVEL TEXT]...
//
// Each LEVEL ("info", "warning", "error", ...) and TEXT pair is one line of the
// logger "dying". The exit code is 3; a wrong command line gives 2.

#include "quobit/runtime/logging.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc % 2 != 0)
        return 2;
    const std::string file = argv[1];
    quobit::init_logging(L"trace", false, std::filesystem::path(std::u8string(file.begin(), file.end())));
    spdlog::logger* logger = quobit::get_logger("dying");
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string level(argv[i]);
        logger->log(quobit::parse_log_level(std::wstring(level.begin(), level.end())), argv[i + 1]);
    }
    std::_Exit(3);
}
