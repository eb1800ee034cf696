// The Excel services of the query panel: defined names merged into a list, cell
// picking and the variables it makes, going to a reference, the position flag, and
// the judgement of window messages while picking.
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/ExcelServices.h"
#include "lx4/query/ExcelVariable.h"

#include "support/DialogScript.h"
#include "support/ExcelFixture.h"

#include <courier/MVDataProviderClient.h>
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>
#include <tally/MVVariableServer.h>

#include <string>
#include <vector>

namespace {

// A data-provider client that has nothing to fetch but a real variable server.
class VariablesOnlyClient : public MVDataProviderClient {
public:
    // Passing false makes GetVariableServer return null, which gives a client that exists but has
    // nowhere to store a variable.
    explicit VariablesOnlyClient(bool withServer = true) : m_withServer(withServer) {}
    short GetNumberOfCubes() override { return 0; }
    MVSuccess Refresh(MVLDB*) override { return MVSuccess(0); }
    MVSuccess GetDPColumns(MVDPColumnList&) override { return MVSuccess(0); }
    MVSuccess IsLastFetchPartial(MVBool& partial) override { partial = FALSE; return MVSuccess(1); }
    MVVariableServer* GetVariableServer() override { return m_withServer ? &server : nullptr; }
    MVSuccess StoreIntoStorage() override { return MVSuccess(0); }
    // The server is part of the client, so the pointer from GetVariableServer is valid only while
    // the client lives. It is public so that tests can count and look up the variables made.
    MVVariableServer server;

private:
    bool m_withServer;
};

std::vector<std::string> Texts(const MVListMVString& list)
{
    std::vector<std::string> out;
    for (MVPosition p = list.GetHeadPosition(); p;) out.push_back(list.GetNext(p).str());
    return out;
}

class ExcelServices : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        ASSERT_TRUE(excel().AddSheet("Data"));
        // Starting on Sheet1 makes a jump to a Data reference visible as a change of the active
        // sheet.
        ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
        MVListMVString none;
        // The picking state lives outside the fixture object, so a run could carry over from one
        // test to the next. A null pair stops picking.
        ExcelServicesProc(LX_SERVICE_PICK_CELLS, none, nullptr);
    }
    void TearDown() override
    {
        MVListMVString none;
        // Picking must stop while the simulated Excel is still there, that is before
        // ExcelFixture::TearDown.
        ExcelServicesProc(LX_SERVICE_PICK_CELLS, none, nullptr);
        ExcelFixture::TearDown();
    }
    // A fatal assertion only leaves this helper, not the test that called it, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    void DefineName(const char* name, const char* reference, bool hidden = false)
    {
        LXExcelRange range(*XlGetRangeByReference(reference));
        LXExcelName* made = XlAddRangeName(name, range);
        ASSERT_NE(made, nullptr);
        if (hidden) XlHideName(*made);
    }
    // For the services whose result does not come through the name list; they get an empty one.
    long Call(unsigned long code, void* data)
    {
        MVListMVString none;
        return ExcelServicesProc(code, none, data);
    }
    // Does nothing: it fills the callback slot for tests that need picking to be on but do not
    // look at what is reported.
    static void Picked(DWORD, const char*, short) {}
    void StartPicking()
    {
        // The pair is a member, so the address handed to the service stays valid after this helper
        // returns.
        m_pair = {7, &Picked};
        ASSERT_EQ(Call(LX_SERVICE_PICK_CELLS, &m_pair), 1);
    }
    // The record points to the caller's reference string and client, so both must outlive it.
    // Fields not set here start at zero, including referenceStyle, which lets a test see whether a
    // service filled it in.
    LXExcelVariableRecord Record(MVString& reference, MVDataProviderClient* client, short kind = 1)
    {
        LXExcelVariableRecord record{};
        record.reference = &reference;
        record.sourceKind = kind;
        record.multiValued = 1;
        record.variableType = MVVariableText;
        record.client = client;
        return record;
    }

    LXPickingPair m_pair{};
};

}  // namespace

// The names already in the list stay, and the visible workbook names are sorted in between: Beta
// goes before Delta, Zulu to the end. The hidden name _LX4.1 must not appear.
TEST_F(ExcelServices, VisibleNamesAreMergedIntoTheListInOrder)
{
    ASSERT_NO_FATAL_FAILURE(DefineName("Beta", "Data!A1"));
    ASSERT_NO_FATAL_FAILURE(DefineName("Zulu", "Data!A2"));
    ASSERT_NO_FATAL_FAILURE(DefineName("_LX4.1", "Data!A3", true));
    MVListMVString list;
    list.AddTail("Alpha");
    list.AddTail("Delta");
    EXPECT_EQ(ExcelServicesProc(LX_SERVICE_LIST_NAMES, list, nullptr), 1);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Zulu"}));
}

TEST_F(ExcelServices, NamesWithoutAWorkbookGiveNothing)
{
    // Without a workbook the service returns 0 and must leave the caller's entries as they were.
    ASSERT_TRUE(excel().CloseWorkbook(excel().ActiveWorkbookName()));
    MVListMVString list;
    list.AddTail("Alpha");
    EXPECT_EQ(ExcelServicesProc(LX_SERVICE_LIST_NAMES, list, nullptr), 0);
    EXPECT_EQ(Texts(list), std::vector<std::string>{"Alpha"});
}

TEST_F(ExcelServices, EachPickReplacesThePreviousOneOfTheSameRun)
{
    VariablesOnlyClient client;
    ASSERT_NO_FATAL_FAILURE(StartPicking());
    MVString first = "Data!A1";
    MVString second = "Data!B1:B4";
    auto record = Record(first, &client);
    EXPECT_EQ(Call(LX_SERVICE_MAKE_VARIABLE, &record), 1);
    record = Record(second, &client);
    EXPECT_EQ(Call(LX_SERVICE_MAKE_VARIABLE, &record), 1);
    // Making the second variable removed the first one, so a user who changes the selection during
    // a run leaves one variable behind, not one for each pick.
    EXPECT_EQ(client.server.GetCount(), 1);
    auto* made = static_cast<LXExcelVariable*>(client.server.GetVariable("Data!B1:B4"));
    ASSERT_NE(made, nullptr);
    // The static_cast above checks nothing, so the runtime class has to be confirmed before the
    // members of LXExcelVariable are used.
    ASSERT_TRUE(made->IsKindOf(MV_RUNTIME_CLASS(LXExcelVariable)));
    EXPECT_EQ(made->GetSourceKind(), 1);
    EXPECT_TRUE(made->IsMultiValued());
    EXPECT_EQ(made->GetReferenceStyle(), 1);  // Excel's style, not the record's

    // A new run starts afresh: its first variable removes nothing.
    ASSERT_NO_FATAL_FAILURE(StartPicking());
    record = Record(first, &client);
    EXPECT_EQ(Call(LX_SERVICE_MAKE_VARIABLE, &record), 1);
    // The two are Data!B1:B4 from the earlier run and the new Data!A1.
    EXPECT_EQ(client.server.GetCount(), 2);
}

// The variable is stored by way of the record, its client and the client's server. Each call
// breaks one link of that chain and must return 0.
TEST_F(ExcelServices, AVariableNeedsARecordAClientAndItsServer)
{
    MVString reference = "Data!A1";
    VariablesOnlyClient noServer(false);
    auto withoutClient = Record(reference, nullptr);
    auto withoutServer = Record(reference, &noServer);
    EXPECT_EQ(Call(LX_SERVICE_MAKE_VARIABLE, nullptr), 0);
    EXPECT_EQ(Call(LX_SERVICE_MAKE_VARIABLE, &withoutClient), 0);
    EXPECT_EQ(Call(LX_SERVICE_MAKE_VARIABLE, &withoutServer), 0);
}

TEST_F(ExcelServices, GoingToAReferenceSetsThePositionFlag)
{
    // The reference style is changed so that the reference can be given as R2C2, and so that the
    // value written back into the record differs from the zero set below.
    excel().SetReferenceStyle(-4150);
    MVString reference = "Data!R2C2";
    auto record = Record(reference, nullptr);
    record.referenceStyle = 0;
    EXPECT_EQ(Call(LX_SERVICE_GO_TO_REFERENCE, &record), 1);
    EXPECT_EQ(excel().ActiveSheetName(), "Data");
    // The service overwrites the record's style with the one Excel is using.
    EXPECT_EQ(record.referenceStyle, -4150);
    EXPECT_EQ(Call(LX_SERVICE_POSITION_FLAG, nullptr), 1);

    // A failed jump clears the flag set by the successful one before it, and leaves Data as the
    // active sheet.
    MVString missing = "Nowhere!A1";
    record = Record(missing, nullptr);
    EXPECT_EQ(Call(LX_SERVICE_GO_TO_REFERENCE, &record), 0);
    EXPECT_EQ(Call(LX_SERVICE_POSITION_FLAG, nullptr), 0);
    EXPECT_EQ(excel().ActiveSheetName(), "Data");
}

TEST_F(ExcelServices, AnAddressExcelRefusesIsShownToTheUser)
{
    void* module[2] = {};
    // The expected message is read from this module's strings, so it must stay loaded until the
    // comparison at the end is done.
    ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &module[0], &module[1]));
    DialogScript script;
    // The answer is queued before the call, because the service shows its box while the call is
    // still running.
    script.Answer(1);
    // The sheet exists here and only the address part is bad, unlike Nowhere!A1 in the test
    // before.
    MVString bad = "Data!not a cell";
    auto record = Record(bad, nullptr);
    EXPECT_EQ(Call(LX_SERVICE_GO_TO_REFERENCE, &record), 0);
    EXPECT_EQ(Call(LX_SERVICE_POSITION_FLAG, nullptr), 0);
    ASSERT_EQ(script.BoxTexts().size(), 1u);
    EXPECT_EQ(script.BoxTexts()[0], MVLoadResourceString(5059).str());
    MVUnloadModule(module[0], module[1]);
}

TEST_F(ExcelServices, MessagesWhilePickingAreJudgedByWindowAndPlace)
{
    ASSERT_NO_FATAL_FAILURE(StartPicking());
    HWND watched = nullptr;
    ASSERT_TRUE(ExcelServicesIsPicking(watched));
    ASSERT_NE(watched, nullptr);
    // The bottom band is measured from the window's lower edge, so the window needs a known
    // height. At a height of 300, y 290 is inside the band and y 283 is not.
    ASSERT_TRUE(MoveWindow(watched, 10, 10, 400, 300, FALSE));
    HWND main = XlGetMainWindow();
    HWND outside = CreateWindowExA(0, "STATIC", "elsewhere", 0, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    // A child of the watched window has its own handle, so it shows that messages for windows
    // inside it are not treated like those of Excel's other windows.
    HWND inWatched = CreateWindowExA(0, "STATIC", "cell editor", WS_CHILD, 0, 0, 50, 50, watched, nullptr, nullptr,
                                     nullptr);
    // The same message can get different answers: 0x201 gives 1 on the main window and in the
    // bottom band, but 0 in the child and outside Excel. The double clicks give 1 even at y 10,
    // where 0x204 gives 0.
    struct Case {
        HWND window;
        UINT message;
        int x, y;
        long expected;
    } cases[] = {
        {watched, 0x201, 20, 290, 1},  // a click in the bottom band (tabs, scroll bar)
        {watched, 0x202, 20, 283, 0},  // just above it: the sheet itself
        {watched, 0x204, 20, 10, 0},
        {watched, 0x203, 20, 10, 1},   // double clicks
        {watched, 0x206, 20, 10, 1},
        {watched, 0x100, 0, 0, 0},     // a key
        {main, 0xA1, 0, 0, 1},         // Excel's frame and other windows
        {main, 0x86, 0, 0, 1},
        {main, 0x201, 0, 0, 1},
        {main, 0x100, 0, 0, 0},
        {inWatched, 0x201, 0, 0, 0},   // inside the watched window
        {outside, 0x201, 0, 0, 0},     // outside Excel
        {nullptr, 0x201, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MSG message{};
        message.hwnd = c.window;
        message.message = c.message;
        // x goes into the low word and y into the high word, so 20 and 290 give 290 * 65536 + 20 =
        // 19005460.
        message.lParam = MAKELPARAM(c.x, c.y);
        // std::hex stays in force for the rest of the failure text, so y 290 is printed as 122.
        EXPECT_EQ(Call(LX_SERVICE_FILTER_MESSAGE, &message), c.expected) << std::hex << c.message << " " << c.y;
    }
    EXPECT_EQ(Call(LX_SERVICE_FILTER_MESSAGE, nullptr), 0);
    DestroyWindow(inWatched);
    DestroyWindow(outside);
}

TEST_F(ExcelServices, PickedSelectionsReachTheFrameworkUntilPickingStops)
{
    // The callback is a plain function pointer, so its lambda cannot capture anything; a static
    // vector can be used without a capture. It keeps its contents if the test is repeated in one
    // process, hence the clear.
    static std::vector<std::string> reported;
    reported.clear();
    LXPickingPair pair{3, [](DWORD context, const char* text, short style) {
                           reported.push_back(std::to_string(context) + " " + text + " " + std::to_string(style));
                       }};
    ASSERT_EQ(Call(LX_SERVICE_PICK_CELLS, &pair), 1);
    ExcelServicesReportSelection("Data!$A$1", 1);
    // The null pair ends the run, so the selection reported next must not reach the callback. Only
    // the first, "3 Data!$A$1 1", may be in the list.
    ASSERT_EQ(Call(LX_SERVICE_PICK_CELLS, nullptr), 1);
    ExcelServicesReportSelection("Data!$B$1", 1);
    HWND watched = nullptr;
    EXPECT_FALSE(ExcelServicesIsPicking(watched));
    EXPECT_EQ(reported, std::vector<std::string>{"3 Data!$A$1 1"});
    // Stopping keeps the position flag that the start set.
    EXPECT_EQ(Call(LX_SERVICE_POSITION_FLAG, nullptr), 1);
}

TEST_F(ExcelServices, UnknownCodesDoNothing)
{
    MVListMVString list;
    list.AddTail("Alpha");
    // Codes just outside the handled ones must return 0 without touching the list.
    EXPECT_EQ(ExcelServicesProc(0, list, nullptr), 0);
    EXPECT_EQ(ExcelServicesProc(7, list, nullptr), 0);
    EXPECT_EQ(Texts(list), std::vector<std::string>{"Alpha"});
}
