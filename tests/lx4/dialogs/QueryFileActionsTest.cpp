// The insert-query dialog's actions on stored query files, played by the scripted
// driver: renaming by label edit with its question and refusals, deleting and
// duplicating from the context menu, and the rights that grey the menu's items.
#include "InsertQueryDialogFixture.h"

#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/query/ExcelVariable.h"
#include "lx4/query/Query.h"
#include "lx4/settings/LXOptions.h"

#include <courier/MVDataProviderClient.h>
#include <tally/MVVariableServer.h>
#include <easel/Driver.h>

#include <algorithm>
#include <iterator>

using QueryFileActions = InsertQueryFixture;

namespace {

// Binary mode gives the bytes as they stand on disk, with no translation of line ends. A path that
// cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The items of the last context menu shown.
std::string LastMenu(const DialogScript& script)
{
    std::string text;
    // Each context menu entry overwrites the text, so the last one remains. The text stays empty
    // when no menu was shown.
    for (const MVShownEntry& entry : script.Shown())
        if (entry.kind == MVShownEntry::Kind::ContextMenu)
            text = entry.text;
    return text;
}

} // namespace

TEST_F(QueryFileActions, RenameByLabelEdit)
{
    Login();
    struct Case {
        const char* label;     // text typed over the label of "Monthly"
        int answer;            // answer to the question before the change, 0 when none is asked
        const char* message;   // text id of the message expected after it, empty for none
        const char* shown;     // the label after the edit
        const char* fileAfter; // the file that then holds the query
    };
    const Case cases[] = {
        {"Monthly", 0, "", "Monthly", "Monthly"},
        {"   ", 0, "", "Monthly", "Monthly"},
        {"Weekly", 1, "", "Monthly", "Monthly"},
        {"Daily", 2, "4962", "Monthly", "Monthly"},
        {"  Weekly ", 2, "", "Weekly", "Weekly"},
        {"=Q/1", 2, "", "_Q_1", "_Q_1"},
        {"..\\..\\Escape", 2, "", ".._.._Escape", ".._.._Escape"},
        {"\tWeekly", 2, "", "Weekly", "Weekly"},
        {"MONTHLY", 2, "", "MONTHLY", "MONTHLY"},
        {"\tDaily", 2, "4962", "Monthly", "Monthly"},
        {"DAILY", 2, "4962", "Monthly", "Monthly"},
        {" monthly\t", 2, "", "monthly", "monthly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.label + "\"");
        fs::remove_all(Root());
        Store("Sales/Orders/Monthly.lxy", "monthly");
        Store("Sales/Orders/Daily.lxy", "daily");
        LXQueryListDialog& dialog = Make();
        script.Select(kTemplate, kTree, SalesPath("Monthly")).EditLabel(kTemplate, kTree, c.label);
        if (c.answer)
            script.Answer(c.answer);
        if (*c.message)
            script.Answer(1);
        script.Click(kTemplate, 1);
        size_t boxesBefore = script.BoxTexts().size();
        ASSERT_EQ(dialog.RunModal(), 1);

        std::vector<std::string> all = script.BoxTexts();
        std::vector<std::string> boxes(all.begin() + boxesBefore, all.end());
        std::vector<std::string> expected;
        if (c.answer)
            expected.push_back(Text(5099));
        if (*c.message)
            expected.push_back(Text(std::stoul(c.message)));
        EXPECT_EQ(boxes, expected);

        MVString name;
        ASSERT_EQ(dialog.GetQueryName(dialog.GetSelectedItem(), name), 0);
        EXPECT_EQ(name, c.shown);
        auto* data = reinterpret_cast<const MVString*>(Tree().GetItemData(dialog.GetSelectedItem()));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*data, c.fileAfter);
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Root()))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), Root()).generic_string());
        std::sort(files.begin(), files.end());
        std::vector<std::string> expectedFiles{"Sales/Orders/Daily.lxy",
                                               std::string("Sales/Orders/") + c.fileAfter + ".lxy"};
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(files, expectedFiles);
        EXPECT_EQ(ReadAll(Root() / "Sales/Orders" / (std::string(c.fileAfter) + ".lxy")), "monthly");
    }
}

// A personal query lies in a universe folder directly under the root, with no domain folder
// between. The rename must keep that shape, and the item must still report "." as its domain.
TEST_F(QueryFileActions, RenameOfAPersonalQueryStaysInItsFolder)
{
    Login();
    Store("Mine/Own.lxy");
    LXQueryListDialog& dialog = Make();
    script.Select(kTemplate, kTree, PersonalPath("Own")).EditLabel(kTemplate, kTree, "Kept").Answer(2).Click(kTemplate, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_TRUE(fs::exists(Root() / "Mine/Kept.lxy"));
    EXPECT_FALSE(fs::exists(Root() / "Mine/Own.lxy"));
    MVString domain;
    ASSERT_EQ(dialog.GetDomainFolder(dialog.GetSelectedItem(), domain), 0);
    EXPECT_EQ(domain, ".");
}

// The same menu command is played twice, declined and then confirmed. The second right click needs
// the item to be there still, so it also shows that declining left the tree alone.
TEST_F(QueryFileActions, DeleteAsksFirstAndRemovesTheFileAndItsItem)
{
    Login();
    Store("Sales/Orders/Monthly.lxy");
    Store("Sales/Orders/Daily.lxy");
    LXQueryListDialog& dialog = Make();
    script.RightClick(kTemplate, kTree, SalesPath("Monthly")).ChooseMenu(4706).Answer(1);
    script.RightClick(kTemplate, kTree, SalesPath("Monthly")).ChooseMenu(4706).Answer(2);
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{Text(5099), Text(5099)}));
    EXPECT_FALSE(fs::exists(Root() / "Sales/Orders/Monthly.lxy"));
    EXPECT_TRUE(fs::exists(Root() / "Sales/Orders/Daily.lxy"));
    // FindItem gives -1 for a path that is not in the tree, so the deleted query is gone while its
    // neighbour is still listed.
    EXPECT_EQ(Tree().FindItem(SalesPath("Monthly")), -1);
    EXPECT_NE(Tree().FindItem(SalesPath("Daily")), -1);
    // Nothing is selected after the rebuild: OK is greyed.
    EXPECT_FALSE(dialog.FindControl(1)->IsEnabled());
}

// With its only query deleted, the universe and domain items above it must go too, which is why
// the tree is expected to be wholly empty.
TEST_F(QueryFileActions, DeletingTheLastQueryOfADomainRemovesTheDomain)
{
    Login();
    Store("Sales/Orders/Monthly.lxy");
    LXQueryListDialog& dialog = Make();
    script.RightClick(kTemplate, kTree, SalesPath("Monthly")).ChooseMenu(4706).Answer(2).Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(Tree().GetItemCount(), 0);
    EXPECT_FALSE(dialog.FindControl(1)->IsEnabled());
}

// Three dialogs run over the same folder: the first makes the copy unasked, the second meets a
// changed copy and declines, the third confirms. The copy is named with text 4704, a space and the
// old name.
TEST_F(QueryFileActions, DuplicateAsksBeforeOverwritingAnEarlierCopy)
{
    Login();
    Store("Sales/Orders/Monthly.lxy", "monthly");
    const std::string copyName = Text(4704) + " Monthly";
    const fs::path copy = Root() / "Sales/Orders" / (copyName + ".lxy");

    LXQueryListDialog& first = Make();
    // No item is selected between the menu and OK, so the selection read afterwards shows that
    // duplicating moves it to the copy.
    script.RightClick(kTemplate, kTree, SalesPath("Monthly")).ChooseMenu(4705).Click(kTemplate, 1);
    ASSERT_EQ(first.RunModal(), 1);
    EXPECT_EQ(ReadAll(copy), "monthly");
    MVString name;
    ASSERT_EQ(first.GetQueryName(first.GetSelectedItem(), name), 0);
    EXPECT_EQ(name.str(), copyName);
    EXPECT_TRUE(script.BoxTexts().empty());

    // The copy is changed; declining the question keeps it, confirming replaces it.
    std::ofstream(copy, std::ios::binary) << "edited copy";
    LXQueryListDialog& second = Make();
    script.RightClick(kTemplate, kTree, SalesPath("Monthly")).ChooseMenu(4705).Answer(1).Click(kTemplate, 2);
    ASSERT_EQ(second.RunModal(), 2);
    EXPECT_EQ(ReadAll(copy), "edited copy");
    // One question in total: the first run raised none, and the list covers both dialogs.
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{Text(5061)}));

    LXQueryListDialog& third = Make();
    script.RightClick(kTemplate, kTree, SalesPath("Monthly")).ChooseMenu(4705).Answer(2).Click(kTemplate, 2);
    ASSERT_EQ(third.RunModal(), 2);
    // The original's contents are back, so the copy was really overwritten and not just kept under
    // the same name.
    EXPECT_EQ(ReadAll(copy), "monthly");
}

// The user has access to the universe but an empty list of rights. Duplicating stays available,
// while the items for deleting and renaming are greyed.
TEST_F(QueryFileActions, RightsGreyDeleteAndRenameInTheMenu)
{
    home.addUser("cal", "Secret-3", {});
    home.addSalesUniverse("Sales", "Stock", {"cal"}, 0, "Stock book");
    Login(1, "cal", "Secret-3");
    Store("Sales/Stock/Levels.lxy");
    LXQueryListDialog& dialog = Make();
    script.RightClick(kTemplate, kTree, "Sales\\Stock [Stock book]\\Levels").DismissMenu().Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    // The menu is recorded as one line per item, with " (grey)" after a disabled one and "-" for a
    // separator. The comparison therefore fixes the order of the items as well as their state.
    EXPECT_EQ(LastMenu(script), Text(4705) + "\n" + Text(4706) + " (grey)\n" + Text(4707) + " (grey)\n-\n" +
                                    Text(4708) + "\n");
    EXPECT_TRUE(fs::exists(Root() / "Sales/Stock/Levels.lxy"));
}

// The folders vanish after the dialog has ended, and its methods are then called directly with an
// item the tree still holds. Both report 308, and neither may create the folders again.
TEST_F(QueryFileActions, ActionsOnAQueryWhoseFoldersWentAwayChangeNothing)
{
    Login();
    Store("Sales/Orders/Monthly.lxy");
    LXQueryListDialog& dialog = Make();
    script.Select(kTemplate, kTree, SalesPath("Monthly")).Click(kTemplate, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    long item = dialog.GetSelectedItem();
    fs::remove_all(Root() / "Sales");
    EXPECT_EQ(dialog.DuplicateItem(item), 308);
    // Deleting asks its question before it finds the folder missing, so an answer must be waiting.
    // Duplicating needs none here, as there is no earlier copy to overwrite.
    script.Answer(2);
    EXPECT_EQ(dialog.DeleteQueryItem(item), 308);
    // A universe item is no query: the getters refuse it.
    EXPECT_EQ(dialog.DuplicateItem(Tree().GetParentItem(item)), 7);
    EXPECT_FALSE(fs::exists(Root() / "Sales"));
}

// Import and conversion: a query file of the user's universe made in a folder of its own,
// and requests of the previous version beside it.
class QueryFileImport : public InsertQueryFixtureOn<ExcelFixture> {
protected:
    void SetUp() override
    {
        InsertQueryFixtureOn<ExcelFixture>::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp has to
        // be noticed here before the add-in and the login build on it.
        if (HasFatalFailure())
            return;
        AttachAddin();
        Login();
        elsewhere = home.path() / "elsewhere";
        fs::create_directories(elsewhere);
    }

    // A saved query file on a universe (Sales/Orders unless told) in the folder "elsewhere".
    fs::path MakeQueryFile(const std::string& name, const char* domain = "Sales", const char* universe = "Orders")
    {
        // The checks below are EXPECT and not ASSERT because this function returns a value, and a
        // fatal assertion may only stand in a void function.
        MVFileManager* files = MVFileManager::Instance();
        MVDirectory* folder = files->CreateDirectory(MVString(elsewhere.string()), FALSE);
        EXPECT_NE(folder, nullptr);
        MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse(domain, universe, 1));
        EXPECT_EQ(manager->CreateQueryWithParameter(folder, name.c_str(), 0, "result Customers.Country", id, 0), 0);
        // The query has to be saved before it is closed, so that the file exists. Closing it
        // leaves no query open in the manager when the test starts its import.
        EXPECT_EQ(manager->SaveCurrentQuery(), 0);
        EXPECT_EQ(manager->CloseCurrentQuery(1), 0);
        files->DestroyDirectory(folder);
        return elsewhere / (name + ".lxy");
    }

    // A request of the previous version in "elsewhere" on the universe of that key.
    fs::path MakeRequest(const std::string& name, const std::string& key)
    {
        // The separator stands between the fields. With the key "Orders" the file holds REQ31,
        // $Orders, "Old report, RCustomers.Country and &, each parted from the next by this one
        // character.
        const std::string sep = "\x1F";
        fs::path path = elsewhere / (name + ".REQ");
        std::ofstream(path, std::ios::binary) << "REQ31" + sep + "$" + key + sep + "\"Old report" + sep +
                                                     "RCustomers.Country" + sep + "&";
        return path;
    }

    fs::path elsewhere;
};

TEST_F(QueryFileImport, AQueryFileIsCopiedIntoTheFolderOfItsUniverse)
{
    const fs::path source = MakeQueryFile("Imported");
    const std::string bytes = ReadAll(source);
    // The domain folder must be absent at first, so that the import is shown to create
    // Sales/Orders itself.
    ASSERT_FALSE(fs::exists(Root() / "Sales"));

    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 1013).ChooseFile(source.string()).Click(kTemplate, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(ReadAll(Root() / "Sales/Orders/Imported.lxy"), bytes);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(script.BoxTexts().empty());
    // The imported query is shown and selected.
    EXPECT_EQ(dialog.GetSelectedItem(), Tree().FindItem(SalesPath("Imported")));
    // The import must not leave a query open in the manager.
    EXPECT_EQ(manager->IsQueryOpen(), 0);
}

// The domain "." adds no folder of its own: the file goes to Mine/Own.lxy under the root.
TEST_F(QueryFileImport, AQueryOfAPersonalUniverseGoesDirectlyUnderTheRoot)
{
    const fs::path source = MakeQueryFile("Own", ".", "Mine");
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 1013).ChooseFile(source.string()).Click(kTemplate, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(ReadAll(Root() / "Mine/Own.lxy"), ReadAll(source));
    EXPECT_EQ(dialog.GetSelectedItem(), Tree().FindItem(PersonalPath("Own")));
}

// The first import goes through the dialog's button to put the file in place. The later ones call
// Import directly, each with its own file choice and answer queued beforehand.
TEST_F(QueryFileImport, ImportingTheStoredFileOrOverwritingIt)
{
    const fs::path source = MakeQueryFile("Imported");
    const std::string bytes = ReadAll(source);
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 1013).ChooseFile(source.string()).Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    const fs::path stored = Root() / "Sales/Orders/Imported.lxy";

    // The stored file itself: a message, nothing copied.
    script.ChooseFile(stored.string()).Answer(1);
    EXPECT_EQ(dialog.Import(), 0);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{Text(4954)}));
    EXPECT_EQ(ReadAll(stored), bytes);

    // Another file of that name: asked first; declining keeps the stored one.
    std::ofstream(stored, std::ios::binary) << "stored and changed";
    script.ChooseFile(source.string()).Answer(1);
    // Declining also returns 0, so the result does not tell whether anything was copied. The
    // contents of the stored file do.
    EXPECT_EQ(dialog.Import(), 0);
    EXPECT_EQ(ReadAll(stored), "stored and changed");
    script.ChooseFile(source.string()).Answer(2);
    EXPECT_EQ(dialog.Import(), 0);
    EXPECT_EQ(ReadAll(stored), bytes);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{Text(4954), Text(5061), Text(5061)}));
}

// Three ways to import nothing, told apart by their results: 5 for a cancelled file choice, -1 for
// a file of another kind and 308 for a dialog without a root folder.
TEST_F(QueryFileImport, CancelAndOtherKindsOfFile)
{
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.CancelFile();
    EXPECT_EQ(dialog.Import(), 5);
    std::ofstream(elsewhere / "notes.txt") << "not a query";
    script.ChooseFile((elsewhere / "notes.txt").string());
    EXPECT_EQ(dialog.Import(), -1);
    LXQueryListDialog rootless(manager, nullptr);
    EXPECT_EQ(rootless.Import(), 308);
    EXPECT_FALSE(fs::exists(Root() / "Sales"));
}

TEST_F(QueryFileImport, ARequestOnAnUnknownUniverseCreatesNothing)
{
    const fs::path request = MakeRequest("Report", "Nowhere");
    // Error messages are switched on so that the failure raises a box whose text can be examined.
    manager->GetOptions()->SetErrorDisplayMessages(TRUE);
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    // The manager's error box, answered as ResultCodes' boxes are.
    script.ChooseFile(request.string()).Answer(0);
    EXPECT_NE(dialog.Import(), 0);
    std::vector<std::string> boxes = script.BoxTexts();
    // Fatal, because the next line indexes the list and would read past its end if no box had come
    // up.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Nowhere"), std::string::npos) << boxes[0];
    EXPECT_FALSE(fs::exists(elsewhere / "Report.lxy"));
    EXPECT_FALSE(fs::exists(Root() / "Sales"));
}

// Without the .REP file beside the request the conversion fails, yet the move is still attempted.
// Hence two boxes, the manager's error answered with 0 and the dialog's message with 1, and 606 as
// the result.
TEST_F(QueryFileImport, ARequestWithoutItsDataFileStillTriesTheMove)
{
    const fs::path request = MakeRequest("Report", "Orders");
    manager->GetOptions()->SetErrorDisplayMessages(TRUE);
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(request.string()).Answer(0).Answer(1);
    EXPECT_EQ(dialog.Import(), 606);
    // The expected texts are formatted from the same resources, the first with the bare name and
    // the second with the extension in capitals. The first need only occur within its box, while
    // the second must be the whole text.
    MVString missing;
    missing.SPrintf(MVLoadResourceString(4967), MVString("Report"));
    MVString notMoved;
    notMoved.SPrintf(MVLoadResourceString(4957), MVString("Report.LXY"));
    std::vector<std::string> boxes = script.BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(missing.str()), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], notMoved.str());
    EXPECT_FALSE(fs::exists(Root() / "Sales/Orders/Report.lxy"));
    EXPECT_FALSE(fs::exists(elsewhere / "Report.lxy"));
}

TEST_F(QueryFileImport, ARequestWithItsDataFileBecomesAQueryOfItsUniverse)
{
    const fs::path request = MakeRequest("Report", "Orders");
    // This file is what the previous test lacks. With it the conversion runs through without a
    // box.
    std::ofstream(elsewhere / "Report.REP", std::ios::binary) << "saved rows";
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(request.string());
    EXPECT_EQ(dialog.Import(), 0);
    EXPECT_TRUE(script.BoxTexts().empty());
    EXPECT_TRUE(fs::is_regular_file(Root() / "Sales/Orders/Report.lxy"));
    EXPECT_FALSE(fs::exists(elsewhere / "Report.lxy"));
    EXPECT_TRUE(fs::exists(request));
    EXPECT_EQ(manager->IsQueryOpen(), 0);
    EXPECT_EQ(dialog.GetSelectedItem(), Tree().FindItem(SalesPath("Report")));

    // The stored query holds the request's definition.
    ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "Report", 0, 1), 0);
    // Fatal, since the next line calls through this pointer.
    ASSERT_NE(manager->GetCurrentQuery()->GetDataProvider(), nullptr);
    EXPECT_EQ(manager->GetCurrentQuery()->GetDataProvider()->GetNumberOfCubes(), 1);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// A condition of the request on an Excel reference reaches the stored query as a
// variable of the workbook's cells, and the request's sort is kept.
TEST_F(QueryFileImport, ARequestsExcelReferenceAndSortReachTheStoredQuery)
{
    ASSERT_TRUE(excel().Type("Sheet1!C3", "France"));
    const std::string sep = "\x1F";
    const fs::path request = elsewhere / "ByCell.REQ";
    std::ofstream(request, std::ios::binary) << "REQ31" + sep + "$Orders" + sep + "RCustomers.Country" + sep +
                                                    "CCustomers.Country\x1E=" + sep + "KExcel.Sheet1.C3" + sep +
                                                    "SCustomers.Country\x1E" "D" + sep + "&";
    std::ofstream(elsewhere / "ByCell.REP", std::ios::binary) << "saved rows";
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(request.string());
    EXPECT_EQ(dialog.Import(), 0);
    EXPECT_TRUE(script.BoxTexts().empty());

    ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "ByCell", 0, 1), 0);
    MVDataProviderClient* provider = manager->GetCurrentQuery()->GetDataProvider();
    ASSERT_NE(provider, nullptr);
    MVStdVariable* cell = provider->GetVariableServer()->GetVariable("Sheet1!C3");
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(dynamic_cast<LXExcelVariable*>(cell), nullptr);
    EXPECT_FALSE(cell->ShouldBePrompted());
    // The refresh asks nothing: the cell answers.
    EXPECT_EQ(manager->GetCurrentQuery()->Refresh(), 0);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// The request's condition on a cell and a prompt of the same request answered from a
// defined name: answering the prompt leaves the cell's variable in place, so that no
// refresh ever asks the cell's reference as a prompt.
TEST_F(QueryFileImport, APromptAnsweredFromANameKeepsTheRequestsCellVariable)
{
    ASSERT_TRUE(excel().Type("Sheet1!C3", "France"));
    ASSERT_TRUE(excel().Type("Sheet1!D1", "0"));
    LXExcelRange floor(*XlGetRangeByReference("Sheet1!D1"));
    ASSERT_NE(XlAddRangeName("Floor", floor), nullptr);
    const std::string sep = "\x1F";
    const fs::path request = elsewhere / "CellAndPrompt.REQ";
    std::ofstream(request, std::ios::binary) << "REQ31" + sep + "$Orders" + sep + "RCustomers.Country" + sep +
                                                    "RMeasures.Revenue" + sep + "CCustomers.Country\x1E=" + sep +
                                                    "KExcel.Sheet1.C3" + sep + "CMeasures.Revenue\x1E>" + sep +
                                                    "PLowest revenue?" + sep + "&";
    std::ofstream(elsewhere / "CellAndPrompt.REP", std::ios::binary) << "saved rows";
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    // The import's run asks the prompt, answered from the name "Floor".
    script.ChooseFile(request.string()).Select(7610, 1004, "Floor").Click(7610, 1005).Click(7610, 1);
    ASSERT_EQ(dialog.Import(), 0);

    ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "CellAndPrompt", 0, 1), 0);
    MVDataProviderClient* provider = manager->GetCurrentQuery()->GetDataProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_NE(provider->GetVariableServer()->GetVariable("Sheet1!C3"), nullptr);
    script.Select(7610, 1004, "Floor").Click(7610, 1005).Click(7610, 1);
    EXPECT_EQ(manager->GetCurrentQuery()->Refresh(), 0);
    EXPECT_NE(provider->GetVariableServer()->GetVariable("Sheet1!C3"), nullptr);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// A stored query whose request named a cell of a sheet that the active workbook lacks
// (another workbook is active, or the sheet is gone): the refresh fails and asks nothing.
TEST_F(QueryFileImport, ARequestsCellOnASheetNowMissingFailsTheRefreshWithoutAsking)
{
    ASSERT_TRUE(excel().AddSheet("Prices"));
    ASSERT_TRUE(excel().Type("Prices!C3", "France"));
    const std::string sep = "\x1F";
    const fs::path request = elsewhere / "OnPrices.REQ";
    std::ofstream(request, std::ios::binary) << "REQ31" + sep + "$Orders" + sep + "RCustomers.Country" + sep +
                                                    "CCustomers.Country\x1E=" + sep + "KExcel.Prices.C3" + sep + "&";
    std::ofstream(elsewhere / "OnPrices.REP", std::ios::binary) << "saved rows";
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(request.string());
    ASSERT_EQ(dialog.Import(), 0);

    excel().NewWorkbook();
    MVClearShownRecord();
    ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "OnPrices", 0, 1), 0);
    EXPECT_NE(manager->GetCurrentQuery()->Refresh(), 0);
    for (const MVShownEntry& shown : MVGetShownRecord())
        EXPECT_NE(shown.id, 7610u) << "the cell's reference was asked as a prompt";
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// The request's condition on a cell keeps its workbook variable when an answer file
// beside the request also names a workbook cell: both variables are in the stored query.
TEST_F(QueryFileImport, AnAnswerFileNamingACellKeepsTheRequestsCellVariable)
{
    ASSERT_TRUE(excel().Type("Sheet1!C3", "France"));
    ASSERT_TRUE(excel().Type("Sheet1!D1", "0"));
    const std::string sep = "\x1F";
    const fs::path request = elsewhere / "WithAnswers.REQ";
    std::ofstream(request, std::ios::binary) << "REQ31" + sep + "$Orders" + sep + "RCustomers.Country" + sep +
                                                    "CCustomers.Country\x1E=" + sep + "KExcel.Sheet1.C3" + sep + "&";
    std::ofstream(elsewhere / "WithAnswers.REP", std::ios::binary) << "saved rows";
    std::ofstream(elsewhere / "WithAnswers.VAR", std::ios::binary) << "Excel.Sheet1.D1\n0\n";
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(request.string());
    ASSERT_EQ(dialog.Import(), 0);

    ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "WithAnswers", 0, 1), 0);
    MVDataProviderClient* provider = manager->GetCurrentQuery()->GetDataProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_NE(provider->GetVariableServer()->GetVariable("Sheet1!D1"), nullptr);
    EXPECT_NE(provider->GetVariableServer()->GetVariable("Sheet1!C3"), nullptr);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// A query the user had open stays open when the import cannot create its own.
TEST_F(QueryFileImport, AFailedConversionLeavesTheUsersOpenQueryAlone)
{
    // The request and its data file are the same as in the successful conversion, so the query
    // already open is the one difference.
    const fs::path request = MakeRequest("Report", "Orders");
    std::ofstream(elsewhere / "Report.REP", std::ios::binary) << "saved rows";
    MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1));
    ASSERT_EQ(manager->CreateQueryWithParameter(manager->GetDirectoryLXY(), "Mine", 0, "result Customers.Country", id, 0),
              0);
    // The pointer is kept to show afterwards that the very same query object is current, not
    // another one opened in its place.
    LXQuery* open = manager->GetCurrentQuery();
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(request.string()).Answer(1);
    EXPECT_NE(dialog.Import(), 0);
    EXPECT_EQ(manager->IsQueryOpen(), 1);
    EXPECT_EQ(manager->GetCurrentQuery(), open);
    EXPECT_FALSE(fs::exists(Root() / "Sales/Orders/Report.lxy"));
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// A stored query of the request's name is replaced only by a query file the import made,
// and only when the user says so; otherwise it keeps every byte.
TEST_F(QueryFileImport, AStoredQueryIsKeptWhenTheImportMadeNoNewFile)
{
    Store("Sales/Orders/Report.lxy", "stored query");
    const fs::path request = MakeRequest("Report", "Orders");  // no data file beside it
    manager->GetOptions()->SetErrorDisplayMessages(TRUE);
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(request.string()).Answer(0).Answer(1);
    EXPECT_EQ(dialog.Import(), 606);
    EXPECT_EQ(ReadAll(Root() / "Sales/Orders/Report.lxy"), "stored query");
    for (const std::string& box : script.BoxTexts())
        EXPECT_NE(box, Text(5061));
}

// A request kept in the folder of its own universe: the query file it becomes is already
// where it belongs, and nothing is deleted to move it there.
TEST_F(QueryFileImport, ARequestInItsOwnUniverseFolderKeepsTheStoredQuery)
{
    struct Case {
        int answer;     // to the manager's question about writing into the stored query file
        bool replaced;  // the conversion was saved into it
    };
    const Case cases[] = {{1, false}, {2, true}};
    manager->GetOptions()->SetErrorDisplayMessages(TRUE);
    for (const Case& c : cases) {
        const fs::path folder = Root() / "Sales/Orders";
        fs::create_directories(folder);
        fs::remove(folder / "Report.lxy");
        MVDirectory* stored = MVFileManager::Instance()->CreateDirectory(MVString(folder.string()), FALSE);
        MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1));
        ASSERT_EQ(manager->CreateQueryWithParameter(stored, "Report", 0, "result Customers.City", id, 0), 0);
        ASSERT_EQ(manager->SaveCurrentQuery(), 0);
        ASSERT_EQ(manager->CloseCurrentQuery(1), 0);
        MVFileManager::Instance()->DestroyDirectory(stored);
        const std::string bytes = ReadAll(folder / "Report.lxy");
        const std::string sep = "\x1F";
        std::ofstream(folder / "Report.REQ", std::ios::binary)
            << "REQ31" + sep + "$Orders" + sep + "\"Old report" + sep + "RCustomers.Country" + sep + "&";
        std::ofstream(folder / "Report.REP", std::ios::binary) << "saved rows";
        LXQueryListDialog& dialog = Make();
        script.Click(kTemplate, 2);
        ASSERT_EQ(dialog.RunModal(), 2);
        script.ChooseFile((folder / "Report.REQ").string()).Answer(c.answer);
        EXPECT_EQ(dialog.Import(), c.replaced ? 0 : 5) << c.answer;
        EXPECT_EQ(script.RemainingSteps(), 0u) << c.answer;
        for (const std::string& box : script.BoxTexts())
            EXPECT_NE(box, Text(5061)) << c.answer;
        ASSERT_TRUE(fs::is_regular_file(folder / "Report.lxy")) << c.answer;
        if (!c.replaced)
            EXPECT_TRUE(ReadAll(folder / "Report.lxy") == bytes);
        ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "Report", 0, 1), 0) << c.answer;
        EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
        EXPECT_EQ(manager->IsQueryOpen(), 0);
        MVClearShownRecord();
    }
}

// Replacing a stored query with a converted one is one rename: the user confirmed, the
// stored file gives way to the new one, and the request's folder keeps no copy.
TEST_F(QueryFileImport, AConvertedQueryReplacesTheStoredOneWhenConfirmed)
{
    Store("Sales/Orders/Report.lxy", "stored query");
    const fs::path request = MakeRequest("Report", "Orders");
    std::ofstream(elsewhere / "Report.REP", std::ios::binary) << "saved rows";
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);

    script.ChooseFile(request.string()).Answer(1);
    EXPECT_EQ(dialog.Import(), 0);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{Text(5061)}));
    EXPECT_EQ(ReadAll(Root() / "Sales/Orders/Report.lxy"), "stored query");

    fs::remove(elsewhere / "Report.lxy");
    MVClearShownRecord();
    script.ChooseFile(request.string()).Answer(2);
    EXPECT_EQ(dialog.Import(), 0);
    EXPECT_FALSE(fs::exists(elsewhere / "Report.lxy"));
    ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "Report", 0, 1), 0);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// An import works through the current query: with another query open it cannot, and that
// query stays open with its changes.
TEST_F(QueryFileImport, AnImportLeavesAnotherOpenQueryAlone)
{
    const fs::path source = MakeQueryFile("Imported");
    MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1));
    ASSERT_EQ(manager->CreateQueryWithParameter(manager->GetDirectoryLXY(), "Mine", 0, "result Customers.Country", id, 0),
              0);
    LXQuery* open = manager->GetCurrentQuery();
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    script.ChooseFile(source.string());
    EXPECT_NE(dialog.Import(), 0);
    EXPECT_EQ(manager->IsQueryOpen(), 1);
    ASSERT_EQ(manager->GetCurrentQuery(), open);
    EXPECT_TRUE(open->IsModified());
    EXPECT_FALSE(fs::exists(Root() / "Sales/Orders/Imported.lxy"));

    // The properties of a stored query go through the current query as well.
    Store("Sales/Orders/Stored.lxy");
    dialog.Refresh();
    EXPECT_EQ(dialog.ShowProperties(Tree().FindItem(SalesPath("Stored"))), 401);
    ASSERT_EQ(manager->GetCurrentQuery(), open);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// The stored query file chosen for import under another spelling of its path (a folder
// named through "..", a link to its folder) is still the stored file: the import must not
// delete it to copy it onto itself. Every box is answered with its default button.
TEST_F(QueryFileImport, TheStoredFileUnderAnotherPathIsNeverDeleted)
{
    const fs::path source = MakeQueryFile("Imported");
    const fs::path stored = Root() / "Sales/Orders/Imported.lxy";
    fs::create_directories(stored.parent_path());
    fs::copy_file(source, stored);
    const std::string bytes = ReadAll(stored);
    fs::create_directory_symlink(stored.parent_path(), elsewhere / "link");
    const fs::path spellings[] = {
        Root() / "Sales/Orders/../Orders/Imported.lxy",
        elsewhere / "link/Imported.lxy",
    };
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    for (const fs::path& chosen : spellings) {
        SCOPED_TRACE(chosen.string());
        MVClearShownRecord();
        // The file is known as the stored one: the user is told so, with nothing asked.
        script.ChooseFile(chosen.string()).AnswerButton("default");
        dialog.Import();
        EXPECT_TRUE(fs::is_regular_file(stored));
        EXPECT_TRUE(fs::exists(stored) && ReadAll(stored) == bytes);
        EXPECT_EQ(script.BoxTexts(), std::vector<std::string>{Text(4954)});
        if (!fs::exists(stored))
            fs::copy_file(source, stored);
    }

    // The universe folder itself is a link to the folder the file is chosen from.
    fs::remove_all(stored.parent_path());
    fs::create_directory_symlink(elsewhere, stored.parent_path());
    const std::string sourceBytes = ReadAll(source);
    MVClearShownRecord();
    script.ChooseFile(source.string()).AnswerButton("default");
    dialog.Import();
    EXPECT_EQ(script.BoxTexts(), std::vector<std::string>{Text(4954)});
    EXPECT_TRUE(fs::is_regular_file(source));
    EXPECT_TRUE(fs::exists(source) && ReadAll(source) == sourceBytes);
}

// A request converted in a folder of another file system, over a stored query or not:
// the confirmed replacement leaves the converted query in place of the stored one and
// nothing else behind, in either folder.
TEST_F(QueryFileImport, AConvertedQueryMovesAcrossFileSystems)
{
    const fs::path other = fs::path("/dev/shm") / ("lx4-" + home.path().filename().string());
    fs::create_directories(other);
    struct Case {
        bool stored;  // a stored query of that name is there first
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.stored);
        MVClearShownRecord();
        fs::remove_all(Root() / "Sales");
        if (c.stored)
            Store("Sales/Orders/Report.lxy", "stored query");
        const std::string sep = "\x1F";
        std::ofstream(other / "Report.REQ", std::ios::binary)
            << "REQ31" + sep + "$Orders" + sep + "\"Old report" + sep + "RCustomers.Country" + sep + "&";
        std::ofstream(other / "Report.REP", std::ios::binary) << "saved rows";
        LXQueryListDialog& dialog = Make();
        script.Click(kTemplate, 2);
        ASSERT_EQ(dialog.RunModal(), 2);
        script.ChooseFile((other / "Report.REQ").string());
        if (c.stored)
            script.Answer(2);
        EXPECT_EQ(dialog.Import(), 0);
        std::vector<std::string> files;
        for (const fs::path& folder : {other, Root() / "Sales/Orders"})
            for (const auto& entry : fs::directory_iterator(folder))
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"Report.REP", "Report.REQ", "Report.lxy"}));
        EXPECT_NE(ReadAll(Root() / "Sales/Orders/Report.lxy"), "stored query");
        ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "Report", 0, 1), 0);
        EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
    }
    fs::remove_all(other);
}
