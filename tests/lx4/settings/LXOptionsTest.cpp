// The settings store: defaults of a first use, values kept across restarts, the
// strategy rules, persistence off, directories and the scrambled login.
#include "SettingsHome.h"

#include "lx4/settings/CredentialScrambling.h"
#include "lx4/settings/LXOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

// Exercises the options through their setters and getters and compares them with the registry
// values beneath. Each test creates a SettingsHome first, so that the options work on a temporary
// registry. This helper builds an instance and runs Init, which has to return 0. A later start is
// played by ending the instance, calling SettingsHome::Restart to read the registry afresh and
// calling Started again. Setters write at once when persistence is on, so several tests look at
// the registry while the instance is still alive.
std::unique_ptr<LXOptions> Started(MVBool persist = TRUE)
{
    auto options = std::make_unique<LXOptions>(nullptr, persist);
    EXPECT_EQ(options->Init(), 0);
    return options;
}

TEST(LXOptions, FirstUseGivesTheDefaultsAndRecordsItself)
{
    SettingsHome home;
    auto options = Started();
    EXPECT_TRUE(options->GetDocumentObjectNames());
    EXPECT_TRUE(options->GetDocumentHideRangeNames());
    EXPECT_TRUE(options->GetDocumentUseDefaultFormatting());
    EXPECT_TRUE(options->GetDocumentAutoFit());
    EXPECT_FALSE(options->GetAutoLoad());
    EXPECT_TRUE(options->GetErrorDisplayMessages());
    EXPECT_FALSE(options->GetErrorLogMessages());
    EXPECT_EQ(options->GetErrorLogFile(), "C:\\LX4.log");
    EXPECT_FALSE(options->GetSecurityAutoLogin());
    EXPECT_EQ(options->GetSecurityAutoLoginUserName(), "");
    EXPECT_EQ(options->GetSecurityAutoLoginPassword(), "");
    EXPECT_FALSE(options->GetDataUseDefaultUniverse());
    EXPECT_EQ(options->GetDataDefaultRepositoryName(), "");
    EXPECT_EQ(options->GetDataDefaultUniverseName(), "");
    EXPECT_TRUE(options->GetDataFirstUse());
    EXPECT_FALSE(options->GetDataForceToolbarDeletion());
    EXPECT_EQ(options->GetFileVar(), "");
    // The bit 0x10 means that the user is asked, which is why GetDocumentAskUser is true here.
    // Setting 0x12 through the setter gives rows 2 and columns 4, yet a first use has 2 and 2: the
    // defaults are loaded one by one, not worked out from the choice.
    EXPECT_EQ(options->GetNimbrelDefaultStrategy(), 0x12);
    EXPECT_TRUE(options->GetDocumentAskUser());
    EXPECT_EQ(options->GetNimbrelRowStrategy(), 2);
    EXPECT_EQ(options->GetNimbrelColumnStrategy(), 2);
    EXPECT_EQ(options->GetNimbrelCustomRowStrategy(), 2);
    EXPECT_EQ(options->GetNimbrelCustomColumnStrategy(), 2);
    ASSERT_NE(options->GetDirectoryUserDocument(), nullptr);
    ASSERT_NE(options->GetDirectoryUniverse(), nullptr);
    ASSERT_NE(options->GetDirectoryLXY(), nullptr);

    // Starts at 99, so a read that left the variable untouched could not pass for a stored 0. The
    // registry already says 0 while this instance still reports a first use: the record is meant
    // for the next start.
    DWORD value = 99;
    EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, USER_GENERAL_KEY, "First Use", value));
    EXPECT_EQ(value, 0u);
    value = 99;
    EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, USER_GENERAL_KEY, "Force Toolbar Deletion", value));
    EXPECT_EQ(value, 0u);

    // The next start is no longer the first, and a stored forced deletion is read.
    options.reset();
    // Written only after the old instance is gone, so nothing that instance does can overwrite it.
    WriteDword(HKEY_CURRENT_USER, USER_GENERAL_KEY, "Force Toolbar Deletion", 1);
    SettingsHome::Restart();
    options = Started();
    EXPECT_FALSE(options->GetDataFirstUse());
    EXPECT_TRUE(options->GetDataForceToolbarDeletion());
}

// Each value set here differs from its first-use default, so one that was not stored or not loaded
// shows up as the default.
TEST(LXOptions, StoredValuesAreReadByTheNextStart)
{
    SettingsHome home;
    {
        auto options = Started();
        options->SetDocumentObjectNames(FALSE);
        options->SetDocumentHideRangeNames(FALSE);
        options->SetDocumentUseDefaultFormatting(FALSE);
        options->SetDocumentAutoFit(FALSE);
        options->SetAutoLoad(TRUE);
        options->SetErrorDisplayMessages(FALSE);
        options->SetErrorLogMessages(TRUE);
        options->SetErrorLogFile("C:\\logs\\lx4 errors.log");
        options->SetSecurityAutoLogin(TRUE);
        options->SetDataUseDefaultUniverse(TRUE);
        options->SetDataDefaultRepositoryName("Sales");
        options->SetDataDefaultUniverseName("Sales Demo");
        options->SetFileVar("C:\\answers.var");
        // 8 lacks the bit 0x10, so the user is no longer asked, and it leaves rows and columns as
        // they are. The custom values set next, 5 and 1, are then the ones in force.
        options->SetNimbrelDefaultStrategy(8);
        options->SetNimbrelCustomRowStrategy(5);
        options->SetNimbrelCustomColumnStrategy(1);
    }
    // The block above has ended the first instance, so what follows can come only from the
    // registry.
    SettingsHome::Restart();
    auto options = Started();
    EXPECT_FALSE(options->GetDocumentObjectNames());
    EXPECT_FALSE(options->GetDocumentHideRangeNames());
    EXPECT_FALSE(options->GetDocumentUseDefaultFormatting());
    EXPECT_FALSE(options->GetDocumentAutoFit());
    EXPECT_TRUE(options->GetAutoLoad());
    EXPECT_FALSE(options->GetErrorDisplayMessages());
    EXPECT_TRUE(options->GetErrorLogMessages());
    EXPECT_EQ(options->GetErrorLogFile(), "C:\\logs\\lx4 errors.log");
    EXPECT_TRUE(options->GetSecurityAutoLogin());
    EXPECT_TRUE(options->GetDataUseDefaultUniverse());
    EXPECT_EQ(options->GetDataDefaultRepositoryName(), "Sales");
    EXPECT_EQ(options->GetDataDefaultUniverseName(), "Sales Demo");
    EXPECT_EQ(options->GetFileVar(), "C:\\answers.var");
    EXPECT_EQ(options->GetNimbrelDefaultStrategy(), 8);
    EXPECT_FALSE(options->GetDocumentAskUser());
    EXPECT_EQ(options->GetNimbrelRowStrategy(), 5);
    EXPECT_EQ(options->GetNimbrelColumnStrategy(), 1);
    EXPECT_EQ(options->GetNimbrelCustomRowStrategy(), 5);
    EXPECT_EQ(options->GetNimbrelCustomColumnStrategy(), 1);

    // Flags are DWORDs that the add-in's own start-up code reads directly.
    DWORD autoLogin = 0;
    // This flag is under the machine root, while the document flags are kept under the user's own
    // key.
    EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Auto Login", autoLogin));
    EXPECT_EQ(autoLogin, 1u);
}

// Setting a choice has three effects: the low bits may fix rows and columns, the bit 0x10 decides
// whether the user is asked, and the outcome is stored. For example 0x14 is 0x10 plus 4, which
// gives rows 4, columns 2 and asking; 0x04 gives the same pair without asking. 8 is the custom
// choice and fixes nothing.
TEST(LXOptions, PredefinedStrategyFixesRowsAndColumns)
{
    SettingsHome home;
    const struct {
        short choice;
        NB_Strategy row, column;
        bool ask;
    } cases[] = {
        {0x14, 4, 2, true},
        {0x04, 4, 2, false},
        {0x12, 2, 4, true},
        {0x02, 2, 4, false},
        {0x08, 5, 1, false},  // custom: the values in force stay
        {0x18, 5, 1, true},
    };
    for (const auto& c : cases) {
        auto options = Started();
        // The cases share one registry, so each instance starts with what the case before it
        // stored. Setting 5 and 1 first gives them a common start, and no predefined pair contains
        // either number.
        options->SetNimbrelRowStrategy(5);
        options->SetNimbrelColumnStrategy(1);
        options->SetNimbrelDefaultStrategy(c.choice);
        EXPECT_EQ(options->GetNimbrelDefaultStrategy(), c.choice);
        EXPECT_EQ(options->GetNimbrelRowStrategy(), c.row) << c.choice;
        EXPECT_EQ(options->GetNimbrelColumnStrategy(), c.column) << c.choice;
        // The getter returns an MVBool, which is turned into a real bool before the comparison.
        EXPECT_EQ(options->GetDocumentAskUser() != 0, c.ask) << c.choice;

        DWORD stored = 0;
        EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, USER_NIMBREL_KEY, "Predefined Strategy", stored));
        EXPECT_EQ(stored, (DWORD)c.choice);
        // Rows and columns have to be stored along with the choice. A start loads them as they
        // stand, so a setter that wrote the choice alone would bring back 5 and 1 next time.
        EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, USER_NIMBREL_KEY, "Row Strategy", stored));
        EXPECT_EQ(stored, (DWORD)c.row);
        EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, USER_NIMBREL_KEY, "Column Strategy", stored));
        EXPECT_EQ(stored, (DWORD)c.column);
    }
}

// A custom setter changes the custom value and the value in force together, even though the choice
// is still the default 0x12 and not 8. Each direction stands alone: setting columns to 5 leaves
// rows at 2.
TEST(LXOptions, CustomStrategySetsTheValueInForce)
{
    SettingsHome home;
    auto options = Started();
    options->SetNimbrelCustomColumnStrategy(5);
    EXPECT_EQ(options->GetNimbrelCustomColumnStrategy(), 5);
    EXPECT_EQ(options->GetNimbrelColumnStrategy(), 5);
    EXPECT_EQ(options->GetNimbrelRowStrategy(), 2);
    options->SetNimbrelCustomRowStrategy(3);
    EXPECT_EQ(options->GetNimbrelCustomRowStrategy(), 3);
    EXPECT_EQ(options->GetNimbrelRowStrategy(), 3);
}

TEST(LXOptions, StoredStrategiesLoadAsTheyAre)
{
    SettingsHome home;
    const struct {
        // The registry holds 32 bits and the option 16, so only the low half is loaded. 0x10014
        // becomes 0x14, 0x0001FFFF becomes 0xFFFF, which is -1 as a short, and 0x8008 becomes
        // -32760.
        DWORD stored;
        short loaded;
    } cases[] = {{0x10014, 0x14}, {0x0001FFFF, -1}, {0xFFFF0012, 0x12}, {0x8008, (short)0x8008}};
    for (const auto& c : cases) {
        // Written before the start, because stored strategies are picked up while the options
        // start.
        WriteDword(HKEY_CURRENT_USER, USER_NIMBREL_KEY, "Predefined Strategy", c.stored);
        // The choice says rows 4, columns 2; the stored values are loaded as they are.
        WriteDword(HKEY_CURRENT_USER, USER_NIMBREL_KEY, "Row Strategy", 1);
        WriteDword(HKEY_CURRENT_USER, USER_NIMBREL_KEY, "Column Strategy", 3);
        auto options = Started();
        EXPECT_EQ(options->GetNimbrelDefaultStrategy(), c.loaded) << std::hex << c.stored;
        EXPECT_EQ(options->GetNimbrelRowStrategy(), 1);
        EXPECT_EQ(options->GetNimbrelColumnStrategy(), 3);
    }
}

// With persistence off the setters work on the instance alone. The constructor still creates the
// registry sections, so they are checked before a setter runs and without a call to Init.
TEST(LXOptions, WithoutPersistenceNothingIsWrittenButSectionsExist)
{
    SettingsHome home;
    {
        LXOptions options(nullptr, FALSE);
        const std::pair<HKEY, const char*> sections[] = {{HKEY_CURRENT_USER, USER_GENERAL_KEY},
                                                         {HKEY_CURRENT_USER, USER_NIMBREL_KEY},
                                                         {HKEY_CURRENT_USER, USER_DIRECTORIES_KEY},
                                                         {HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY}};
        for (const auto& [root, key] : sections)
            EXPECT_TRUE(KeyExists(root, key)) << key;
        options.SetDocumentAutoFit(FALSE);
        options.SetSecurityAutoLogin(TRUE);
        options.SetSecurityAutoLoginUserName("demo");
        options.SetSecurityAutoLoginPassword("demo");
        options.SetSecurityAutoLoginSessionMode(1);
        options.SetNimbrelDefaultStrategy(0x14);
        options.SetNimbrelCustomColumnStrategy(5);
        options.SetDataFirstUse(FALSE);
        options.SetDataForceToolbarDeletion(TRUE);
        options.SetErrorLogFile("C:\\other.log");
        options.SetDirectoryLXY(MVFileManager::Instance()->CreateDirectory(MVString(home.Dir()) + "/q", TRUE));
        // The copy itself holds the values.
        EXPECT_FALSE(options.GetDocumentAutoFit());
        EXPECT_EQ(options.GetSecurityAutoLoginUserName(), "demo");
        EXPECT_EQ(options.GetNimbrelColumnStrategy(), 5);
        // SetDataFirstUse(FALSE) does not change what the running instance reports, so it still
        // counts as a first use.
        EXPECT_TRUE(options.GetDataFirstUse());
    }
    // Read after the block has ended, so a write made by the destructor would be caught as well.
    DWORD value = 0;
    std::string text;
    // First Use is missing too: without persistence, not even the first start is recorded.
    for (const char* name : {"AutoFit", "First Use", "Force Toolbar Deletion"})
        EXPECT_FALSE(ReadDword(HKEY_CURRENT_USER, USER_GENERAL_KEY, name, value)) << name;
    EXPECT_FALSE(ReadString64(HKEY_CURRENT_USER, USER_GENERAL_KEY, "Log File", text));
    // The choice 0x14 also changes rows and columns in memory, so their values are checked as well
    // as the one that was set directly.
    for (const char* name : {"Predefined Strategy", "Row Strategy", "Column Strategy", "Custom Column Strategy"})
        EXPECT_FALSE(ReadDword(HKEY_CURRENT_USER, USER_NIMBREL_KEY, name, value)) << name;
    EXPECT_FALSE(ReadString64(HKEY_CURRENT_USER, USER_DIRECTORIES_KEY, "LXY Documents", text));
    for (const char* name : {"Auto Login", "Session Mode"})
        EXPECT_FALSE(ReadDword(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, name, value)) << name;
    for (const char* name : {"User", "Password"})
        EXPECT_FALSE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, name, text)) << name;
}

// The options own the directory objects handed to them. The file manager's count of outstanding
// objects is taken before the start and has to be back at that number once the instance is gone,
// with nothing released by the test itself.
TEST(LXOptions, DirectoriesAreStoredByPathAndOwned)
{
    SettingsHome home;
    MVFileManager* files = MVFileManager::Instance();
    const long outstanding = files->GetOutstandingCount();
    const MVString queries = MVString(home.Dir()) + "/elsewhere/queries";
    {
        auto options = Started();
        // Replaces the predefined directory that the start supplied. The options have to release
        // that one now, or the count below would be one too high.
        options->SetDirectoryLXY(files->CreateDirectory(queries, TRUE));
        ASSERT_NE(options->GetDirectoryLXY(), nullptr);
        EXPECT_EQ(options->GetDirectoryLXY()->GetFullName(), queries);
        std::string stored;
        // Only the presence of the value is checked here; the path is compared after the restart,
        // once it has been loaded back.
        EXPECT_TRUE(ReadString64(HKEY_CURRENT_USER, USER_DIRECTORIES_KEY, "LXY Documents", stored));

        // Null is kept as null and writes nothing.
        options->SetDirectoryUniverse(nullptr);
        EXPECT_EQ(options->GetDirectoryUniverse(), nullptr);
        // The start had supplied a predefined universe directory, so this also shows that
        // predefined directories are not written to the registry.
        EXPECT_FALSE(ReadString64(HKEY_CURRENT_USER, USER_DIRECTORIES_KEY, "Universes", stored));
    }
    EXPECT_EQ(files->GetOutstandingCount(), outstanding);

    SettingsHome::Restart();
    auto options = Started();
    ASSERT_NE(options->GetDirectoryLXY(), nullptr);
    EXPECT_EQ(options->GetDirectoryLXY()->GetFullName(), queries);
    ASSERT_NE(options->GetDirectoryUniverse(), nullptr);  // not stored: the predefined one
    // A live instance holds its directories, so it has to go before the count is compared.
    options.reset();
    EXPECT_EQ(files->GetOutstandingCount(), outstanding);
}

TEST(LXOptions, LoginIsStoredScrambledAndReadBackPlain)
{
    SettingsHome home;
    {
        auto options = Started();
        options->SetSecurityAutoLogin(TRUE);
        options->SetSecurityAutoLoginUserName("demo");
        options->SetSecurityAutoLoginPassword("s3cret pass");
        options->SetSecurityAutoLoginSessionMode(2);
        EXPECT_EQ(options->GetSecurityAutoLoginPassword(), "s3cret pass");
    }
    // What the start-up login reads: 64-byte values that are not the plain text.
    std::string user, password;
    ASSERT_TRUE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "User", user));
    ASSERT_TRUE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Password", password));
    EXPECT_NE(user, "demo");
    EXPECT_EQ(password.find("s3cret"), std::string::npos);
    EXPECT_EQ(UnscrambleCredential(user), "demo");
    EXPECT_EQ(UnscrambleCredential(password), "s3cret pass");
    DWORD mode = 0;
    EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Session Mode", mode));
    EXPECT_EQ(mode, 2u);

    SettingsHome::Restart();
    auto options = Started();
    EXPECT_EQ(options->GetSecurityAutoLoginUserName(), "demo");
    EXPECT_EQ(options->GetSecurityAutoLoginPassword(), "s3cret pass");

    // An empty name is stored as the empty string; a name too long to read back is
    // refused and the stored one kept; a damaged stored value reads as empty.
    options->SetSecurityAutoLoginUserName("");
    ASSERT_TRUE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "User", user));
    EXPECT_EQ(user, "");
    EXPECT_FALSE(options->SetSecurityAutoLoginPassword(MVString('p', 60)));
    EXPECT_FALSE(options->SetSecurityAutoLoginUserName(MVString('u', 60)));
    EXPECT_EQ(options->GetSecurityAutoLoginPassword(), "s3cret pass");
    std::string kept;
    ASSERT_TRUE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Password", kept));
    EXPECT_EQ(kept, password);
    EXPECT_TRUE(options->SetSecurityAutoLoginPassword(MVString('p', 59)));
    ASSERT_TRUE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Password", kept));
    EXPECT_EQ(UnscrambleCredential(kept), MVString('p', 59));

    WriteString(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Password", "plain text");
    options = Started();
    EXPECT_EQ(options->GetSecurityAutoLoginPassword(), "");
}

// A random text of 1 to 59 bytes: printable only, or with control bytes (tab, line
// feed, ...) and high bytes mixed in.
std::string RandomCredential(std::mt19937& random, bool withControlBytes)
{
    std::uniform_int_distribution<int> length(1, LX_MAX_CREDENTIAL_LENGTH);
    std::uniform_int_distribution<int> printable(32, 126);
    std::uniform_int_distribution<int> any(1, 255);
    std::uniform_int_distribution<int> control(1, 31);
    const int n = length(random);
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (!withControlBytes)
            text += (char)printable(random);
        else
            text += (char)(i % 3 == 0 ? control(random) : any(random));
    }
    return text;
}

// Every credential the setters accept reads back whole through the registry file and
// the start-up login's 64-byte read; a refused one leaves the stored value as it was.
TEST(LXOptions, EveryAcceptedCredentialReadsBackWhole)
{
    SettingsHome home;
    std::mt19937 random(20261229);
    std::string stored;
    for (int round = 0; round < 2000; ++round) {
        const bool withControlBytes = round % 2 == 1;
        const std::string plain = RandomCredential(random, withControlBytes);
        std::string before;
        ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Password", before);
        {
            LXOptions options(nullptr, TRUE);
            const MVBool ok = options.SetSecurityAutoLoginPassword(plain);
            ASSERT_EQ(ok == TRUE, options.GetSecurityAutoLoginPassword() == plain) << round;
            if (!ok) {
                EXPECT_TRUE(withControlBytes) << round;  // printable texts are always stored
                ASSERT_TRUE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Password", stored));
                EXPECT_EQ(stored, before) << round;
                continue;
            }
        }
        SettingsHome::Restart();
        ASSERT_TRUE(ReadString64(HKEY_LOCAL_MACHINE, MACHINE_GENERAL_KEY, "Password", stored)) << round;
        ASSERT_EQ(UnscrambleCredential(stored), plain) << round;
        ASSERT_EQ(Started()->GetSecurityAutoLoginPassword(), plain) << round;
    }
}

}  // namespace
