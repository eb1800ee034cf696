// The stored form of the automatic-login credentials: lengths, round trips, a new form
// on each write, and damaged values read back as the empty text.
#include "SettingsHome.h"

#include "lx4/settings/CredentialScrambling.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Printable(int length, std::mt19937& random)
{
    std::uniform_int_distribution<int> ch(32, 126);
    std::string text;
    for (int i = 0; i < length; ++i)
        text += (char)ch(random);
    return text;
}

TEST(CredentialScrambling, EmptyStaysEmpty)
{
    SettingsHome home;
    EXPECT_EQ(ScrambleCredential(""), "");
    EXPECT_EQ(UnscrambleCredential(""), "");
}

TEST(CredentialScrambling, StoredLengthGrowsByFours)
{
    SettingsHome home;
    const struct { int plain, stored; } cases[] = {{1, 6}, {3, 6}, {4, 10}, {7, 10}, {8, 14}, {59, 62}};
    for (const auto& c : cases)
        EXPECT_EQ(ScrambleCredential(MVString('x', c.plain)).str().size(), (size_t)c.stored) << c.plain;
}

TEST(CredentialScrambling, EveryLengthRoundTrips)
{
    SettingsHome home;
    std::mt19937 random(1234);
    for (int n = 1; n <= LX_MAX_CREDENTIAL_LENGTH; ++n) {
        const std::string plain = Printable(n, random);
        const std::string stored = ScrambleCredential(plain).str();
        ASSERT_EQ((int)stored.size(), 4 * (n / 4) + 6) << plain;
        // Written as a registry string, so no byte of it may be zero; the start byte
        // and the padding are printable.
        for (char c : stored)
            EXPECT_NE(c, '\0') << plain;
        EXPECT_TRUE(stored[1] >= 32 && stored[1] <= 96) << plain;
        for (int i = n + 2; i < (int)stored.size(); ++i)
            EXPECT_TRUE(stored[i] >= 32 && stored[i] <= 96) << plain;
        EXPECT_EQ(UnscrambleCredential(stored), plain);
    }
}

TEST(CredentialScrambling, TextsBeyondAsciiRoundTrip)
{
    SettingsHome home;
    for (const char* plain : {"Grüße", "東京", "\x7f\x80\xff", " "}) {
        const MVString stored = ScrambleCredential(plain);
        EXPECT_EQ(UnscrambleCredential(stored), plain);
        EXPECT_EQ(stored.str().find('\0'), std::string::npos);
    }
}

TEST(CredentialScrambling, EachWriteGivesANewForm)
{
    SettingsHome home;
    const MVString first = ScrambleCredential("password");
    const MVString second = ScrambleCredential("password");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.str().find("password"), std::string::npos);
    EXPECT_EQ(UnscrambleCredential(first), "password");
    EXPECT_EQ(UnscrambleCredential(second), "password");
}

TEST(CredentialScrambling, TooLongIsRefused)
{
    SettingsHome home;
    EXPECT_TRUE(CanScrambleCredential(MVString('p', 59)));
    EXPECT_FALSE(CanScrambleCredential(MVString('p', 60)));
    EXPECT_EQ(ScrambleCredential(MVString('p', 60)), "");
}

TEST(CredentialScrambling, DamagedFormsReadBackEmpty)
{
    SettingsHome home;
    const std::string stored = ScrambleCredential("demo1234").str();  // 14 characters
    ASSERT_EQ(UnscrambleCredential(stored), "demo1234");

    std::string lengthOff = stored;
    lengthOff[0] = (char)(lengthOff[0] ^ 0x10);  // says 8 +/- 16 characters
    std::string zeroLength = stored;
    zeroLength[0] = (char)(zeroLength[0] ^ 8);  // says 0 characters
    const std::string damaged[] = {
        stored.substr(0, 13),   // cut short
        stored + "A",           // grown
        stored.substr(0, 5),    // shorter than any stored form
        std::string(63, 'A'),   // longer than any stored form
        std::string(300, 'A'),  // far past the old buffers
        lengthOff,
        zeroLength,
        "demo1234",             // plain text where a stored form belongs
    };
    for (const std::string& value : damaged)
        EXPECT_EQ(UnscrambleCredential(value), "") << value.size();
}

TEST(CredentialScrambling, KeyComesFromTheMachineSetting)
{
    SettingsHome home;
    const MVString stored = ScrambleCredential("demo");
    const std::string keyFile = home.Dir() + "/registry/scramble.key";
    ASSERT_TRUE(std::filesystem::exists(keyFile));
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A damaged key: nothing can be scrambled, nothing read back.
    std::filesystem::resize_file(keyFile, 3);
    EXPECT_FALSE(CanScrambleCredential("demo"));
    EXPECT_EQ(ScrambleCredential("demo"), "");
    EXPECT_EQ(UnscrambleCredential(stored), "");
}

}  // namespace
