// The memory file: filled from caller bytes, read back through its streams, rewound.
#include <plinth/MVMemory.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(MVMemory, FillReadRewindAndGrow)
{
    char bytes[] = "abcdef";
    MVMemory mem(0, 0);
    EXPECT_EQ(mem.GetSize(), 0u);
    EXPECT_EQ(mem.GetData(), nullptr);
    ASSERT_TRUE(mem.Fill(bytes, 6, FALSE));
    std::memset(bytes, 'x', 6);  // the memory file holds its own copy
    MVMemoryInputStream in(&mem);
    char got[4] = {};
    ASSERT_TRUE(in.ReadNBytes(got, 3));
    EXPECT_STREQ(got, "abc");
    EXPECT_FALSE(in.ReadNBytes(got, 4));  // only three left: nothing is read
    EXPECT_EQ(mem.GetRemaining(), 3u);
    mem.Rewind();
    ASSERT_TRUE(in.ReadNBytes(got, 3));
    EXPECT_STREQ(got, "abc");

    MVMemoryOutputStream out(&mem);
    ASSERT_TRUE(out.WriteNBytes("gh", 2));
    EXPECT_EQ(mem.GetSize(), 8u);
    EXPECT_EQ(std::memcmp(mem.GetData(), "abcdefgh", 8), 0);
    EXPECT_FALSE(mem.Fill(nullptr, 3));

    MVNullInputStream nullIn;
    EXPECT_TRUE(nullIn.ReadNBytes(got, 2));
    MVNullOutputStream nullOut;
    EXPECT_TRUE(nullOut.WriteNBytes("x", 1));
}
