// The macro and event commands: the query commands refusing while no worksheet is
// active, the sheet events following the active workbook, the workbook timer after
// the last workbook closes, the commands over a cell outside every query range or in
// a range of a universe the user lacks, help, saving the ranges and cancelling.
#include "lx4/addin/Commands.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/excel/WorkbookOps.h"

#include "OpenAddinFixture.h"

#include <win32/platform.h>

#include <algorithm>

namespace {

class Commands : public OpenAddinFixture {
protected:
    // The texts of the activity log.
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

    std::string Formatted(UINT id, const char* argument)
    {
        MVString text;
        text.SPrintf(Text(id).c_str(), argument);
        return text.str();
    }
};

TEST_F(Commands, QueryCommandsRefuseWhileAChartSheetIsActive)
{
    Open(true);
    ASSERT_EQ(LXGetCommandsDisabled(), 0);
    ASSERT_TRUE(ToolbarVisible());

    // Excel runs the activation macro for the new chart sheet.
    ASSERT_TRUE(excel().AddSheet("Chart1", -4109));
    EXPECT_EQ(LXGetCommandsDisabled(), 1);
    EXPECT_FALSE(ToolbarVisible());

    const size_t logged = LogTexts().size();
    const size_t shown = script.Shown().size();
    int (*const refused[])() = {LX_LoginAs,          LX_ChangePassword,     LX_NewQuery,
                                LX_EditQuery,        LX_QueryRangeProperties, LX_RefreshQuery,
                                LX_RefreshAll,       LX_UpdateWorkbook,     LX_QueryProperties,
                                LX_InsertQuery,      LX_ExportToRepository, LX_ImportFromRepository,
                                LX_SendToUsers,      LX_RetrieveFromUsers,  LX_Options,
                                LX_UniverseList};
    for (auto command : refused)
        EXPECT_EQ(command(), -1);
    EXPECT_EQ(LogTexts().size(), logged);
    EXPECT_EQ(script.Shown().size(), shown);

    // Help still runs: with no help file it says so.
    std::vector<lx4::win32::HelpRequest> requests;
    lx4::win32::SetHelpObserver([&](const lx4::win32::HelpRequest& r) { requests.push_back(r); });
    script.Answer(1);
    EXPECT_EQ(LX_Help(), 0);
    lx4::win32::SetHelpObserver(nullptr);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, "lx4" + std::string(MVGetCurrentLanguage().Part.GetBuffer()));
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_FINDER));
    ASSERT_FALSE(script.BoxTexts().empty());
    EXPECT_EQ(script.BoxTexts().back(), Text(4951));

    // Back on a worksheet the commands run again.
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    EXPECT_EQ(LXGetCommandsDisabled(), 0);
    EXPECT_TRUE(ToolbarVisible());
}

TEST_F(Commands, SheetActivationFollowsTheActiveWorkbook)
{
    Open(true);
    AddQueryRange("Sheet1!$B$2:$C$4");
    ASSERT_TRUE(LXRangeStore::IsLoaded());

    const std::string second = excel().NewWorkbook();
    std::vector<std::string> log = LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), Formatted(5097, second.c_str())), log.end());
    // The store was emptied and loaded afresh from the new workbook.
    EXPECT_EQ(LXRangeStore::AllRanges.GetCount(), 0);

    // Back to the first: another change, logged by name.
    const size_t before = LogTexts().size();
    ASSERT_TRUE(excel().ActivateWorkbook("Book1"));
    log = LogTexts();
    ASSERT_GT(log.size(), before);
    EXPECT_EQ(std::count(log.begin() + before, log.end(), Formatted(5097, "Book1")), 1);
    // Its ranges come back from the workbook.
    EXPECT_EQ(LXRangeStore::AllRanges.GetCount(), 1);
}

TEST_F(Commands, TimerHidesTheToolbarTwoSecondsAfterTheLastWorkbookCloses)
{
    Open(true);
    // Closing one of two workbooks: the next activation pass keeps the toolbar.
    excel().NewWorkbook();
    ASSERT_TRUE(excel().CloseWorkbook(""));
    excel().AdvanceClock(3);
    EXPECT_TRUE(ToolbarVisible());

    AddQueryRange("Sheet1!$B$2:$C$4");
    ASSERT_TRUE(excel().CloseWorkbook(""));
    const std::vector<std::string> timers = excel().PendingTimers();
    EXPECT_NE(std::find(timers.begin(), timers.end(), "LX_WorkbookTimerProc"), timers.end());
    excel().AdvanceClock(1);
    EXPECT_TRUE(ToolbarVisible());
    excel().AdvanceClock(1.5);
    EXPECT_FALSE(ToolbarVisible());
    EXPECT_EQ(LXRangeStore::AllRanges.GetCount(), 0);
}

TEST_F(Commands, CommandsOverACellOutsideEveryQueryRangeSayNothingIsThere)
{
    Open(true);
    AddQueryRange("Sheet1!$B$2:$C$4");
    ASSERT_TRUE(excel().Select("Sheet1!F9"));
    const size_t boxes = script.BoxTexts().size();
    for (auto command : {LX_EditQuery, LX_RefreshQuery, LX_QueryProperties, LX_QueryRangeProperties}) {
        script.Answer(1);
        EXPECT_EQ(command(), 0);
    }
    const std::vector<std::string> texts = script.BoxTexts();
    ASSERT_EQ(texts.size(), boxes + 4);
    EXPECT_EQ(std::count(texts.begin() + boxes, texts.end(), Text(5057)), 4);
    EXPECT_FALSE(g_pLXManager->IsQueryOpen());
}

TEST_F(Commands, RefreshOfARangeWhoseUniverseTheUserLacksReturns3Silently)
{
    Open(true);
    AddQueryRange("Sheet1!$B$2:$C$4", "Sales", "Elsewhere");
    ASSERT_TRUE(excel().Select("Sheet1!C3"));
    const size_t shown = script.Shown().size();
    EXPECT_EQ(LX_RefreshQuery(), 3);
    EXPECT_EQ(script.Shown().size(), shown);
    const auto* entry = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetHead());
    std::vector<std::string> log = LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), Formatted(5088, entry->Properties.Description)), log.end());
}

TEST_F(Commands, NewQueryWithTheLoginRefusedCreatesNothing)
{
    Open(false);
    script.Click(7310, 2);
    EXPECT_NE(LX_NewQuery(), 0);
    EXPECT_FALSE(g_pLXManager->IsLoggedIn());
    EXPECT_FALSE(g_pLXManager->IsQueryOpen());
    EXPECT_TRUE(excel().DefinedNames().empty());
    EXPECT_EQ(script.RemainingSteps(), 0u);
}

TEST_F(Commands, ConvertOldBookNeedsAWorkbook)
{
    Open(true);
    // Without the previous version's settings the conversion cannot start: it says so
    // itself, and the command still answers 1.
    script.Answer(0);
    EXPECT_EQ(LX_ConvertOldBook(), 1);
    std::vector<std::string> log = LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), Text(5091)), log.end());
    EXPECT_EQ(script.RemainingSteps(), 0u);

    ASSERT_TRUE(excel().CloseWorkbook(""));
    const size_t logged = LogTexts().size();
    EXPECT_EQ(LX_ConvertOldBook(), 0);
    EXPECT_EQ(LogTexts().size(), logged);
}

TEST_F(Commands, OnSaveWritesTheRangesBackToTheHiddenSheet)
{
    Open(true);
    AddQueryRange("Sheet1!$B$2:$C$4");
    auto* entry = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetHead());
    entry->Properties.Description = "renamed before saving";
    const DWORD queryRef = entry->Properties.QueryRef;

    EXPECT_EQ(fOnSave(), 0);
    QueryPropertiesStruct stored;
    ASSERT_TRUE(LXRangeStore::ReadSheetRow(queryRef, stored));
    EXPECT_EQ(stored.Description.str(), "renamed before saving");
}

TEST_F(Commands, OnCancelPostsAnEscKeyDown)
{
    MSG msg = {};
    while (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    }
    EXPECT_EQ(LX_OnCancel(), 0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(msg.lParam, 0);
}

TEST_F(Commands, CommandsWithoutTheAddinOpenLeaveEverythingAlone)
{
    EXPECT_EQ(LX_RefreshAll(), -6);
    EXPECT_EQ(LX_WorkbookTimerProc(), 0);
    EXPECT_EQ(LX_UpdateMenus(), 1);
    EXPECT_EQ(LX_OnSheetDeactivate(), 0);
}

} // namespace
