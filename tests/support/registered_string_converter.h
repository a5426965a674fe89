#pragma once

#include "quobit/runtime/qt_string_converter.h"

#include <gtest/gtest.h>

#include <optional>

namespace support {

// Keeps the toolkit's string converter registered for every test, as the
// program's main does for the whole run. Installed by the test mains. A test
// of the registry itself may register and drop converters of its own; the
// next test starts with this one registered again.
class registered_string_converter : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!quobit::string_converter::instance())
            converter_.emplace();
    }

private:
    std::optional<quobit::qt_string_converter> converter_;
};

} // namespace support
