// The options dialog played by the scripted driver over a logged-in manager: what each
// General control writes on OK, what Cancel leaves, the rights and the restricted user,
// the language, the default universe, and the Directories tab's folders and files.
#include "lx4/dialogs/OptionsDialog.h"
#include "lx4/settings/LXOptions.h"

#include "../addin/ManagerFixture.h"

#include <almanac/MVLanguages.h>
#include <easel/Controls.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// These are the tabs' dialog template ids, which the script uses to address a control. Their
// numeric order is not the tab order: General, 4505, comes first.
enum : unsigned short { kGeneral = 4505, kDirectories = 4504 };

// Keeps the enabled state of the current tab's controls when the dialog ends.
class OptionsProbe : public LXOptionDialog {
public:
    using LXOptionDialog::LXOptionDialog;

    // The states are copied before the base handler runs, and just for the tab that is current at
    // that moment. With no current tab the map stays empty.
    void OnTerminate() override
    {
        if (MVTab* tab = GetCurrentTab())
            for (const auto& c : tab->GetControls())
                enabled[c->GetId()] = c->IsEnabled() != 0;
        LXOptionDialog::OnTerminate();
    }

    // Keyed by control id. Reading an id that was not recorded yields false, the same as a grey
    // control.
    std::map<unsigned short, bool> enabled;
};

// Builds the full list of rights and drops one from it, so a guard case differs from an ordinary
// user in that single right.
std::vector<long> RightsWithout(long right)
{
    std::vector<long> rights = server::AllRights();
    rights.erase(std::remove(rights.begin(), rights.end(), right), rights.end());
    return rights;
}

// Matches by substring, so a test can look for a control id or a phrase without depending on the
// driver's full message.
bool AnyFailureMentions(const std::vector<std::string>& failures, const std::string& text)
{
    for (const std::string& f : failures)
        if (f.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

class OptionsDialog : public ManagerFixture {
protected:
    // The language is put back before the base fixture is torn down.
    void TearDown() override
    {
        // The language is process-wide: later cases start in English again.
        MVSetCurrentLanguage("English", "en");
        ManagerFixture::TearDown();
    }

    // The live options of the logged-in manager. Tests compare them with Stored() to tell a change
    // in memory from one that was written.
    LXOptions* Options() { return manager->GetOptions(); }

    // The options as the next start reads them from the registry.
    static std::unique_ptr<LXOptions> Stored()
    {
        // A new object is built per call, so a result taken before a dialog run does not show what
        // that run wrote.
        auto stored = std::make_unique<LXOptions>(nullptr, FALSE);
        stored->Init();
        return stored;
    }

    // Plays the queued script and returns the id of the button that closed the dialog, 1 for OK
    // and 2 for Cancel. A probe is run as it was built by the caller; without one, a dialog over
    // the live options is made here.
    int Run(OptionsProbe* probe = nullptr)
    {
        if (probe)
            return probe->RunModal();
        LXOptionDialog dialog(client, Options(), FALSE);
        return dialog.RunModal();
    }
};

TEST_F(OptionsDialog, EachGeneralCheckBoxWritesItsOptionOnOK)
{
    LoginAs("ann", "Secret-1");
    struct Case {
        unsigned short control;
        MVBool (LXOptions::*get)() const;
    };
    const Case cases[] = {
        {1030, &LXOptions::GetDocumentObjectNames},   {1031, &LXOptions::GetDocumentAutoFit},
        {1032, &LXOptions::GetDocumentHideRangeNames}, {1036, &LXOptions::GetDocumentUseDefaultFormatting},
        {1042, &LXOptions::GetAutoLoad},               {1041, &LXOptions::GetErrorDisplayMessages},
        {1043, &LXOptions::GetErrorLogMessages},
    };
    // A click toggles the box, so the expected value is the opposite of the one read just before.
    // This works for options that start on as well as for those that start off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        bool before = (Options()->*c.get)() != 0;
        script.Click(kGeneral, c.control).Click(kGeneral, 1);
        ASSERT_EQ(Run(), 1);
        EXPECT_EQ((Options()->*c.get)() != 0, !before);
        // The temporary from Stored() lives until the end of this full expression, which keeps the
        // raw pointer valid for the getter call.
        EXPECT_EQ((Stored().get()->*c.get)() != 0, !before);
    }
}

TEST_F(OptionsDialog, CancelWritesNothing)
{
    LoginAs("ann", "Secret-1");
    MVString logFile = Options()->GetErrorLogFile();
    // Check boxes, a text field and radios are all touched, so the kinds of control on the tab are
    // covered by one Cancel.
    script.Click(kGeneral, 1030).Click(kGeneral, 1043).Type(kGeneral, 1048, "C:\\other.log")
        .Radio(kGeneral, 1046).Radio(kGeneral, 1051).Click(kGeneral, 2);
    ASSERT_EQ(Run(), 2);

    auto stored = Stored();
    // The same expectations hold for the live object and for a freshly read one: Cancel must
    // change neither memory nor registry.
    for (LXOptions* options : {Options(), stored.get()}) {
        EXPECT_TRUE(options->GetDocumentObjectNames());
        EXPECT_FALSE(options->GetErrorLogMessages());
        EXPECT_EQ(options->GetErrorLogFile(), logFile);
        EXPECT_FALSE(options->GetDataUseDefaultUniverse());
    }
    // The automatic login of the start-up stays as it was stored.
    EXPECT_TRUE(stored->GetSecurityAutoLogin());
}

TEST_F(OptionsDialog, LogFileIsChosenAndKeptWhenLoggingIsTurnedOff)
{
    LoginAs("ann", "Secret-1");
    std::string chosen = (home.path() / "errors.log").string();
    // The box is ticked before the button is pressed, because 1049 is grey while logging is off.
    // ChooseFile supplies the answer to the file dialog that the button opens.
    script.Click(kGeneral, 1043).Click(kGeneral, 1049).ChooseFile(chosen).Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    EXPECT_TRUE(Options()->GetErrorLogMessages());
    EXPECT_EQ(Options()->GetErrorLogFile(), chosen.c_str());

    // Unticked: the path and its button grey, and the stored path stays.
    OptionsProbe probe(client, Options(), FALSE);
    // The first run left logging on, so the same click now turns it off.
    script.Click(kGeneral, 1043).Click(kGeneral, 1);
    ASSERT_EQ(Run(&probe), 1);
    EXPECT_FALSE(probe.enabled[1048]);
    EXPECT_FALSE(probe.enabled[1049]);
    EXPECT_FALSE(Options()->GetErrorLogMessages());
    EXPECT_EQ(Stored()->GetErrorLogFile(), chosen.c_str());
}

TEST_F(OptionsDialog, AutomaticLoginStoresTheRunningSessionsCredentials)
{
    LoginAs("ann", "Secret-1");
    // Radio 1046 turns the automatic login off and 1047 turns it on. Switching it off first makes
    // the second run a real change.
    script.Radio(kGeneral, 1046).Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(Stored()->GetSecurityAutoLogin());

    // Other credentials stored meanwhile give way to the session's own.
    Options()->SetSecurityAutoLoginUserName("someone");
    Options()->SetSecurityAutoLoginPassword("else");
    // Turning the login on again must overwrite the pair set just above with the name and password
    // used in LoginAs.
    script.Radio(kGeneral, 1047).Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    auto stored = Stored();
    EXPECT_TRUE(stored->GetSecurityAutoLogin());
    EXPECT_EQ(stored->GetSecurityAutoLoginUserName(), "ann");
    EXPECT_EQ(stored->GetSecurityAutoLoginPassword(), "Secret-1");
}

// Turning the automatic login off takes the stored credentials away with it.
TEST_F(OptionsDialog, AutomaticLoginTurnedOffKeepsNoCredentials)
{
    LoginAs("ann", "Secret-1");
    ASSERT_TRUE(Stored()->GetSecurityAutoLogin());
    script.Radio(kGeneral, 1046).Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    auto stored = Stored();
    EXPECT_FALSE(stored->GetSecurityAutoLogin());
    EXPECT_EQ(stored->GetSecurityAutoLoginUserName(), "");
    EXPECT_EQ(stored->GetSecurityAutoLoginPassword(), "");
    MVString raw;
    MachineGeneral()->GetStringValue("Password", raw);
    EXPECT_TRUE(raw.IsEmpty());
    MachineGeneral()->GetStringValue("User", raw);
    EXPECT_TRUE(raw.IsEmpty());
}

// A session whose password is too long to be kept: the stored login would stay stale,
// so automatic login is turned off, keeping no credentials, and the user is told.
TEST_F(OptionsDialog, APasswordTooLongToKeepTurnsTheAutomaticLoginOff)
{
    LoginAs("ann", "Secret-1");
    script.Radio(kGeneral, 1047).Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    ASSERT_TRUE(Stored()->GetSecurityAutoLogin());

    const std::string longPassword(60, 'p');
    home.addUser("bob", longPassword, server::AllRights());
    script.Type(7310, 1001, "bob").Type(7310, 1002, longPassword).Click(7310, 1);
    ASSERT_EQ(manager->Login(0), 0);
    ASSERT_EQ(manager->IsLoggedIn(), 1);

    script.Radio(kGeneral, 1047).Click(kGeneral, 1).Answer(1);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(script.BoxTexts(), std::vector<std::string>{MVLoadResourceString(4786).str()});
    auto stored = Stored();
    EXPECT_FALSE(stored->GetSecurityAutoLogin());
    EXPECT_EQ(stored->GetSecurityAutoLoginUserName(), "");
    EXPECT_EQ(stored->GetSecurityAutoLoginPassword(), "");  // not the old one
    EXPECT_EQ(Options()->GetSecurityAutoLoginPassword(), "");
}

// A credential refused for another reason than its length (a key file that cannot be
// read, a short password of two-byte letters) is not reported as a text of more than
// 59 characters.
TEST_F(OptionsDialog, ARefusedCredentialIsNotCalledTooLongWhenItIsNot)
{
    LoginAs("ann", "Secret-1");
    std::ofstream((home.path() / "registry" / "scramble.key").string()) << "damaged\n";
    script.Radio(kGeneral, 1047).Click(kGeneral, 1).Answer(1);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(script.BoxTexts().size(), 1u);
    EXPECT_EQ(script.BoxTexts()[0].find("at most 59 characters"), std::string::npos) << "an 8-character password";

    std::filesystem::remove(home.path() / "registry" / "scramble.key");
    std::string accented;
    for (int i = 0; i < 30; ++i)
        accented += "\xC3\xA9";  // 30 characters, 60 bytes
    home.addUser("bob", accented, server::AllRights());
    script.Type(7310, 1001, "bob").Type(7310, 1002, accented).Click(7310, 1);
    ASSERT_EQ(manager->Login(0), 0);
    script.Radio(kGeneral, 1047).Click(kGeneral, 1).Answer(1);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(script.BoxTexts().size(), 2u);
    EXPECT_EQ(script.BoxTexts()[1].find("at most 59 characters"), std::string::npos) << "a 30-character password";
}

// A user with some rights logs in (the start-up stores an automatic login that is on),
// turns the login off where the tab lets them, toggles Auto Load where it may, and
// untick Display Object Names, which every user may change.
struct GuardCase {
    const char* user;
    std::vector<long> rights;
    // Whether the login radios can be used; it also decides whether the script tries to turn the
    // login off.
    bool loginEnabled;
    bool autoLoadEnabled;
    // The stored login expected after OK. It is separate from loginEnabled because the restricted
    // user can work the radios and still leaves the stored login on.
    bool loginStoredOn;
};

class OptionsGuards : public OptionsDialog {
protected:
    void Check(const GuardCase& c)
    {
        home.addUser(c.user, "Secret-9", c.rights);
        LoginAs(c.user, "Secret-9");
        bool autoLoad = Options()->GetAutoLoad() != 0;

        OptionsProbe probe(client, Options(), FALSE);
        if (c.loginEnabled)
            script.Radio(kGeneral, 1046);
        if (c.autoLoadEnabled)
            script.Click(kGeneral, 1042);
        script.Click(kGeneral, 1030).Click(kGeneral, 1);
        ASSERT_EQ(Run(&probe), 1);

        EXPECT_EQ(probe.enabled[1034], c.loginEnabled);
        EXPECT_EQ(probe.enabled[1046], c.loginEnabled);
        EXPECT_EQ(probe.enabled[1047], c.loginEnabled);
        EXPECT_EQ(probe.enabled[1042], c.autoLoadEnabled);
        auto stored = Stored();
        EXPECT_EQ(stored->GetSecurityAutoLogin() != 0, c.loginStoredOn);
        // A login turned off keeps no user name.
        EXPECT_EQ(stored->GetSecurityAutoLoginUserName(), c.loginStoredOn ? c.user : "");
        EXPECT_EQ(stored->GetAutoLoad() != 0, c.autoLoadEnabled ? !autoLoad : autoLoad);
        EXPECT_FALSE(stored->GetDocumentObjectNames());
    }
};

TEST_F(OptionsGuards, WithoutTheLoginRightTheLoginChoiceIsGreyAndKept)
{
    // Without right 121 the script leaves the radios alone, so the login stored at start-up stays
    // on while Auto Load is toggled.
    Check({"carl", RightsWithout(121), false, true, true});
}

TEST_F(OptionsGuards, WithoutTheAutoLoadRightAutoLoadIsGreyAndKept)
{
    // Without right 122 the roles swap: the login is turned off and stored so, and Auto Load keeps
    // the value it had.
    Check({"dora", RightsWithout(122), true, false, false});
}

TEST_F(OptionsGuards, TheRestrictedUserNeverChangesTheAutomaticLogin)
{
    // The radios are enabled and the script does choose off, yet the stored login is expected to
    // stay on. The protection therefore cannot rest on grey controls alone.
    Check({"TARN", server::AllRights(), true, true, true});
}

TEST_F(OptionsDialog, WithoutManagerTheRightOptionsAreNotWritten)
{
    // With no global manager, the controls tied to a right stay enabled and accept the clicks, but
    // their options must not reach the registry.
    g_pLXManager = nullptr;
    LXOptions options(nullptr, TRUE);
    options.Init();
    OptionsProbe probe(nullptr, &options, FALSE);
    script.Click(kGeneral, 1042).Radio(kGeneral, 1047).Click(kGeneral, 1);
    ASSERT_EQ(probe.RunModal(), 1);
    // The global is restored before the stored options are read and before the fixture is torn
    // down.
    g_pLXManager = manager;
    EXPECT_TRUE(probe.enabled[1042]);
    EXPECT_TRUE(probe.enabled[1047]);
    EXPECT_FALSE(Stored()->GetAutoLoad());
    EXPECT_FALSE(Stored()->GetSecurityAutoLogin());
}

TEST_F(OptionsDialog, ChosenLanguageBecomesCurrentAndIsRecorded)
{
    LoginAs("ann", "Secret-1");
    // Answer(1) closes the message box shown after a change of language; its text is checked
    // against string 5055 below.
    script.Select(kGeneral, 1054, "French").Click(kGeneral, 1).Answer(1);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(MVGetCurrentLanguage().Name, "French");
    EXPECT_EQ(script.BoxTexts(), std::vector<std::string>{MVLoadResourceString(5055).str()});

    // English is set in memory first, so French can come back just from the recorded user
    // preference and not from the earlier run.
    MVSetCurrentLanguage("English", "en");
    ASSERT_TRUE(TRUE == MVPrfUser_LoadLanguage());
    EXPECT_EQ(MVGetCurrentLanguage().Name, "French");

    // The same language again changes nothing and says nothing.
    script.Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    // The list of boxes carries over from the first run, so a size of 1 means that this run added
    // none.
    EXPECT_EQ(script.BoxTexts().size(), 1u);
}

TEST_F(OptionsDialog, DefaultUniverseIsTheComboEntryOnOK)
{
    // The user is added before the universes that name it, and both before the login.
    home.addUser("ann", "Secret-1", server::AllRights());
    home.addSalesUniverse("Sales", "Orders", {"ann"}, 1, "Order book");
    home.addSalesUniverse("Finance", "Ledger", {"ann"}, 1, "General ledger");
    LoginAs("ann", "Secret-1");

    // Nothing stored: the first entry is selected and stored, whatever the radio says.
    OptionsProbe first(client, Options(), FALSE);
    script.Click(kGeneral, 1);
    ASSERT_EQ(Run(&first), 1);
    // The combo is grey because its radio is not chosen, yet its selected entry is still written
    // on OK.
    EXPECT_FALSE(first.enabled[1052]);
    EXPECT_FALSE(Options()->GetDataUseDefaultUniverse());
    // The first combo entry is expected to be the head of the manager's universe list, so the test
    // does not fix which universe that is.
    MVPosition head = manager->GetFirstUniverse();
    EXPECT_EQ(Options()->GetDataDefaultUniverseName(), manager->GetUniverseLongName(head));
    EXPECT_EQ(Options()->GetDataDefaultRepositoryName(), manager->GetUniverseDomain(head));

    // Radio 1051 comes first because it enables combo 1052. The repository follows the chosen
    // entry: "Order book" was added under Sales.
    script.Radio(kGeneral, 1051).Select(kGeneral, 1052, "Order book").Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    auto stored = Stored();
    EXPECT_TRUE(stored->GetDataUseDefaultUniverse());
    EXPECT_EQ(stored->GetDataDefaultUniverseName(), "Order book");
    EXPECT_EQ(stored->GetDataDefaultRepositoryName(), "Sales");
}

class OptionsDirectories : public OptionsDialog {
protected:
    // Creates the folder on disk and returns its path, since a chosen folder that does not exist
    // is refused.
    std::string MakeFolder(const std::string& name)
    {
        std::filesystem::path p = home.path() / name;
        std::filesystem::create_directories(p);
        return p.string();
    }
    // A missing directory object reads as an empty path, so comparisons need no null check of
    // their own.
    static std::string PathOf(const MVDirectory* dir) { return dir ? dir->GetFullName().str() : std::string(); }
};

TEST_F(OptionsDirectories, ChosenFolderIsStoredAndRecordedForTheUser)
{
    LoginAs("ann", "Secret-1");
    std::string folder = MakeFolder("my-universes");
    std::string before = PathOf(Options()->GetDirectoryUniverse());
    // The count includes objects the options already hold. Replacing a directory must give back
    // the old one, which leaves the total as it was.
    const long outstanding = MVFileManager::Instance()->GetOutstandingCount();
    // The row is selected before the button is pressed, because 1033 is grey without a selection.
    script.Tab(kDirectories).Select(kDirectories, 1024, MVLoadResourceString(4741).str())
        .Click(kDirectories, 1033).ChooseFolder(folder).Click(kDirectories, 1);
    ASSERT_EQ(Run(), 1);
    EXPECT_NE(before, folder);
    EXPECT_EQ(PathOf(Options()->GetDirectoryUniverse()), folder);
    EXPECT_EQ(PathOf(Stored()->GetDirectoryUniverse()), folder);
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);
    // The file manager's predefined folder follows, so the next dialog starts from it.
    MVDirectory* predefined = MVFileManager::Instance()->CreateDirectory(MV_DIR_UNIVERSES);
    EXPECT_EQ(PathOf(predefined), folder);
    // This object was made by the test itself, so the test has to hand it back to the file
    // manager.
    MVFileManager::Instance()->DestroyDirectory(predefined);
}

TEST_F(OptionsDirectories, CancelAndBadFoldersLeaveTheDirectoriesAsTheyWere)
{
    LoginAs("ann", "Secret-1");
    std::string folder = MakeFolder("elsewhere");
    std::string before = PathOf(Options()->GetDirectoryLXY());
    const std::string row = MVLoadResourceString(4742).str();
    // Every folder object the tab made, chose or started from is given back.
    const long outstanding = MVFileManager::Instance()->GetOutstandingCount();

    script.Tab(kDirectories).Select(kDirectories, 1024, row).Click(kDirectories, 1033).ChooseFolder(folder)
        .Click(kDirectories, 2);
    ASSERT_EQ(Run(), 2);
    EXPECT_EQ(PathOf(Options()->GetDirectoryLXY()), before);
    EXPECT_EQ(PathOf(Stored()->GetDirectoryLXY()), before);
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);

    std::string missing = (home.path() / "no-such-folder").string();
    script.Tab(kDirectories).Select(kDirectories, 1024, row).Click(kDirectories, 1033).ChooseFolder(missing)
        .Click(kDirectories, 1);
    // A bad folder does not stop the dialog from closing with OK; the message is reported, the old
    // directory stays, and the folder is not created.
    ASSERT_EQ(Run(), 1);
    EXPECT_TRUE(AnyFailureMentions(script.TakeFailures(), "does not exist"));
    EXPECT_EQ(PathOf(Options()->GetDirectoryLXY()), before);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);
}

// The stored folders need not be the file manager's own (another user of the account
// recorded other ones): OK stores what the tab shows, not those.
TEST_F(OptionsDirectories, OKKeepsTheFoldersTheTabShows)
{
    LoginAs("ann", "Secret-1");
    const std::string folder = MakeFolder("stored-queries");
    Options()->SetDirectoryLXY(MVFileManager::Instance()->CreateDirectory(MVString(folder), FALSE));
    MVDirectory* predefined = MVFileManager::Instance()->CreateDirectory(MV_DIR_QUERY_FILES);
    ASSERT_NE(PathOf(predefined), folder);
    MVFileManager::Instance()->DestroyDirectory(predefined);

    const long outstanding = MVFileManager::Instance()->GetOutstandingCount();
    script.Tab(kDirectories).Click(kDirectories, 1);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(PathOf(Options()->GetDirectoryLXY()), folder);
    EXPECT_EQ(PathOf(Stored()->GetDirectoryLXY()), folder);
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);
}

TEST_F(OptionsDirectories, ChangeButtonFollowsTheSelection)
{
    LoginAs("ann", "Secret-1");
    OptionsProbe probe(client, Options(), FALSE);
    // Nothing selected: the button is grey, so the click is refused.
    script.Tab(kDirectories).Click(kDirectories, 1033);
    // No closing button is scripted after the refused click, and the run ends with the Cancel
    // result.
    EXPECT_EQ(Run(&probe), 2);
    EXPECT_TRUE(AnyFailureMentions(script.TakeFailures(), "1033"));
    EXPECT_FALSE(probe.enabled[1033]);

    // A second probe is used because a probe's recorded states belong to its own run. Cancelling
    // the folder choice must leave the button enabled, as the row is still selected.
    OptionsProbe selected(client, Options(), FALSE);
    script.Tab(kDirectories).Select(kDirectories, 1024, MVLoadResourceString(4740).str()).Click(kDirectories, 1033)
        .CancelFolder().Click(kDirectories, 1);
    EXPECT_EQ(Run(&selected), 1);
    EXPECT_TRUE(selected.enabled[1033]);
}

TEST_F(OptionsDirectories, VariableAnswerFileIsChosenAndStored)
{
    LoginAs("ann", "Secret-1");
    std::string file = (home.path() / "answers.var").string();
    // The file is created first, so that the chosen path names an existing file.
    std::ofstream(file) << "";
    script.Tab(kDirectories).Click(kDirectories, 1309).ChooseFile(file).Click(kDirectories, 1);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(Options()->GetFileVar(), file.c_str());
    EXPECT_EQ(Stored()->GetFileVar(), file.c_str());
}

TEST_F(OptionsDialog, TabsNeverShownWriteNothing)
{
    LoginAs("ann", "Secret-1");
    // The pointer itself is kept: a tab that was not shown must not even replace the directory
    // object with an equal one.
    const MVDirectory* lxy = Options()->GetDirectoryLXY();
    Options()->SetFileVar("C:\\kept.var");
    // Only the General tab is shown.
    script.Click(kGeneral, 1);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(Options()->GetDirectoryLXY(), lxy);
    EXPECT_EQ(Options()->GetFileVar(), "C:\\kept.var");

    // And a Directories tab shown alone leaves the General options.
    script.Tab(kDirectories).Click(kDirectories, 1);
    // The script above is just queued, so this value is in place before the dialog opens.
    Options()->SetDocumentAutoFit(FALSE);
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(Options()->GetDocumentAutoFit());
}

TEST_F(OptionsDialog, WithoutOptionsTheDialogEditsAPrivateCopy)
{
    LXOptionDialog dialog(client, nullptr, FALSE);
    // Given no options, the dialog makes its own object, which the test reads back through
    // GetOptions().
    ASSERT_NE(dialog.GetOptions(), nullptr);
    script.Click(kGeneral, 1030).Click(kGeneral, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_FALSE(dialog.GetOptions()->GetDocumentObjectNames());
    // The copy does not persist.
    EXPECT_TRUE(Stored()->GetDocumentObjectNames());
}

TEST_F(OptionsDialog, TabsComeInOrderAndQueryModeShowsOnlyTheStrategy)
{
    LoginAs("ann", "Secret-1");
    {
        LXOptionDialog dialog(client, Options(), FALSE);
        script.Click(kGeneral, MV_ID_HELP).Tab(kDirectories).Click(kDirectories, MV_ID_HELP).Click(kDirectories, 2);
        ASSERT_EQ(dialog.RunModal(), 2);
        std::vector<unsigned long> helpIds;
        // Help requests are picked out of what the driver recorded. Their order shows that the
        // topic follows the tab: 41025 for General, then 41026 for Directories.
        for (const MVShownEntry& e : script.Shown())
            if (e.kind == MVShownEntry::Kind::Help)
                helpIds.push_back(e.id);
        EXPECT_EQ(helpIds, (std::vector<unsigned long>{41025, 41026}));
        ASSERT_EQ(dialog.GetTabCount(), 3);
        EXPECT_EQ(dialog.GetTab(0)->GetDialogTemplate(), kGeneral);
        EXPECT_EQ(dialog.GetTab(1)->GetDialogTemplate(), kDirectories);
        EXPECT_EQ(dialog.GetTab(2)->GetDialogTemplate(), 4506);
    }

    // One query range's copy: only its strategy changes, and nothing is stored.
    LXOptions copy(manager->GetSession(), FALSE);
    copy.Init();
    short stored = copy.GetNimbrelDefaultStrategy();
    LXOptionDialog dialog(client, &copy, TRUE);
    // The result expected below is the bare NB_PREDEFINED_ENTIRE, without NB_ASK_USER beside it.
    script.Radio(4506, 1207).Radio(4506, 1209).Click(4506, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(dialog.GetTabCount(), 1);
    EXPECT_EQ(dialog.GetOptions(), &copy);
    EXPECT_EQ(copy.GetNimbrelDefaultStrategy(), NB_PREDEFINED_ENTIRE);
    // Names are compared instead of pointers, because the copy and the live options are separate
    // objects.
    EXPECT_EQ(copy.GetDirectoryLXY()->GetFullName(), Options()->GetDirectoryLXY()->GetFullName());
    EXPECT_EQ(copy.GetDocumentObjectNames(), Options()->GetDocumentObjectNames());
    EXPECT_EQ(Stored()->GetNimbrelDefaultStrategy(), stored);
}
