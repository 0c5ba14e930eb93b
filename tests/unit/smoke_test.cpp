/*
 * Checks that the poll frame built for unit text "05" matches the expected bytes exactly.
 */
#include <gtest/gtest.h>

#include "protocol/frames.h"

TEST(Frames, PollFrameForUnit5) {
    EXPECT_EQ(corvanta::buildPollFrame("05"), std::string("\x01" "05\x02\x05\x03"));
}
