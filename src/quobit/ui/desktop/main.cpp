#include "quobit/runtime/application_config.h"
#include "quobit/runtime/logging.h"
#include "quobit/runtime/qt_string_converter.h"

int main(int argc, char** argv)
{
    // Registered before anything converts; unregistered when main returns.
    quobit::qt_string_converter string_converter;

    quobit::application_config config;
    switch (config.parse_command_line(argc, argv, "pelkora")) {
    case 0:
        break;
    case 1:
        return 0;
    default:
        return 1;
    }

    quobit::init_logging_from_command_line(argc, argv);

    return 0;
}
