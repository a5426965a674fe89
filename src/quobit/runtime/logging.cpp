/*
 * Turns the logging options into a process-wide configuration and creates named spdlog loggers
 * from it on demand. init_logging builds the default level, the prefix table and the sink list,
 * then moves them into the globals. get_logger reads those globals when a name is first requested
 * and registers the new logger with spdlog. A logger that already exists keeps its level and
 * sinks, so configuration has to come before the first request for a name.
 */
#include "quobit/runtime/logging.h"

#include "utf/utf8.h"

#include <boost/program_options/parsers.hpp>
#include <boost/program_options/value_semantic.hpp>
#include <boost/program_options/variables_map.hpp>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <iostream>
#include <memory>
#include <utility>

namespace po = boost::program_options;

namespace quobit {

namespace {

spdlog::sink_ptr make_console_sink()
{
    // The portable colour sink: the Windows console sink there, ANSI colours elsewhere.
    return std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
}

std::string path_to_utf8(const std::filesystem::path& path)
{
    // u8string gives char8_t units, which do not convert to std::string implicitly, so the bytes
    // are copied across.
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// Splits the level configuration at commas. "a,,b" gives three entries (the
// middle one empty); a trailing comma adds no entry, so "a," gives one.
std::vector<std::wstring_view> split_entries(std::wstring_view levels)
{
    std::vector<std::wstring_view> entries;
    if (levels.empty())
        return entries;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = levels.find(L',', pos);
        if (comma == std::wstring_view::npos) {
            entries.push_back(levels.substr(pos));
            break;
        }
        entries.push_back(levels.substr(pos, comma - pos));
        pos = comma + 1;
        // Nothing follows a comma at the very end. Stopping here keeps "a," at one entry; ","
        // alone gives one empty entry.
        if (pos == levels.size())
            break;
    }
    return entries;
}

} // namespace

spdlog::level::level_enum log_default_level = spdlog::level::info;
std::map<std::string, spdlog::level::level_enum> log_level_prefixes;
std::vector<spdlog::sink_ptr> log_sinks{make_console_sink()};

po::options_description logging_options()
{
    po::options_description options("Logging options", 80, 40);
    // "log-file" is read as a string: the library's default reading of a path
    // value would stop at the first blank.
    options.add_options()("log-level", po::value<std::string>(),
                          "Log levels config (e.g. \"prefix:trace,prefix:debug,info\")")(
        "log-file", po::value<std::string>(), "Path to log file");
    return options;
}

void init_logging_from_command_line(int argc, char** argv)
{
    std::wstring levels;
    std::filesystem::path log_file;
    try {
        po::variables_map vm;
        // The program's other options are not described here; allow_unregistered lets them pass
        // instead of making the parse throw.
        po::store(po::command_line_parser(argc, argv).options(logging_options()).allow_unregistered().run(), vm);
        po::notify(vm);
        if (vm.count("log-level"))
            levels = utf::from_utf8_lossy(vm["log-level"].as<std::string>());
        if (vm.count("log-file")) {
            const auto& file = vm["log-file"].as<std::string>();
            // Going through char8_t makes the path read the bytes as UTF-8 rather than in the
            // platform's narrow encoding.
            log_file = std::filesystem::path(std::u8string(file.begin(), file.end()));
        }
    } catch (const std::exception& e) {
        std::cerr << "Warning: ignoring the logging options: " << e.what() << "\n";
        // The exception may come after levels was filled, so both values are cleared and the
        // defaults apply as a whole: info level, console only.
        levels.clear();
        log_file.clear();
    }
    init_logging(levels, true, log_file);
}

void init_logging(const std::wstring& levels, bool console, const std::filesystem::path& log_file)
{
    spdlog::level::level_enum default_level = spdlog::level::info;
    std::map<std::string, spdlog::level::level_enum> prefixes;
    std::vector<spdlog::sink_ptr> sinks;

    // Later entries override earlier ones: "info,debug" leaves debug as the default. An empty
    // entry counts as a default level too, so "info,,net:trace" sets the default to off.
    for (std::wstring_view entry : split_entries(levels)) {
        // The first colon splits the entry: "a:b:debug" gives the prefix "a" and the unknown level
        // "b:debug", which means off.
        const std::size_t colon = entry.find(L':');
        if (colon != std::wstring_view::npos)
            prefixes[utf::to_utf8_lossy(entry.substr(0, colon))] = parse_log_level(entry.substr(colon + 1));
        else
            default_level = parse_log_level(entry);
    }

    if (console)
        sinks.push_back(make_console_sink());

    if (!log_file.empty()) {
        const std::string file = path_to_utf8(log_file);
        try {
            // The false argument appends to an existing file instead of truncating it, so the
            // lines of earlier runs stay.
            sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, false));
        } catch (const std::exception& e) {
            // A missing log file must not stop the program: carry on without it.
            std::cerr << "Warning: cannot open log file \"" << file << "\" (" << e.what()
                      << "); logging continues without it\n";
        }
    }

    // The globals change only after the parsing and the opening of sinks, so an exception on the
    // way leaves the previous configuration whole.
    log_default_level = default_level;
    log_level_prefixes = std::move(prefixes);
    log_sinks = std::move(sinks);
}

spdlog::logger* get_logger(const char* name)
{
    if (auto existing = spdlog::get(name))
        return existing.get();

    std::shared_ptr<spdlog::logger> logger;
    // With neither a console nor a usable log file there are no sinks; the null sink still gives
    // callers a working logger.
    if (log_sinks.empty())
        logger = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::null_sink_st>());
    else
        logger = std::make_shared<spdlog::logger>(name, log_sinks.begin(), log_sinks.end());

    const std::string_view logger_name(name);
    spdlog::level::level_enum level = log_default_level;
    std::size_t best_length = 0;
    // With "net" at debug and "net.http" at trace, "net.http.client" gets trace, whatever the
    // order of the map. An empty prefix never exceeds the starting length 0, so ":debug" has no
    // effect.
    for (const auto& [prefix, prefix_level] : log_level_prefixes) {
        if (prefix.size() > best_length && logger_name.starts_with(prefix)) {
            best_length = prefix.size();
            level = prefix_level;
        }
    }
    logger->set_level(level);
    // A log is read after a crash or a kill, when nothing flushes it any more.
    logger->flush_on(spdlog::level::warn);

    // The registry shares ownership of the logger, which keeps the returned raw pointer valid
    // after the local shared pointer is gone.
    spdlog::register_logger(logger);
    return logger.get();
}

void flush_logs()
{
    // Reaches the loggers through spdlog's registry, where get_logger puts each one it creates.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
}

spdlog::level::level_enum parse_log_level(std::wstring_view name)
{
    static const std::pair<std::wstring_view, spdlog::level::level_enum> names[] = {
        {L"trace", spdlog::level::trace},  {L"debug", spdlog::level::debug},       {L"info", spdlog::level::info},
        {L"warning", spdlog::level::warn}, {L"warn", spdlog::level::warn},         {L"error", spdlog::level::err},
        {L"err", spdlog::level::err},      {L"critical", spdlog::level::critical}, {L"off", spdlog::level::off},
    };
    // The match is exact and case-sensitive: "Info", or "debug" with a leading blank, falls
    // through to off.
    for (const auto& [level_name, level] : names) {
        if (name == level_name)
            return level;
    }
    return spdlog::level::off;
}

} // namespace quobit
