#pragma once

#include <boost/program_options/options_description.hpp>
#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quobit {

// The process-wide logging configuration, replaced as a whole by init_logging.
// Loggers take their level and sinks from it when they are first requested.

// Level of loggers whose name starts with no configured prefix. Initially info.
extern spdlog::level::level_enum log_default_level;
// Logger-name prefix -> level; the longest matching prefix wins. Initially empty.
extern std::map<std::string, spdlog::level::level_enum> log_level_prefixes;
// Sinks handed to every logger created from now on. Initially one colour console sink.
extern std::vector<spdlog::sink_ptr> log_sinks;

// The "Logging options" description: "log-level" and "log-file".
boost::program_options::options_description logging_options();

// Parses the command line a second time and configures logging from it.
void init_logging_from_command_line(int argc, char** argv);

// Replaces the logging configuration. `levels` is the "log-level" grammar:
// comma-separated entries, "prefix:level" or a bare default level.
void init_logging(const std::wstring& levels, bool console, const std::filesystem::path& log_file);

// The logger of that name, created on first use with the configured sinks and
// the level of the longest matching prefix. Never null; valid for the whole run.
// It writes every warning and error through to its sinks at once, so that they
// are in the log file even when the program dies right after them.
spdlog::logger* get_logger(const char* name);

// Writes through whatever every logger still holds buffered. The program calls
// it once a second, so that a kill loses at most the last second's lines below
// warning.
void flush_logs();

// Level of a level name; unknown names (the empty one included) mean off.
spdlog::level::level_enum parse_log_level(std::wstring_view name);

} // namespace quobit
