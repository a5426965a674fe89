#pragma once

#include "quobit/logging.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace support {

// Catches what a logger writes while it lives, one line per record in the
// spdlog pattern given (by default "level|message|source file"; "%!" is the
// function of the record's source location).
class log_capture {
public:
    explicit log_capture(const char* name, const std::string& pattern = "%l|%v|%s")
        : logger_(quobit::get_logger(name)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256))
    {
        sink_->set_pattern(pattern);
        logger_->sinks().push_back(sink_);
    }

    ~log_capture()
    {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }

    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // The records caught so far, oldest first, without their line ends.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines = sink_->last_formatted();
        for (std::string& line : lines)
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
        return lines;
    }

private:
    spdlog::logger* logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

} // namespace support
