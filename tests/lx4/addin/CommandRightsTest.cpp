// The commands run by name, as a macro runs them, for a user who lacks the right or
// the session mode they need: nothing changes, nothing is shown, one line is logged.
// And the frames of the commands: Excel's screen updating and the current query given
// back when a step throws.
#include "lx4/addin/Commands.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/NameOps.h"
#include "lx4/settings/LXOptions.h"

#include "OpenAddinFixture.h"

#include <conduit/Session.h>
#include <plinth/MVFileManager.h>
#include <server/Home.h>
#include <tally/MVVariableServer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char kOneCity[] = "result Customers.City\nwhere Customers.City = 'Lyon'";
const char kTwoCities[] = "result Customers.City\nwhere Customers.Country = 'France'\nsort Customers.City";
const UINT kRefused = 5130;

// What a refused command must leave as it was.
struct Snapshot {
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<std::vector<std::string>> cells;
    std::string description;
    std::string password;
    std::string passwordVariable;
    bool operator==(const Snapshot&) const = default;
};

class CommandFrames : public OpenAddinFixture {
protected:
    static std::vector<std::string> LogTexts()
    {
        std::vector<std::string> texts;
        LXQueryDirector* director = g_pLXManager ? g_pLXManager->GetQueryDirector() : nullptr;
        if (!director)
            return texts;
        const MVObList& log = director->GetLog();
        for (MVPosition pos = log.GetHeadPosition(); pos;)
            texts.push_back(static_cast<LXLogEntry*>(log.GetNext(pos))->GetText().str());
        return texts;
    }

    std::string Formatted(UINT id, const std::string& argument)
    {
        MVString text;
        text.SPrintf(Text(id).c_str(), argument.c_str());
        return text.str();
    }

    // Stores the query Q1 of Sales\Orders with that text; with write, its result goes to
    // the active cell as a new range.
    int Store(const char* text, bool write)
    {
        LXManager* manager = g_pLXManager;
        MVDirectory* root = manager->GetDirectoryLXY();
        if (!root)
            return -100;
        const std::filesystem::path path = std::filesystem::path(root->GetFullName().str()) / "Sales" / "Orders";
        std::filesystem::create_directories(path);
        MVDirectory* folder = MVFileManager::Instance()->CreateDirectory(MVString(path.string()), FALSE);
        MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1));
        int code = manager->CreateQueryWithParameter(folder, "Q1", 0, text, id, 0);
        MVFileManager::Instance()->DestroyDirectory(folder);
        if (code != 0 || !manager->IsQueryOpen())
            return code != 0 ? code : -101;
        if (manager->ResolveCurrentQueryUniverse() == nullptr)
            code = -102;
        if (code == 0)
            code = manager->RefreshCurrentQuery();
        if (code == 0)
            code = manager->SaveCurrentQuery();
        if (code == 0 && write)
            code = manager->OutputCurrentQuery(1);
        const int closed = manager->CloseCurrentQuery(code == 0 ? 1 : 0);
        return code != 0 ? code : closed;
    }

    // A range of one city at Sheet1!A1 whose query now brings two: a refresh would
    // grow it.
    void MakeQueryRange()
    {
        // No strategy question: the range grows by cells at its far edge.
        LXOptions* options = g_pLXManager->GetOptions();
        ASSERT_NE(options, nullptr);
        options->SetNimbrelDefaultStrategy(NB_PREDEFINED_CELLS);
        options->SetNimbrelRowStrategy(2);
        options->SetNimbrelColumnStrategy(2);
        options->SetErrorDisplayMessages(FALSE);
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
        ASSERT_EQ(Store(kOneCity, true), 0);
        script.Answer(2);
        ASSERT_EQ(Store(kTwoCities, false), 0);
        ASSERT_EQ(script.RemainingSteps(), 0u);
        ASSERT_EQ(script.TakeFailures(), std::vector<std::string>{});
        LXRangeStore::Clear();
        ASSERT_EQ(LXRangeStore::AllRanges.GetCount(), 0);
    }

    Snapshot Take(const std::string& user = "ann")
    {
        Snapshot s;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(server::UserDir(user), ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file())
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            s.files[it->path().string()] = content.str();
        }
        s.names = excel().DefinedNames();
        s.cells = excel().Table("Sheet1!A1:D6");
        QueryPropertiesStruct stored;
        if (LXRangeStore::ReadSheetRow(1, stored))
            s.description = stored.Description.str();
        if (MVSession* session = g_pLXManager->GetSession())
            s.password = session->GetPassword().str();
        if (MVStdVariable* variable = MVVariableServer::GetServer()->GetVariable("MVPASS"))
            s.passwordVariable = variable->GetValueCount() ? variable->GetValueAt(0).str() : "";
        return s;
    }
};

struct RefusedCase {
    const char* name;
    int (*command)();
    long missingRight;  // 0: every right is held
    LONG mode;
    UINT caption;       // the menu item of the command, named by the log line
    bool inRange;       // the active cell lies in the query range
};

const RefusedCase kRefusedCases[] = {
    {"new query without 103", LX_NewQuery, 103, 1, 4605, false},
    {"insert query without 104", LX_InsertQuery, 104, 1, 4611, false},
    {"edit query without 105", LX_EditQuery, 105, 1, 4606, true},
    {"universe list without 115", LX_UniverseList, 115, 1, 4614, false},
    {"change password without 73", LX_ChangePassword, 73, 1, 4613, false},
    {"change password in mode 2", LX_ChangePassword, 0, 2, 4613, false},
    {"log in as without 78", LX_LoginAs, 78, 1, 4612, false},
    {"refresh all without 106", LX_RefreshAll, 106, 1, 4608, true},
    {"refresh all in mode 2", LX_RefreshAll, 0, 2, 4608, true},
    {"update workbook without 106", LX_UpdateWorkbook, 106, 1, 4610, true},
    {"update workbook in mode 2", LX_UpdateWorkbook, 0, 2, 4610, true},
};

// Each command run by name for a user of its own, who lacks the right or the session
// mode of the case, over a workbook of its own.
TEST_F(CommandFrames, ARefusedCommandChangesNothingShowsNothingAndLogsOneLine)
{
    std::vector<std::string> users;
    for (const RefusedCase& c : kRefusedCases) {
        users.push_back("user" + std::to_string(users.size()));
        std::vector<long> rights = server::AllRights();
        rights.erase(std::remove(rights.begin(), rights.end(), c.missingRight), rights.end());
        home.addUser(users.back(), "Secret-1", rights);
    }
    home.addSalesUniverse("Sales", "Orders", users);

    for (size_t i = 0; i < users.size(); ++i) {
        const RefusedCase& c = kRefusedCases[i];
        SCOPED_TRACE(c.name);
        StoreAutoLogin(users[i], "Secret-1", c.mode);
        ASSERT_EQ(LXAddinOpen(), 0);
        ASSERT_EQ(XlConnect(), 0);
        ASSERT_TRUE(g_pLXManager->IsLoggedIn());
        ASSERT_NO_FATAL_FAILURE(MakeQueryRange());
        ASSERT_TRUE(excel().Select(c.inRange ? "Sheet1!A1" : "Sheet1!C5"));
        MVSession* session = g_pLXManager->GetSession();
        const Snapshot before = Take(users[i]);
        const size_t shown = script.Shown().size();

        EXPECT_NE(c.command(), 0);
        excel().RunPendingEvents();

        EXPECT_EQ(script.Shown().size(), shown) << "a refused command shows nothing";
        EXPECT_TRUE(Take(users[i]) == before) << "a refused command changes nothing";
        EXPECT_EQ(g_pLXManager->GetSession(), session);
        EXPECT_FALSE(g_pLXManager->IsQueryOpen());
        const std::vector<std::string> log = LogTexts();
        EXPECT_EQ(std::count(log.begin(), log.end(), Formatted(kRefused, Text(c.caption))), 1);
        // A dialog shown without its step is this case's failure, not the next one's.
        EXPECT_EQ(script.TakeFailures(), std::vector<std::string>{});

        // The next case starts over on a workbook of its own.
        XlDisconnect();
        ASSERT_EQ(LXAddinClose(), 0);
        const std::string done = excel().ActiveWorkbookName();
        excel().NewWorkbook();
        ASSERT_TRUE(excel().CloseWorkbook(done));
        excel().RunPendingEvents();
    }
}

TEST_F(CommandFrames, InsertQueryInsideAQueryRangeIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_NO_FATAL_FAILURE(MakeQueryRange());
    ASSERT_TRUE(excel().Select("Sheet1!A2"));
    const Snapshot before = Take();
    script.Answer(1);
    EXPECT_EQ(LX_InsertQuery(), -1);
    // Only the message that says why: the list of stored queries never opened.
    ASSERT_FALSE(script.BoxTexts().empty());
    EXPECT_EQ(script.BoxTexts().back(), Text(5058));
    EXPECT_TRUE(script.DialogTemplates().empty());
    EXPECT_TRUE(Take() == before);
}

TEST_F(CommandFrames, RangePropertiesOverAProtectedPropertiesSheetGivesExcelBack)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_NO_FATAL_FAILURE(MakeQueryRange());
    ASSERT_TRUE(excel().ProtectSheet("#Lexora#", true));
    ASSERT_TRUE(excel().Select("Sheet1!A1"));

    script.Click(4507, 1);
    EXPECT_NE(LX_QueryRangeProperties(), 0);
    EXPECT_TRUE(XlGetScreenUpdating());
    EXPECT_FALSE(g_pLXManager->IsQueryOpen());
    EXPECT_EQ(g_pLXManager->GetCurrentQuery(), nullptr);

    ASSERT_TRUE(excel().ProtectSheet("#Lexora#", false));
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    EXPECT_EQ(LX_RefreshQuery(), 0);
    EXPECT_EQ(excel().Cell("Sheet1!A3").text, "Paris");
}

TEST_F(CommandFrames, AnExceptionThatEscapesACommandClosesItsQuery)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_NO_FATAL_FAILURE(MakeQueryRange());
    struct Case {
        const char* name;
        int (*command)();
        const char* cell;
        std::vector<std::string> steps;
        int activation;  // the failing Range.Activate: the one that gives the cell back
    };
    // Each command's query is accepted and saved; giving the cell back to Excel fails.
    const Case cases[] = {
        {"edit", LX_EditQuery, "Sheet1!A1", {"7600 click 1"}, 1},
        {"new", LX_NewQuery, "Sheet1!C5",
         {"4501 select 1003 Orders", "4501 type 1009 Fresh", "4501 click 1", "7600 type 1002 result Customers.City",
          "7600 click 1"},
         // The check that the target cell is empty reads it through an activation first.
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(excel().Select(c.cell));
        for (const std::string& step : c.steps)
            script.Line(step);
        // Loaded now, the store activates no cell of its own during the command.
        if (!LXRangeStore::IsLoaded())
            LXRangeStore::Load();
        excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::Activate, c.activation);
        EXPECT_EQ(c.command(), -5);
        excel().ClearFaults();
        EXPECT_EQ(script.RemainingSteps(), 0u);
        EXPECT_FALSE(g_pLXManager->IsQueryOpen());
        EXPECT_EQ(g_pLXManager->GetCurrentQuery(), nullptr);

        ASSERT_TRUE(excel().Select("Sheet1!A1"));
        EXPECT_EQ(LX_RefreshQuery(), 0);
    }
}

// The exchange with other users, run by name in a session that is not a repository
// session (mode 2), where its menu items are disabled: nothing is shown or sent.
TEST_F(CommandFrames, ExchangeWithUsersOutsideARepositorySessionIsRefused)
{
    home.addUser("bob", "Secret-1", server::AllRights());
    ASSERT_NO_FATAL_FAILURE(Open(true, "ann", server::AllRights(), 2));
    ASSERT_TRUE(g_pLXManager->IsLoggedIn());
    ASSERT_EQ(g_pLXManager->GetSession()->GetMode(), 2);
    std::filesystem::create_directories(server::UserDir("ann") / "documents");
    std::ofstream(server::UserDir("ann") / "documents" / "note.txt") << "for bob";
    const struct {
        const char* name;
        int (*command)();
    } cases[] = {{"send to users", LX_SendToUsers}, {"retrieve from users", LX_RetrieveFromUsers}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t shown = script.Shown().size();
        EXPECT_NE(c.command(), 0);
        EXPECT_EQ(script.Shown().size(), shown) << "the exchange's dialog was shown";
        EXPECT_EQ(script.TakeFailures(), std::vector<std::string>{});
    }
}


// The conversion of a workbook of the previous version, run by name where its menu
// item is disabled (nobody logged in, or a session that is not a repository session):
// no copy is saved, no query file made, the old name stays and nothing is shown.
TEST_F(CommandFrames, ConvertOldBookOutsideItsConditionChangesNothing)
{
    namespace fs = std::filesystem;
    const fs::path drive = home.path() / "drive_c";
    auto write = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    write(drive / "windows/excel5.ini", "[LEXORA]\r\nINIPATH=C:\\old\\lexora.ini\r\n");
    write(drive / "old/lexora.ini", "[Objects]\r\nSTORAGE=C:\\old\\storage\r\n");
    const std::string sep = "\x1F";
    write(drive / "old/storage/Orders/Q1.REQ",
          "REQ31" + sep + "$Orders" + sep + "\"Old report" + sep + "RCustomers.Country" + sep + "&");
    const struct {
        const char* name;
        const char* user;
        bool login;
        LONG mode;
    } cases[] = {{"nobody logged in", "ann", false, 1}, {"session mode 2", "bob", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Open(c.login, c.user, server::AllRights(), c.mode));
        ASSERT_EQ(g_pLXManager->IsLoggedIn() != 0, c.login);
        ASSERT_TRUE(excel().Type("Sheet1!A1", "Country"));
        {
            LXExcelRange range = *XlGetRangeByReference("Sheet1!A1:B3");
            ASSERT_NE(XlAddRangeName("Lexora.Orders.Q1.1.1", range), nullptr);
        }
        fs::create_directories(drive / "data");
        std::string error;
        ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), (drive / "data/Book1.xlsx").string(), &error))
            << error;
        const auto names = excel().DefinedNames();
        const size_t shown = script.Shown().size();

        LX_ConvertOldBook();
        excel().RunPendingEvents();

        EXPECT_EQ(script.Shown().size(), shown) << "the conversion showed its panel or a message";
        EXPECT_FALSE(fs::exists(drive / "data/lx4_Book1.xlsx")) << "a converted copy was saved";
        EXPECT_EQ(excel().DefinedNames(), names);
        (void)script.TakeFailures();
        script.Driver().ClearSteps();

        XlDisconnect();
        ASSERT_EQ(LXAddinClose(), 0);
        fs::remove(drive / "data/lx4_Book1.xlsx");
        const std::string done = excel().ActiveWorkbookName();
        excel().NewWorkbook();
        ASSERT_TRUE(excel().CloseWorkbook(done));
        excel().RunPendingEvents();
    }
}


// On a protected sheet the new, insert and edit items are disabled, and so is the new
// item in a query range; run by name, the commands show nothing and change nothing.
TEST_F(CommandFrames, QueryCommandsWhereTheirItemsAreDisabledShowNothingAndChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_NO_FATAL_FAILURE(MakeQueryRange());
    const struct {
        const char* name;
        int (*command)();
        const char* cell;
        bool protect;
        std::vector<std::string> steps;  // the user's answers, were the dialogs shown
    } cases[] = {
        {"new query on a protected sheet", LX_NewQuery, "Sheet1!C5", true,
         {"4501 select 1003 Orders", "4501 type 1009 Fresh", "4501 click 1", "7600 type 1002 result Customers.City",
          "7600 click 1"}},
        {"insert query on a protected sheet", LX_InsertQuery, "Sheet1!C5", true, {"4503 select 1019 Q1", "4503 radio 1016", "4503 click 1"}},
        {"edit query on a protected sheet", LX_EditQuery, "Sheet1!A1", true,
         {"7600 type 1002 result Customers.Country", "7600 click 1"}},
        {"new query in a query range", LX_NewQuery, "Sheet1!A2", false,
         {"4501 select 1003 Orders", "4501 type 1009 Fresh", "4501 click 1", "7600 type 1002 result Customers.City",
          "7600 click 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(excel().Select(c.cell));
        ASSERT_TRUE(excel().ProtectSheet("Sheet1", c.protect));
        const Snapshot before = Take();
        const size_t shown = script.Shown().size();
        for (const std::string& step : c.steps)
            script.Line(step);
        c.command();
        excel().RunPendingEvents();
        EXPECT_EQ(script.Shown().size(), shown) << "a dialog or message was shown";
        EXPECT_TRUE(Take() == before);
        EXPECT_FALSE(g_pLXManager->IsQueryOpen());
        (void)script.TakeFailures();
        script.Driver().ClearSteps();
        ASSERT_TRUE(excel().ProtectSheet("Sheet1", false));
    }
}

// A refused command writes one line to the activity log, and that line is the refusal:
// no start line says it began what it did not do.
TEST_F(CommandFrames, ARefusedCommandLogsTheRefusalAlone)
{
    const struct {
        const char* name;
        int (*command)();
        long missingRight;
        LONG mode;
    } cases[] = {
        {"new query without 103", LX_NewQuery, 103, 1},
        {"insert query without 104", LX_InsertQuery, 104, 1},
        {"refresh all in mode 2", LX_RefreshAll, 0, 2},
        {"update workbook in mode 2", LX_UpdateWorkbook, 0, 2},
    };
    std::vector<std::string> users;
    for (const auto& c : cases) {
        users.push_back("user" + std::to_string(users.size()));
        std::vector<long> rights = server::AllRights();
        rights.erase(std::remove(rights.begin(), rights.end(), c.missingRight), rights.end());
        home.addUser(users.back(), "Secret-1", rights);
    }
    home.addSalesUniverse("Sales", "Orders", users);
    for (size_t i = 0; i < users.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        StoreAutoLogin(users[i], "Secret-1", cases[i].mode);
        ASSERT_EQ(LXAddinOpen(), 0);
        ASSERT_EQ(XlConnect(), 0);
        ASSERT_TRUE(g_pLXManager->IsLoggedIn());
        ASSERT_TRUE(excel().Select("Sheet1!C5"));
        const size_t logged = LogTexts().size();
        EXPECT_EQ(cases[i].command(), 14);
        const std::vector<std::string> log = LogTexts();
        EXPECT_EQ(log.size(), logged + 1);
        if (!log.empty())
            EXPECT_NE(log.back().find("refused"), std::string::npos) << log.back();
        XlDisconnect();
        ASSERT_EQ(LXAddinClose(), 0);
    }
}

} // namespace
