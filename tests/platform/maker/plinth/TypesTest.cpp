// MVSuccess against MVBool, as every caller of the maker's libraries tests it.
#include <plinth/MVTypes.h>

#include <gtest/gtest.h>

TEST(MVSuccess, ComparesWithTruthValues)
{
    MVSuccess none;  // built without a result: a failure
    MVSuccess ok(1), failed(0), odd(7);
    EXPECT_TRUE(FALSE == none);
    EXPECT_TRUE(TRUE == ok);
    EXPECT_TRUE(FALSE == failed);
    EXPECT_TRUE(TRUE == odd);  // any non-zero code is a success, stored as 1
    EXPECT_EQ(odd.GetCode(), 1);
    EXPECT_TRUE(ok != FALSE);
    EXPECT_FALSE(failed);
    failed = 1;
    EXPECT_TRUE(failed);
}
