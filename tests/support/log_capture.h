#pragma once

// Collects what the named loggers write while it lives, at trace level. Their own
// sinks and levels are set aside meanwhile and restored afterwards.

#include "quobit/runtime/logging.h"

#include <spdlog/sinks/ostream_sink.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace support {

class log_capture {
public:
    // `pattern` is spdlog's line format; "%l|%v" gives "level|message".
    explicit log_capture(std::initializer_list<const char*> names, const std::string& pattern = "%l|%v")
        : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_))
    {
        sink_->set_pattern(pattern);
        for (const char* name : names) {
            spdlog::logger* logger = quobit::get_logger(name);
            saved_.push_back({logger, logger->level(), logger->sinks()});
            logger->sinks() = {sink_};
            logger->set_level(spdlog::level::trace);
        }
    }

    ~log_capture()
    {
        for (auto& saved : saved_) {
            saved.logger->sinks() = saved.sinks;
            saved.logger->set_level(saved.level);
        }
    }

    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Everything written so far.
    std::string text() const { return text_.str(); }

    // The lines written so far, without their line ends.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream in(text_.str());
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

private:
    struct saved_logger {
        spdlog::logger* logger;
        spdlog::level::level_enum level;
        std::vector<spdlog::sink_ptr> sinks;
    };

    std::ostringstream text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
    std::vector<saved_logger> saved_;
};

} // namespace support
