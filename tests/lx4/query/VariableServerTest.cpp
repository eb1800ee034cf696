// The variable server stored in a workbook's binary name: written and read back,
// through a save and reopen, without the login's passwords, and the cases in which
// nothing is written or read, with the user's active sheet kept.
#include "lx4/excel/CApi.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/ExcelVariable.h"
#include "lx4/query/VariableServer.h"

#include "support/ExcelFixture.h"

#include <filesystem>
#include <string>

namespace {

// Drives a variable server against a live workbook and checks what lands in, and comes back from,
// the binary name LXVarServer on the sheet #Lexora#. Each test starts with Sheet1 active and
// Sheet2 present. The properties sheet is added only by tests that call AddPropertiesSheet, since
// its absence is a case of its own. SerializeOut and SerializeIn have to leave the active sheet
// alone, so the helpers that switch sheets also put the earlier one back. The last test leaves the
// workbook out and sends a server through a memory archive.
class StoredVariables : public ExcelFixture {
protected:
    // The base fixture has to be up before the add-in can attach. Sheet1 is activated last, so the
    // tests start from a known sheet whatever AddSheet leaves active.
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        ASSERT_TRUE(excel().AddSheet("Sheet2"));
        ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    }
    // m_dir is set only by SaveAndReopen, so tests that never save have nothing to remove.
    void TearDown() override
    {
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
        ExcelFixture::TearDown();
    }
    // Holds fatal assertions, which end only this function. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that the test stops too.
    void AddPropertiesSheet(bool hidden)
    {
        std::string active = excel().ActiveSheetName();
        ASSERT_TRUE(excel().AddSheet("#Lexora#"));
        // StoredBytes has to show the sheet for a moment and reads this flag to know whether to
        // hide it again.
        m_hidden = hidden;
        if (hidden) ASSERT_TRUE(excel().SetSheetVisible("#Lexora#", false));
        ASSERT_TRUE(excel().ActivateSheet(active));
    }
    static void AddText(LXVariableServer& server, const char* name, const char* value)
    {
        MVStdVariable variable(1);
        variable.SetName(name);
        variable.SetValue(MVString(value));
        ASSERT_TRUE(server.AddVariable(&variable).Succeeded());
    }
    // The stored bytes as Excel keeps them, read with the properties sheet active.
    std::string StoredBytes()
    {
        std::string active = excel().ActiveSheetName();
        // The control surface activates visible sheets only.
        excel().SetSheetVisible("#Lexora#", true);
        EXPECT_TRUE(excel().ActivateSheet("#Lexora#"));
        // An XLOPER string starts with its length instead of ending at a zero: 0x0B is 11, the
        // number of characters in LXVarServer. Renaming it means changing both.
        char text[] = "\x0BLXVarServer";
        XLOPER name{};
        name.xltype = xltypeStr;
        name.val.str = text;
        XLOPER result{};
        std::string bytes;
        if (XlCall(xlGetBinaryName, &result, 1, &name) == xlretSuccess) {
            // Copied by byte count, so zero bytes inside the data are kept, and copied before
            // xlFree gives Excel its memory back. When the call fails, the result stays empty and
            // must not be freed.
            bytes.assign(static_cast<const char*>(result.val.bigdata.h.hdata), (size_t)result.val.bigdata.cbData);
            XlCall(xlFree, nullptr, 1, &result);
        }
        excel().ActivateSheet(active);
        if (m_hidden) excel().SetSheetVisible("#Lexora#", false);
        return bytes;
    }
    std::string SaveAndReopen()
    {
        // The process id and the test name keep test runs in parallel processes out of each
        // other's folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("lx4-varserver-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        std::string path = (m_dir / "Stored.xlsx").string();
        std::string error;
        std::string book = excel().ActiveWorkbookName();
        EXPECT_TRUE(excel().SaveWorkbook(book, path, &error)) << error;
        // Asked for again because saving under a new path can rename the workbook, and the close
        // goes by name.
        book = excel().ActiveWorkbookName();
        EXPECT_TRUE(excel().CloseWorkbook(book, &error)) << error;
        EXPECT_TRUE(excel().OpenWorkbook(path, &error)) << error;
        return path;
    }

    std::filesystem::path m_dir;
    bool m_hidden = false;
};

}  // namespace

TEST_F(StoredVariables, SurviveASaveAndReopenWithoutThePasswords)
{
    ASSERT_NO_FATAL_FAILURE(AddPropertiesSheet(true));
    LXVariableServer server;
    AddText(server, "MVUSER", "alice");
    AddText(server, "MVPASS", "s3cret-pass");
    AddText(server, "MVPASS_UPPER", "S3CRET-PASS");
    AddText(server, "Country", "France");
    ASSERT_TRUE(excel().Type("Sheet2!B2", "North"));
    // Rows 2 to 5 of column 2 are B2:B5, so the North typed into B2 is the first of four cells.
    LXExcelVariable cells(MVVariableNumber, LXExcelVariable::SourceCell, "Sheet2!R2C2:R5C2", -4150);
    ASSERT_TRUE(server.AddVariable(&cells).Succeeded());

    server.SerializeOut();
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
    std::string bytes = StoredBytes();
    // Without this check an empty result would pass the three searches below.
    ASSERT_FALSE(bytes.empty());
    // MVPASS is also the start of MVPASS_UPPER, so one search covers both names. The values differ
    // in case and need one search each.
    EXPECT_EQ(bytes.find("MVPASS"), std::string::npos);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_EQ(bytes.find("S3CRET"), std::string::npos);

    SaveAndReopen();
    // A sheet other than the one active at the save, so SerializeIn has to restore what is active
    // now, not a fixed or remembered sheet.
    ASSERT_TRUE(excel().ActivateSheet("Sheet2"));
    LXVariableServer back;
    back.SerializeIn();
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet2");
    // Five variables went in and the two passwords were left out: MVUSER, Country and the cell
    // range remain.
    EXPECT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetVariable("MVPASS"), nullptr);
    EXPECT_EQ(back.GetVariable("MVPASS_UPPER"), nullptr);
    ASSERT_NE(back.GetVariable("MVUSER"), nullptr);
    EXPECT_EQ(back.GetVariable("MVUSER")->GetValueAt(0), "alice");
    ASSERT_NE(back.GetVariable("Country"), nullptr);
    EXPECT_EQ(back.GetVariable("Country")->GetValueAt(0), "France");
    // The range variable was given no name, and is found by its cell reference.
    MVStdVariable* excelVariable = back.GetVariable("Sheet2!R2C2:R5C2");
    ASSERT_NE(excelVariable, nullptr);
    // The derived class has to survive the archive. A plain MVStdVariable would hold no link to
    // the cells.
    ASSERT_TRUE(excelVariable->IsKindOf(MV_RUNTIME_CLASS(LXExcelVariable)));
    EXPECT_TRUE(excelVariable->operator==(cells));
    // And it still reads the cells of the reopened workbook.
    ASSERT_TRUE(excelVariable->Resolve(nullptr).Succeeded());
    // The three blank cells below North count as values too.
    EXPECT_EQ(excelVariable->GetValueCount(), 4);
    EXPECT_EQ(excelVariable->GetValueAt(0), "North");
}

TEST_F(StoredVariables, AnEmptyServerLeavesAnOlderStoreAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(AddPropertiesSheet(false));
    LXVariableServer first;
    AddText(first, "Country", "Spain");
    first.SerializeOut();
    std::string stored = StoredBytes();
    ASSERT_FALSE(stored.empty());

    LXVariableServer empty;
    empty.SerializeOut();
    // The whole byte string is compared, so an empty server may neither erase the store nor write
    // an empty one over it.
    EXPECT_EQ(StoredBytes(), stored);

    // Reading replaces what the server held.
    LXVariableServer back;
    // A merge with the stored Country would give two variables; the count of one below shows that
    // Other is gone.
    AddText(back, "Other", "x");
    back.SerializeIn();
    EXPECT_EQ(back.GetCount(), 1);
    EXPECT_NE(back.GetVariable("Country"), nullptr);
}

TEST_F(StoredVariables, AWorkbookWithoutThePropertiesSheetNeitherReceivesNorYields)
{
    LXVariableServer server;
    AddText(server, "Country", "Spain");
    // Sheet2 is made active so that a silent switch to Sheet1 would show.
    ASSERT_TRUE(excel().ActivateSheet("Sheet2"));
    server.SerializeOut();
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet2");

    // The binary name would belong to the active sheet's workbook: none was made.
    char text[] = "\x0BLXVarServer";
    XLOPER name{};
    name.xltype = xltypeStr;
    name.val.str = text;
    XLOPER result{};
    EXPECT_NE(XlCall(xlGetBinaryName, &result, 1, &name), xlretSuccess);

    LXVariableServer back;
    back.SerializeIn();
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet2");
}

// Here the properties sheet exists but no binary name was written, a different way to find nothing
// than a missing sheet. The sheet is hidden, and Sheet2 has to be active again afterwards.
TEST_F(StoredVariables, ASheetWithoutAStoredServerReadsNothing)
{
    ASSERT_NO_FATAL_FAILURE(AddPropertiesSheet(true));
    ASSERT_TRUE(excel().ActivateSheet("Sheet2"));
    LXVariableServer back;
    back.SerializeIn();
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet2");
}

TEST_F(StoredVariables, TheArchiveOperatorChecksTheClass)
{
    MVMemory memory;
    MVMemoryOutputStream out(&memory);
    MVArchiveOut writer(&out);
    LXVariableServer server;
    AddText(server, "Country", "Spain");
    // Written through the base pointer, so the archive has to record the object's class for the
    // reader to check.
    writer << static_cast<MVBaseObject*>(&server);
    MVStdVariable other(1);
    other.SetName("x");
    writer << static_cast<MVBaseObject*>(&other);

    // Writing left the position at the end of the data, so without this the reader would find
    // nothing.
    memory.Rewind();
    MVMemoryInputStream in(&memory);
    MVArchiveIn reader(&in);
    LXVariableServer* read = nullptr;
    reader >> read;
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->GetVariable("Country"), nullptr);
    // The archive creates the object it reads, and the caller owns it.
    delete read;
    LXVariableServer* wrong = nullptr;
    // The second object is an MVStdVariable, not a server: the pointer stays null and the reader
    // is marked as failed. This read comes last so that the failure can't affect the good one.
    reader >> wrong;
    EXPECT_EQ(wrong, nullptr);
    EXPECT_TRUE(reader.HasFailed());
}
