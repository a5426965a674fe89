#include "quobit/runtime/application_config.h"

#include "quobit/runtime/application_version.h"
#include "quobit/runtime/logging.h"
#include "quobit/runtime/string_converter.h"

#include "utf/qt_conversion.h"
#include "utf/utf8.h"

#include <QString>
#include <QtGlobal>

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/value_semantic.hpp>
#include <boost/program_options/variables_map.hpp>

#include <algorithm>
#include <exception>
#include <iostream>

#ifndef PELKORA_DEFAULT_SERVER_URL
#define PELKORA_DEFAULT_SERVER_URL "https://cloud.pelkora.app/api"
#endif

namespace po = boost::program_options;

namespace quobit {

const std::string default_server_url = PELKORA_DEFAULT_SERVER_URL;

application_config::application_config() : server_url_(utf::from_utf8_lossy(default_server_url)) {}

application_config::command_line_result application_config::parse_command_line(int argc, char** argv,
                                                                               const std::string& program_name)
{
    po::options_description options("Options", 80, 40);
    options.add_options()("help", "Show this help message")("version", "Show version information")(
        "fake-cloud", "Use fake in-memory cloud client")("openai", "Use OpenAI API instead of cloud backend")(
        "openai-key", po::value<std::string>(), "OpenAI API key (required with --openai)")(
        "openai-model", po::value<std::string>(), "OpenAI model name")("server-url", po::value<std::string>(),
                                                                       "Override server URL");
    const po::options_description logging = logging_options();
    // The help text column: the wider of the two parts. Left to itself the
    // library widens the column by one more for every nested group, which
    // pushes the descriptions past the line and breaks words.
    const unsigned help_column = std::max(options.get_option_column_width(), logging.get_option_column_width());
    options.add(logging);

    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(options).allow_unregistered().run(), vm);
        po::notify(vm);
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return command_line_result::error_printed;
    }

    if (vm.count("help")) {
        std::cout << "Usage: " << program_name << " [options]\n\n";
        options.print(std::cout, help_column);
        std::cout << "\n";
        return command_line_result::info_printed;
    }
    if (vm.count("version")) {
        std::cout << utf::to_utf8_lossy(get_application_name()) << " " << utf::to_utf8_lossy(get_application_version())
                  << "\n";
        return command_line_result::info_printed;
    }
    if (vm.count("fake-cloud"))
        fake_cloud_ = true;
    if (vm.count("openai")) {
        // The white space around a key is no part of it: a key pasted with its
        // line end, or read from a file with Windows line ends, would
        // otherwise be refused as a request header at every request.
        std::wstring key;
        if (vm.count("openai-key"))
            key = utf::to_wstring(utf::to_qstring(utf8_to_wide(vm["openai-key"].as<std::string>())).trimmed());
        if (key.empty())
            key = utf::to_wstring(qEnvironmentVariable("OPENAI_API_KEY").trimmed());
        if (key.empty()) {
            std::cerr << "Error: --openai-key is required when --openai is set\n";
            return command_line_result::error_printed;
        }
        use_openai_ = true;
        openai_key_ = key;
        if (vm.count("openai-model"))
            openai_model_ = utf8_to_wide(vm["openai-model"].as<std::string>());
    }
    if (vm.count("server-url"))
        server_url_ = utf8_to_wide(vm["server-url"].as<std::string>());
    return command_line_result::start;
}

} // namespace quobit
