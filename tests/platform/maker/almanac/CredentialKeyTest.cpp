// The credential key setting: written with the default when absent, owner-only, read
// back as written, and refused (never overwritten) when damaged.
#include "TempHome.h"

#include <almanac/MVCredentialKey.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

bool SameKey(const MVCredentialKey& a, const MVCredentialKey& b)
{
    return std::memcmp(a.offsets, b.offsets, sizeof a.offsets) == 0 && a.maskModulus == b.maskModulus &&
           a.maskBase == b.maskBase;
}

void ExpectSound(const MVCredentialKey& key)
{
    // Every printable or high character stays away from zero, and the length mask
    // within 60..255.
    for (signed char offset : key.offsets) {
        EXPECT_LE(offset, -1);
        EXPECT_GE(offset, -31);
    }
    EXPECT_GE(key.maskModulus, 1u);
    EXPECT_GE(key.maskBase, 60u);
    EXPECT_LE(key.maskBase + key.maskModulus - 1, 255u);
}

// The key of a new home is drawn at random when its file is first made, so that no
// two machines share one and none uses the key built into the program.
TEST(CredentialKey, NewHomeDrawsAKeyOfItsOwn)
{
    MVCredentialKey first{}, second{}, again{};
    {
        TempHome home;
        const std::string file = home.Path("registry/scramble.key");
        EXPECT_EQ(TempHome::Mode(file), -1);
        ASSERT_TRUE(MVPrfAppl_GetCredentialKey(first));
        EXPECT_EQ(TempHome::Mode(file), 0600);
        ASSERT_TRUE(MVPrfAppl_GetCredentialKey(again));  // read back as written
        EXPECT_TRUE(SameKey(first, again));
    }
    {
        TempHome home;
        ASSERT_TRUE(MVPrfAppl_GetCredentialKey(second));
    }
    ExpectSound(first);
    ExpectSound(second);
    ExpectSound(MVPrfAppl_TestCredentialKey());
    EXPECT_FALSE(SameKey(first, MVPrfAppl_TestCredentialKey()));
    EXPECT_FALSE(SameKey(second, MVPrfAppl_TestCredentialKey()));
    EXPECT_FALSE(SameKey(first, second));
}

TEST(CredentialKey, StoredKeyIsRead)
{
    TempHome home;
    MVCredentialKey key{};
    ASSERT_TRUE(MVPrfAppl_GetCredentialKey(key));  // makes the folder and the file
    std::string text = "# a machine of its own\noffsets";
    for (int i = 0; i < MVCredentialKey::OffsetCount; ++i)
        text += " " + std::to_string(-1 - i);
    text += "\nmask 100 70\n";
    Write(home.Path("registry/scramble.key"), text);
    ASSERT_TRUE(MVPrfAppl_GetCredentialKey(key));
    EXPECT_EQ(key.offsets[0], -1);
    EXPECT_EQ(key.offsets[25], -26);
    EXPECT_EQ(key.maskModulus, 100u);
    EXPECT_EQ(key.maskBase, 70u);
}

TEST(CredentialKey, DamagedKeyIsRefusedAndKept)
{
    const std::string offsets26 = "offsets -1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11 -12 -13 -14 -15 -16 -17 -18 "
                                  "-19 -20 -21 -22 -23 -24 -25 -26";
    const std::string damaged[] = {
        "",                                            // nothing
        offsets26 + "\n",                              // no mask
        "mask 196 60\n",                               // no offsets
        "offsets -1 -2 -3\nmask 196 60\n",             // too few offsets
        offsets26 + " -27\nmask 196 60\n",             // too many
        offsets26.substr(0, offsets26.size() - 3) + " 0\nmask 196 60\n",  // a zero offset
        offsets26.substr(0, offsets26.size() - 3) + " -32\nmask 196 60\n",
        offsets26 + "\nmask 196 59\n",                 // mask could fall below 60
        offsets26 + "\nmask 197 60\n",                 // mask could pass 255
        offsets26 + "\nmask 196 60\nextra 1\n",
        offsets26 + "\nmask x 60\n",
    };
    for (const std::string& text : damaged) {
        TempHome home;
        MVCredentialKey key{};
        ASSERT_TRUE(MVPrfAppl_GetCredentialKey(key));
        const std::string file = home.Path("registry/scramble.key");
        Write(file, text);
        key.maskBase = 99;
        EXPECT_FALSE(MVPrfAppl_GetCredentialKey(key)) << text;
        EXPECT_EQ(key.maskBase, 99u);
        EXPECT_EQ(ReadAll(file), text);
    }
}

}  // namespace
