// The stored form of the automatic-login credentials: lengths, round trips, a new form
// on each write, and damaged values read back as the empty text.
#include "SettingsHome.h"

#include "lx4/settings/CredentialScrambling.h"

#include <gtest/gtest.h>

#include <fstream>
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

// Control bytes are the only characters an offset can turn into a zero byte, which
// would cut the registry string: the start byte is redrawn until none does, and a
// text that no start byte keeps whole is refused.
TEST(CredentialScrambling, ControlBytesNeverScrambleToZero)
{
    SettingsHome home;
    std::mt19937 random(99);
    std::uniform_int_distribution<int> control(1, 31);
    std::uniform_int_distribution<int> length(1, LX_MAX_CREDENTIAL_LENGTH);
    for (int round = 0; round < 2000; ++round) {
        std::string plain;
        for (int i = length(random); i > 0; --i)
            plain += (char)control(random);
        // A few texts of control bytes alone meet a zero from every start byte: those
        // are refused, every other one stored without a zero and read back whole.
        const std::string stored = ScrambleCredential(plain).str();
        if (!CanScrambleCredential(plain)) {
            EXPECT_EQ(stored, "") << round;
            continue;
        }
        ASSERT_EQ(stored.find('\0'), std::string::npos) << round;
        ASSERT_EQ(UnscrambleCredential(stored), plain) << round;
    }
}

TEST(CredentialScrambling, TextsThatCannotBeStoredAreRefused)
{
    SettingsHome home;
    ASSERT_TRUE(CanScrambleCredential("demo"));  // makes the key file
    EXPECT_FALSE(CanScrambleCredential(""));
    EXPECT_FALSE(CanScrambleCredential(std::string("de\0mo", 5)));
    EXPECT_EQ(ScrambleCredential(std::string("de\0mo", 5)), "");

    // A key whose offsets are all -9 turns every tab into a zero byte, whatever the
    // start byte: such a text is refused, the others still stored.
    std::string key = "offsets";
    for (int i = 0; i < 26; ++i)
        key += " -9";
    key += "\nmask 196 60\n";
    std::ofstream(home.Dir() + "/registry/scramble.key") << key;
    EXPECT_FALSE(CanScrambleCredential("a\tb"));
    EXPECT_EQ(ScrambleCredential("a\tb"), "");
    EXPECT_TRUE(CanScrambleCredential("a\nb"));
    EXPECT_EQ(UnscrambleCredential(ScrambleCredential("a\nb")), "a\nb");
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
