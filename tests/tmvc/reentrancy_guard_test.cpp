/*
 * Checks that a guard on a caller's bool sets it for its own scope and on leaving puts back the
 * value it found.
 */
#include "tmvc/reentrancy_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tmvc {
namespace {

TEST(reentrancy_guard, holds_the_flag_and_restores_it_when_nested_or_thrown_through)
{
    bool running = false;
    {
        const reentrancy_guard outer(running);
        EXPECT_TRUE(running);
        {
            const reentrancy_guard inner(running);
            EXPECT_TRUE(running);
        }
        EXPECT_TRUE(running) << "the inner guard's end leaves the outer one's mark";
    }
    EXPECT_FALSE(running);

    bool recording = true;
    try {
        // The second argument is the value held, so a flag that starts true drops to false and
        // unwinding brings true back.
        const reentrancy_guard paused(recording, false);
        EXPECT_FALSE(recording);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {}
    EXPECT_TRUE(recording);
}

} // namespace
} // namespace tmvc
