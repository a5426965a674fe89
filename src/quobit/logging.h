#pragma once

#include <boost/program_options/options_description.hpp>
#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quobit {

// The "Logging options" description: "log-level" and "log-file".
boost::program_options::options_description logging_options();

// Parses the command line a second time and configures logging from it.
void init_logging_from_command_line(int argc, char** argv);

// Replaces the logging configuration. `levels` is the "log-level" grammar:
// comma-separated entries, "prefix:level" or a bare default level.
void init_logging(const std::wstring& levels, bool console, const std::filesystem::path& log_file);

// The logger of that name, created on first use with the configured sinks and
// the level of the longest matching prefix. Never null; valid for the whole run.
spdlog::logger* get_logger(const char* name);

// Level of a level name; unknown names (the empty one included) mean off.
spdlog::level::level_enum parse_log_level(std::wstring_view name);

} // namespace quobit
