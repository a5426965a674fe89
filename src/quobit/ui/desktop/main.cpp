#include "quobit/ai/openai/base_url.h"
#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/logging.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/ui/desktop/desktop_application.h"
#include "quobit/ui/desktop/desktop_application_config.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"

#include <QApplication>
#include <QStyle>

#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
    // Big texts (a loaded file, the widget's copy of it) must not leave their
    // old buffers resident as they grow.
    quobit::give_large_blocks_their_own_memory();

    // Registered before anything converts; unregistered when main returns,
    // after the application is gone.
    quobit::qt_string_converter string_converter;

    quobit::ui::desktop::desktop_application_config config;
    using command_line_result = quobit::application_config::command_line_result;
    switch (config.parse_command_line(argc, argv, "pelkora")) {
    case command_line_result::start:
        break;
    case command_line_result::info_printed:
        return 0;
    case command_line_result::error_printed:
        return 1;
    }

    // The key must not go to a server that a mistyped setting points at, nor
    // silently to the default one.
    if (config.use_openai()) {
        if (const auto invalid = quobit::ai::openai::invalid_base_url_setting()) {
            std::cerr << "Error: OPENAI_BASE_URL is not a valid http(s) URL: " << *invalid << "\n";
            return 1;
        }
    }

    quobit::init_logging_from_command_line(argc, argv);
    quobit::ui::ui_theme::set_instance(std::make_unique<quobit::ui::desktop::desktop_ui_theme>());

    int exit_code = 0;
    {
        // Shows nothing yet: the start continues inside the event loop.
        quobit::ui::desktop::desktop_application application(argc, argv);
        application.config() = config;
        if (std::unique_ptr<QStyle> style = quobit::ui::ui_theme::instance().create_style())
            QApplication::setStyle(style.release());
        exit_code = QApplication::exec();
    }
    return exit_code;
}
