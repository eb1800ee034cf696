// The tools library's start and stop and its mode.
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

TEST(MVTools, StartStopAndMode)
{
    EXPECT_EQ(MVToolsGetMode(), 0);
    EXPECT_FALSE(MVToolsTerm());  // nothing to stop
    EXPECT_TRUE(MVToolsInit());
    EXPECT_TRUE(MVToolsIsStarted());
    EXPECT_TRUE(MVToolsTerm());
    EXPECT_FALSE(MVToolsIsStarted());
    MVToolsSetMode(3);
    EXPECT_EQ(MVToolsGetMode(), 3);
    MVToolsSetMode(0);
}
