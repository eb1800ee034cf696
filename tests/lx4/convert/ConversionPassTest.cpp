// The conversion pass over a small previous-version workbook saved in C:\data: the copy
// "lx4_Book1.xlsx" is saved and worked on, the original file stays as it was, and
// inputs that are missing or damaged are told to the user and counted as errors.
#include "ConverterFixture.h"

#include "lx4/addin/Universes.h"
#include "lx4/convert/ConversionDialogs.h"
#include "lx4/convert/RenameLDBColumns.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/query/Query.h"
#include "lx4/settings/LXOptions.h"

#include <wrench/MVTools.h>

#include <courier/MVDataProviderClient.h>
#include <lathe/MVUniverse.h>

#include <easel/Controls.h>
#include <easel/Driver.h>
#include <plinth/MVFileManager.h>

#include <algorithm>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are, so two results compare byte for byte. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Expected texts come from the same resource strings the converter shows, so the tests depend on
// the ids and not on the wording.
std::string Text(unsigned long id) { return MVLoadResourceString(id).str(); }

// Wraps each argument in an MVString before formatting. TextWith(5115, "Q1", "Orders") gives the
// box text for request Q1 of universe Orders.
template <typename... Args>
std::string TextWith(unsigned long id, const Args&... args)
{
    MVString text;
    text.SPrintf(MVLoadResourceString(id), MVString(args)...);
    return text.str();
}

}  // namespace

class ConversionPass : public ConverterFixture {
protected:
    // The user, the universe and the stored login are in place before Login, and the directories
    // are set up after it. A fatal failure in the base SetUp returns only from that function,
    // hence the check before going on. Error messages are switched on because the tests compare
    // the boxes shown.
    void SetUp() override
    {
        ConverterFixture::SetUp();
        if (HasFatalFailure())
            return;
        home.addUser("ann", "Secret-1", server::AllRights());
        home.addSalesUniverse("Sales", "Orders", {"ann"});
        StoreAutoLogin("ann", "Secret-1");
        ASSERT_EQ(manager->Login(1), 0);
        ASSERT_EQ(manager->SetupDirectories(), 0);
        manager->GetOptions()->SetErrorDisplayMessages(TRUE);
        WriteOldSettings();
    }

    // Book1 with one old name, saved as C:\data\Book1.xlsx.
    void SaveOldBook(const char* oldName = "Lexora.Orders.Q1.1.1")
    {
        // The name is added before the save so that the file on disk holds it too. The bytes are
        // read back after the save as the reference for "untouched".
        ASSERT_TRUE(excel().Type("Sheet1!A1", "Country"));
        Name(oldName, "Sheet1!A1:B3");
        fs::create_directories(Drive() / "data");
        std::string error;
        ASSERT_TRUE(excel().SaveWorkbook("Book1", (Drive() / "data/Book1.xlsx").string(), &error)) << error;
        original = ReadAll(Drive() / "data/Book1.xlsx");
    }

    // A request of the previous version in the storage folder of its universe.
    void WriteRequest(const std::string& universe, const std::string& name, const std::string& key)
    {
        // The fields are joined by the 0x1F control character. The universe key is written inside
        // the request as well as giving the folder its name, and the two may differ:
        // DamagedRequestsAreToldAndCounted puts key "Nowhere" into the Orders folder.
        const std::string sep = "\x1F";
        WriteFile(Drive() / "old/storage" / universe / (name + ".REQ"),
                  "REQ31" + sep + "$" + key + sep + "\"Old report" + sep + "RCustomers.Country" + sep + "&");
    }

    std::string original;
};

TEST_F(ConversionPass, NotInitialisedOrNothingToConvert)
{
    SaveOldBook("Totals");
    LXWorkbookConverter converter(Book());
    // Convert before Init gives 600. After Init, "Totals" is not an old name, so the pass ends
    // with 0 before any copy is saved or box shown.
    EXPECT_EQ(converter.Convert(), 600);
    ASSERT_EQ(converter.Init(), 0);
    EXPECT_EQ(converter.Convert(), 0);
    EXPECT_FALSE(fs::exists(Drive() / "data/lx4_Book1.xlsx"));
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(ConversionPass, MissingRequestIsToldAndTheOriginalStaysUntouched)
{
    SaveOldBook();
    script.Answer(0).Answer(0).Answer(0);
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    EXPECT_EQ(converter.Convert(), 0);

    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{TextWith(5115, "Q1", "Orders"), Text(5111), Text(5110)}));
    // The previous version's storage is only read: no folder is made in it.
    EXPECT_FALSE(fs::exists(Drive() / "old/storage/Orders"));
    EXPECT_EQ(ReadAll(Drive() / "data/Book1.xlsx"), original);
    EXPECT_TRUE(fs::exists(Drive() / "data/lx4_Book1.xlsx"));
    EXPECT_EQ(excel().ActiveWorkbookName(), "lx4_Book1.xlsx");
    // The old name stays on the copy, which now holds the hidden properties sheet.
    EXPECT_TRUE(Defined("Lexora.Orders.Q1.1.1"));
    EXPECT_FALSE(Defined("_LX4.1"));
    MVString domain;
    EXPECT_EQ(converter.GetUniverseDomain("Orders", domain), 0);
    EXPECT_EQ(std::string(domain), "Sales");
    auto* panel = converter.GetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(static_cast<MVProgressControl*>(panel->FindControl(1318))->GetPos(), 0);
}

TEST_F(ConversionPass, DamagedRequestsAreToldAndCounted)
{
    struct Case {
        const char* key;   // the universe key the request names
        std::string box;   // what the user is told first
    };
    // Neither case has a data file, yet "Nowhere" is told as an unknown universe, so the key is
    // checked before the data file. "Orders" passes that check and stops at the missing Q1.REP.
    const Case cases[] = {
        {"Nowhere", TextWith(4964, "Nowhere")},
        {"Orders", TextWith(4967, "Q1")},  // no data file beside the request
    };
    SaveOldBook();
    // The workbook is saved once for both cases. A pass leaves its copy active with the old name
    // still on it, so the second case starts from there, with Q1.REQ overwritten by its own key.
    for (const Case& c : cases) {
        WriteRequest("Orders", "Q1", c.key);
        script.Answer(0).Answer(0).Answer(0);
        LXWorkbookConverter converter(Book());
        ASSERT_EQ(converter.Init(), 0);
        EXPECT_EQ(converter.Convert(), 0);
        EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{c.box, Text(5111), Text(5110)})) << c.key;
        EXPECT_TRUE(Defined("Lexora.Orders.Q1.1.1"));
        EXPECT_FALSE(Defined("_LX4.1"));
        EXPECT_EQ(manager->IsQueryOpen(), 0);
        // Boxes add up over the whole test, so the record is emptied for the next case to compare
        // only its own three.
        MVClearShownRecord();
    }
}

TEST_F(ConversionPass, UnknownUniverseHasNoDomain)
{
    SaveOldBook("Lexora.Elsewhere.Q1.1.1");
    script.Answer(0).Answer(0).Answer(0);
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    EXPECT_EQ(converter.Convert(), 0);
    // The universe is looked up before the request: Elsewhere has no request file either, but the
    // box is 5114 and not the 5115 of a missing request.
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{TextWith(5114, "Elsewhere"), Text(5111), Text(5110)}));
    EXPECT_TRUE(converter.FindUniverseDomain("Elsewhere"));
}

TEST_F(ConversionPass, CopyThatCannotBeSavedChangesNothing)
{
    // Never saved: there is no folder beside it for the copy.
    Name("Lexora.Orders.Q1.1.1", "Sheet1!A1:B3");
    {
        LXWorkbookConverter converter(Book());
        ASSERT_EQ(converter.Init(), 0);
        EXPECT_EQ(converter.Convert(), 5);
    }
    // Q2 joins the Q1 name added above, so the book now holds two old names, and both must survive
    // the failed copy.
    SaveOldBook("Lexora.Orders.Q2.1.2");
    // Set up after SaveOldBook, so that the save which fails is the converter's own.
    excel().FailCall(lx4::excel::ObjectKind::Workbook, XlDispid::SaveAs, 1);
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    EXPECT_EQ(converter.Convert(), 5);
    EXPECT_FALSE(fs::exists(Drive() / "data/lx4_Book1.xlsx"));
    EXPECT_EQ(excel().ActiveWorkbookName(), "Book1.xlsx");
    EXPECT_TRUE(Defined("Lexora.Orders.Q1.1.1"));
    EXPECT_TRUE(Defined("Lexora.Orders.Q2.1.2"));
    // A failed copy is reported by the return value 5 alone; no answers are queued because no box
    // is expected.
    EXPECT_TRUE(script.BoxTexts().empty());
}

// The request's query file exists already: the user replaces it or names another one.
// The creation fails here (a current query is still open), so the file replaced is
// put back and nothing of the other name is left.
TEST_F(ConversionPass, ExistingQueryFileIsReplacedOrRenamedAndKeptWhenCreationFails)
{
    // Query files lie under domain and universe folders, so Q1 of Orders in domain Sales is
    // Sales/Orders/Q1.lxy.
    const fs::path root = manager->GetDirectoryLXY()->GetFullName().str();
    WriteFile(root / "Sales/Orders/Q1.lxy", "kept");
    WriteRequest("Orders", "Q1", "Orders");
    WriteFile(Drive() / "old/storage/Orders/Q1.REP", "data");
    SaveOldBook();
    MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1));
    ASSERT_EQ(manager->CreateQueryWithParameter(manager->GetDirectoryLXY(), "Open", 0, "result Customers.Country", id, 0), 0);

    // The first answer is for box 5100, which asks about the existing file: 2 replaces it, while
    // 1, used in the second run, opens the new-name dialog. The other three answer the boxes that
    // follow the failed creation.
    script.Answer(2).Answer(0).Answer(0).Answer(0);
    {
        LXWorkbookConverter converter(Book());
        ASSERT_EQ(converter.Init(), 0);
        EXPECT_EQ(converter.Convert(), 0);
    }
    std::vector<std::string> boxes = script.BoxTexts();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], TextWith(5100, "Q1"));
    EXPECT_EQ(boxes[3], Text(5110));
    // The old content is back under its own name, and no file is left under the ".replaced" name.
    EXPECT_EQ(ReadAll(root / "Sales/Orders/Q1.lxy"), "kept");
    EXPECT_FALSE(fs::exists(root / "Sales/Orders/Q1.lxy.replaced"));
    EXPECT_TRUE(Defined("Lexora.Orders.Q1.1.1"));

    MVClearShownRecord();
    // "Q1" is typed first although it is taken, then "Q1b", which is free, so that OK can be
    // clicked. One answer goes to box 5100 and three to the boxes after the failure, as in the
    // first run.
    script.Answer(1)
        .Type(4588, 1312, "Q1")
        .Type(4588, 1312, "Q1b")
        .Click(4588, 1)
        .Answer(0)
        .Answer(0)
        .Answer(0);
    {
        LXWorkbookConverter converter(Book());
        ASSERT_EQ(converter.Init(), 0);
        EXPECT_EQ(converter.Convert(), 0);
    }
    EXPECT_EQ(script.DialogTemplates().size(), 2u);  // the panel and the new-name dialog
    EXPECT_EQ(ReadAll(root / "Sales/Orders/Q1.lxy"), "kept");
    EXPECT_FALSE(fs::exists(root / "Sales/Orders/Q1b.lxy"));
    // This is the query "Open" created above. It stayed current through both passes, and the test
    // closes it itself.
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

TEST_F(ConversionPass, HiddenSheetIsShownForItsNamesAndHiddenAgain)
{
    ASSERT_TRUE(excel().AddSheet("Sheet2"));
    Name("Lexora.Orders.Q2.0.2", "Sheet2!A1:B3");
    SaveOldBook();
    // Hidden only after Q2's range was named and the book saved. SaveOldBook adds Q1 after Q2, yet
    // Q1 is told first below, because the pass goes by sheet order and not by the order in which
    // names were added.
    ASSERT_TRUE(excel().SetSheetVisible("Sheet2", false));
    script.Answer(0).Answer(0).Answer(0).Answer(0);
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    EXPECT_EQ(converter.Convert(), 0);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{TextWith(5115, "Q1", "Orders"),
                                                            TextWith(5115, "Q2", "Orders"), Text(5111), Text(5110)}));
    // The workbook is fetched again because the active one is now the copy, where the visibility
    // of both sheets counts.
    LXExcelWorkbook book = Book();
    EXPECT_FALSE(XlGetSheetVisible(*XlFindWorksheet(book, "Sheet2")));
    EXPECT_TRUE(XlGetSheetVisible(*XlFindWorksheet(book, "Sheet1")));
}

// A request with its data file beside it becomes a query file in the folder of its
// universe and a query range over the old name's cells.
TEST_F(ConversionPass, RequestBecomesAQueryFileAndAQueryRange)
{
    const fs::path root = manager->GetDirectoryLXY()->GetFullName().str();
    WriteRequest("Orders", "Q1", "Orders");
    WriteFile(Drive() / "old/storage/Orders/Q1.REP", "data");
    SaveOldBook();
    script.Answer(0).Answer(0);
    {
        LXWorkbookConverter converter(Book());
        ASSERT_EQ(converter.Init(), 0);
        EXPECT_EQ(converter.Convert(), 0);
    }
    // With no errors there are just two boxes, 5112 and 5109, in place of the 5111 and 5110 that
    // end a pass with errors.
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{Text(5112), Text(5109)}));
    EXPECT_TRUE(Defined("_LX4.1"));
    EXPECT_FALSE(Defined("Lexora.Orders.Q1.1.1"));
    // The pass closes the query it created, which leaves the manager free to open the stored one
    // below.
    EXPECT_EQ(manager->IsQueryOpen(), 0);
    ASSERT_TRUE(fs::is_regular_file(root / "Sales/Orders/Q1.lxy"));

    // The stored query holds the request's definition.
    ASSERT_EQ(manager->OpenQuery("Sales", "Orders", "Q1", 0, 1), 0);
    LXQuery* query = manager->GetCurrentQuery();
    ASSERT_NE(query, nullptr);
    ASSERT_NE(query->GetDataProvider(), nullptr);
    MVDPColumnList columns;
    query->GetDataProvider()->GetDPColumns(columns);
    // One column, because WriteRequest puts a single column field, Customers.Country, into the
    // request.
    ASSERT_EQ(columns.GetCount(), 1);
    MVString shown;
    columns.GetHead().GetColumnNameLong(shown);
    EXPECT_EQ(std::string(shown), "Country");
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
    // The range store keeps the workbook's objects for the process; give them back.
    LXRangeStore::Clear();
}

// Local-database names "<frame>.<item name>" take the item's number in the universe.
TEST_F(ConversionPass, LocalDatabaseColumnsAreRenamedAfterTheUniverseItems)
{
    MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1));
    ASSERT_EQ(manager->CreateQueryWithParameter(manager->GetDirectoryLXY(), "Renamed", 0,
                                                "result Customers.Country\nresult Customers.City\nresult Measures.Revenue",
                                                id, 0),
              0);
    MVDataProviderClient* client = manager->GetCurrentQuery()->GetDataProvider();
    ASSERT_NE(client, nullptr);
    // The first two columns cover both outcomes: "Country" is an item of the universe and
    // "Nowhere" is not. The third keeps its default name "C3", which has no frame part.
    ASSERT_TRUE(client->SetLDBColumnName(0, "Cust.Country").Succeeded());
    ASSERT_TRUE(client->SetLDBColumnName(1, "Cust.Nowhere").Succeeded());
    MVUniverse* universe = nullptr;
    MVUniqueUniverseID found;
    ASSERT_TRUE(FindUniverseByKey(manager->GetBusClient(), "Orders", universe, found));
    // The number is looked up and not written as a constant, so the test holds whatever order the
    // items have. If it were 7, "Cust.Country" would become "Cust.7".
    int number = -1;
    ASSERT_EQ(LXManager::FindUniverseItem(universe, "Country", number), 0);

    EXPECT_EQ(RenameLDBColumns(client, universe), 0);
    MVDPColumnList columns;
    // The column list is fetched after the renaming, so it holds the new names.
    client->GetDPColumns(columns);
    std::vector<std::string> names;
    for (MVPosition p = columns.GetHeadPosition(); p;) {
        MVString name;
        columns.GetNext(p).GetLDBColumnName(name);
        names.push_back(name.str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cust." + std::to_string(number), "Cust.Nowhere", "C3"}));
    // Without a client there is nothing to rename, and that counts as success.
    EXPECT_EQ(RenameLDBColumns(nullptr, universe), 0);
    // FindUniverseByKey hands the universe over to the caller, so it is deleted here, after its
    // last use.
    delete universe;
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

// Without mvapi.ini the old names of a sheet are found in the workbook's names; each one
// converted is deleted, and every other one of the sheet still converts, into the range
// numbered for it in advance (the number the rewritten references use).
TEST_F(ConversionPass, EveryOldNameOfASheetConvertsUnderItsPrecomputedNumber)
{
    const char* const requests[] = {"Q1", "Q2", "Q3"};
    for (const char* request : requests) {
        WriteRequest("Orders", request, "Orders");
        WriteFile(Drive() / "old/storage/Orders" / (std::string(request) + ".REP"), "data");
    }
    Name("Lexora.Orders.Q2.1.2", "Sheet1!D1:E3");
    Name("Lexora.Orders.Q3.1.3", "Sheet1!G1:H3");
    SaveOldBook();
    ASSERT_FALSE(fs::exists(Drive() / "old/mvapi.ini"));
    script.Answer(0).Answer(0);
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    EXPECT_EQ(converter.Convert(), 0);

    MVString three;
    three.SPrintf(MVLoadResourceString(5113), 3L);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{three.str(), Text(5109)}));
    const std::pair<std::string, std::string> expected[] = {
        {"Lexora.Orders.Q1.1.1", "=Sheet1!$A$1:$B$3"},
        {"Lexora.Orders.Q2.1.2", "=Sheet1!$D$1:$E$3"},
        {"Lexora.Orders.Q3.1.3", "=Sheet1!$G$1:$H$3"},
    };
    const MVArrayMVString& table = converter.GetOldNameTable();
    std::map<std::string, std::string> names;
    for (const auto& [name, refersTo] : excel().DefinedNames())
        names[name] = refersTo;
    for (int n = 1; n <= 3; ++n) {
        const auto& [oldName, refersTo] = expected[n - 1];
        ASSERT_GT(table.GetSize(), n);
        EXPECT_EQ(std::string(table.GetAt(n)), oldName) << n;
        EXPECT_EQ(names["_LX4." + std::to_string(n)], refersTo) << n;
        EXPECT_FALSE(Defined(oldName)) << oldName;
    }
    EXPECT_EQ(LXRangeStore::AllRanges.GetCount(), 3);
    LXRangeStore::Clear();
}

// Old names spread over two sheets, one of them hidden, listed in no particular order and
// mixed with a name of another kind: every old name converts into the range numbered for
// it in advance, the hidden sheet is hidden again, and the previous version's storage
// keeps exactly the files it had.
TEST_F(ConversionPass, OldNamesOnSeveralSheetsConvertUnderTheirNumbersAndTheStorageIsOnlyRead)
{
    const std::pair<const char*, const char*> oldNames[] = {
        {"Lexora.Orders.Q4.1.4", "Sheet2!D1:E3"},
        {"Lexora.Orders.Q3.1.3", "Sheet1!G1:H3"},
        {"Lexora.Orders.Q2.0.2", "Sheet2!A1:B3"},
    };
    for (const char* request : {"Q1", "Q2", "Q3", "Q4"}) {
        WriteRequest("Orders", request, "Orders");
        WriteFile(Drive() / "old/storage/Orders" / (std::string(request) + ".REP"), "data");
    }
    ASSERT_TRUE(excel().AddSheet("Sheet2"));
    for (const auto& [name, reference] : oldNames)
        Name(name, reference);
    Name("Totals", "Sheet1!K1:K2");
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    SaveOldBook();  // and Lexora.Orders.Q1.1.1 over Sheet1!A1:B3
    ASSERT_TRUE(excel().SetSheetVisible("Sheet2", false));
    std::map<std::string, std::string> before;
    for (const auto& [name, refersTo] : excel().DefinedNames())
        before[name] = refersTo;
    auto storage = [this] {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Drive() / "old/storage"))
            files.push_back(fs::relative(entry.path(), Drive() / "old/storage").generic_string() + " " +
                            (entry.is_regular_file() ? ReadAll(entry.path()) : std::string("/")));
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> stored = storage();

    script.Answer(0).Answer(0);
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    EXPECT_EQ(converter.Convert(), 0);

    MVString four;
    four.SPrintf(MVLoadResourceString(5113), 4L);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{four.str(), Text(5109)}));
    const MVArrayMVString& table = converter.GetOldNameTable();
    std::map<std::string, std::string> after;
    for (const auto& [name, refersTo] : excel().DefinedNames())
        after[name] = refersTo;
    ASSERT_GT(table.GetSize(), 4);
    for (int n = 1; n <= 4; ++n) {
        const std::string oldName(table.GetAt(n));
        EXPECT_EQ(after["_LX4." + std::to_string(n)], before[oldName]) << n << " " << oldName;
        EXPECT_FALSE(Defined(oldName)) << oldName;
    }
    EXPECT_TRUE(Defined("Totals"));
    EXPECT_EQ(LXRangeStore::AllRanges.GetCount(), 4);
    LXExcelWorkbook book = Book();
    EXPECT_FALSE(XlGetSheetVisible(*XlFindWorksheet(book, "Sheet2")));
    EXPECT_EQ(storage(), stored);
    LXRangeStore::Clear();
}

// The deletion of one converted old name fails: that name stays and the pass reports
// errors, but the other old names of the sheet still convert under their numbers.
TEST_F(ConversionPass, AnOldNameThatCannotBeDeletedSkipsNoOtherName)
{
    for (const char* request : {"Q1", "Q2", "Q3"}) {
        WriteRequest("Orders", request, "Orders");
        WriteFile(Drive() / "old/storage/Orders" / (std::string(request) + ".REP"), "data");
    }
    Name("Lexora.Orders.Q2.1.2", "Sheet1!D1:E3");
    Name("Lexora.Orders.Q3.1.3", "Sheet1!G1:H3");
    SaveOldBook();
    const std::string book = (Drive() / "data/Book1.xlsx").string();
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        MVClearShownRecord();
        LXRangeStore::Clear();
        std::string error;
        excel().CloseWorkbook("", &error);
        ASSERT_TRUE(excel().OpenWorkbook(book, &error)) << error;
        fs::remove_all(fs::path(manager->GetDirectoryLXY()->GetFullName().str()) / "Sales");
        std::map<std::string, std::string> before;
        for (const auto& [name, refersTo] : excel().DefinedNames())
            before[name] = refersTo;
        excel().FailCall(lx4::excel::ObjectKind::Name, XlDispid::Delete, failing);
        script.Answer(0).Answer(0);
        LXWorkbookConverter converter(Book());
        ASSERT_EQ(converter.Init(), 0);
        EXPECT_EQ(converter.Convert(), 0);
        std::vector<std::string> boxes = script.BoxTexts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), Text(5110));
        const MVArrayMVString& table = converter.GetOldNameTable();
        std::map<std::string, std::string> after;
        for (const auto& [name, refersTo] : excel().DefinedNames())
            after[name] = refersTo;
        ASSERT_GT(table.GetSize(), 3);
        int left = 0;
        for (int n = 1; n <= 3; ++n) {
            const std::string oldName(table.GetAt(n));
            EXPECT_EQ(after["_LX4." + std::to_string(n)], before[oldName]) << n << " " << oldName;
            left += Defined(oldName) ? 1 : 0;
        }
        EXPECT_EQ(left, 1);
        EXPECT_EQ(LXRangeStore::AllRanges.GetCount(), 3);
    }
    LXRangeStore::Clear();
}
