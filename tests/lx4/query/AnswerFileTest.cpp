// Answer files of previous-version requests: single values, lists, the type markers,
// variables the server or the request already knows, "Excel." references becoming
// Excel-cell and Excel-name variables, the retyping of request operands, and files
// that are missing, cut short or damaged.
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/query/AnswerFile.h"
#include "lx4/query/ExcelServices.h"
#include "lx4/query/ExcelVariable.h"

#include "support/ExcelFixture.h"

#include "../addin/ManagerFixture.h"
#include "lx4/addin/QueryDirector.h"

#include <courier/MVDataProviderClient.h>
#include <sieve/MVQuery.h>
#include <sluice31/MVRequest31.h>
#include <tally/MVVariableServer.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stands in for a data provider where a test needs only somewhere for the answers to land. The
// server is held by value, so each client starts with no variables, and the pointer
// GetVariableServer gives out is good only while the client lives.
class VariablesOnlyClient : public MVDataProviderClient {
public:
    short GetNumberOfCubes() override { return 0; }
    MVSuccess Refresh(MVLDB*) override { return MVSuccess(0); }
    MVSuccess GetDPColumns(MVDPColumnList&) override { return MVSuccess(0); }
    MVSuccess IsLastFetchPartial(MVBool& partial) override { partial = FALSE; return MVSuccess(1); }
    MVVariableServer* GetVariableServer() override { return &server; }
    MVSuccess StoreIntoStorage() override { return MVSuccess(0); }
    MVVariableServer server;
};

// Gives the values in order as plain strings. A null variable gives an empty list, so a lookup
// that found nothing fails the comparison with its expected values instead of crashing the test.
std::vector<std::string> Values(const MVStdVariable* variable)
{
    std::vector<std::string> out;
    for (int i = 0; variable && i < variable->GetValueCount(); ++i) out.push_back(variable->GetValueAt(i).str());
    return out;
}

// Gives each test its own folder on disk, known to the file manager, and a workbook with the sheet
// Prices and the name PriceList. A test writes Sales.VAR with WriteAnswers, reads it with Read and
// then looks at what client.server holds.
class AnswerFiles : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        // A fatal assertion inside a called function leaves only that function, so the wrapper is
        // needed to stop SetUp here as well.
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        ASSERT_TRUE(excel().AddSheet("Prices"));
        // Prices is not the active sheet while the tests run, so a reference has to carry the
        // sheet's name to reach its cells.
        ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
        LXExcelRange range(*XlGetRangeByReference("Prices!B2:B4"));
        ASSERT_NE(XlAddRangeName("PriceList", range), nullptr);
        // The process id and the test's name keep test programs running at the same time out of
        // each other's folders.
        m_dir = fs::temp_directory_path() / ("lx4-answers-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        m_folder = MVFileManager::Instance()->CreateDirectory(MVString(m_dir.string()), FALSE);
        ASSERT_NE(m_folder, nullptr);
    }
    void TearDown() override
    {
        // The manager's directory object is given back first, then the folder goes from the disk,
        // and the base fixture closes last, the reverse of SetUp.
        MVFileManager::Instance()->DestroyDirectory(m_folder);
        fs::remove_all(m_dir);
        ExcelFixture::TearDown();
    }
    void WriteAnswers(const std::string& text)
    {
        // Binary mode puts the bytes on disk as given, which the tests of line ends, zero bytes
        // and code pages depend on. The temporary stream closes at the end of the statement, so
        // the file is complete before a read, and a second call replaces the first text.
        std::ofstream((m_dir / "Sales.VAR").string(), std::ios::binary) << text;
    }
    void Read(_MVRequest* request = nullptr, const MVArrayMVString& oldNames = MVArrayMVString())
    {
        int handle = 0;
        // The handle goes along only with a request, because the reader looks at a request's
        // variables only when it is given a handle.
        ReadVariableFile(&client, request ? &handle : nullptr, request, 0, "Sales", m_folder, oldNames);
    }

    VariablesOnlyClient client;
    fs::path m_dir;
    MVDirectory* m_folder = nullptr;
};

}  // namespace

TEST_F(AnswerFiles, ValuesListsAndMarkers)
{
    // Lines go in pairs, a name and then its value. These thirteen lines make six pairs and one
    // name left over; the pair of Empty is dropped, which leaves the five variables counted at the
    // end.
    WriteAnswers("Country\n'France'\n"
                 "Year\n2024\n"
                 "Start\n'1/15/2024'\n"
                 "Regions\n(North;;South;)\n"
                 "Codes\n('A';'B')\n"
                 "Empty\n\n"
                 "Dangling name without a value\n");
    Read();
    // Quotes make a text, a "/" makes a date, and a value with neither is a number, even for
    // words: Regions is a number holding North and South. In "(North;;South;)" the empty value
    // between two separators counts.
    struct Expect {
        const char* name;
        MVVariableType type;
        MVBool multi;
        std::vector<std::string> values;
    } expected[] = {
        {"Country", MVVariableText, FALSE, {"France"}},
        {"Year", MVVariableNumber, FALSE, {"2024"}},
        {"Start", MVVariableDate, FALSE, {"1/15/2024"}},  // "/" wins over "'", and no "'" stays
        {"Regions", MVVariableNumber, TRUE, {"North", "", "South"}},  // no empty value after the last ";"
        {"Codes", MVVariableText, TRUE, {"A", "B"}},
    };
    for (const Expect& e : expected) {
        MVStdVariable* variable = client.server.GetVariable(e.name);
        ASSERT_NE(variable, nullptr) << e.name;
        EXPECT_EQ(variable->GetType(), e.type) << e.name;
        EXPECT_EQ(variable->IsMultiValued(), e.multi) << e.name;
        EXPECT_EQ(Values(variable), e.values) << e.name;
    }
    // A pair with an empty value is skipped, and an odd last line is ignored.
    EXPECT_EQ(client.server.GetCount(), 5);
}

TEST_F(AnswerFiles, KnownVariablesKeepTheirTypeAndTheRequestGivesTypes)
{
    // Set up against what the file will say: the quoted 'France' would make a text, but the number
    // type stays. Only the values change, so "old" must be gone after the read.
    MVStdVariable existing(1);
    existing.SetName("Country");
    existing.SetType(MVVariableNumber);
    existing.SetMultiValued(TRUE);
    existing.AddValue("old");
    ASSERT_TRUE(client.server.AddVariable(&existing).Succeeded());

    _MVRequest request("Sales");
    // The file's markers alone would make numbers of both answers, as neither 2023;2024 nor
    // 20240101 has a quote or a slash. A text and a date can therefore only come from these
    // entries.
    request.GetVariables().push_back({"Which year?", 2, 1});  // text, several values
    request.GetVariables().push_back({"From", 0, 0});         // a date
    WriteAnswers("Country\n'France';'Spain'\nWhich year?\n2023;2024\nFrom\n20240101\n");
    Read(&request);

    MVStdVariable* country = client.server.GetVariable("Country");
    EXPECT_EQ(country->GetType(), MVVariableNumber);
    EXPECT_TRUE(country->IsMultiValued());
    EXPECT_EQ(Values(country), (std::vector<std::string>{"France", "Spain"}));
    MVStdVariable* year = client.server.GetVariable("Which year?");
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->GetType(), MVVariableText);
    EXPECT_TRUE(year->IsMultiValued());
    EXPECT_EQ(Values(year), (std::vector<std::string>{"2023", "2024"}));
    EXPECT_EQ(client.server.GetVariable("From")->GetType(), MVVariableDate);

    // Without the caller's handle the request's variables are not consulted.
    VariablesOnlyClient other;
    // A second client is needed, since From is already known to the first one as a date and would
    // keep that type.
    WriteAnswers("From\n20240101\n");
    ReadVariableFile(&other, nullptr, &request, 0, "Sales", m_folder, MVArrayMVString());
    EXPECT_EQ(other.server.GetVariable("From")->GetType(), MVVariableNumber);
}

TEST_F(AnswerFiles, ExcelReferencesBecomeExcelVariables)
{
    MVArrayMVString oldNames;
    // The reference stands on the name line, and the value line below it is passed over.
    // "Excel.Prices.C7" gives the variable Prices!C7. Book is no sheet here, and
    // "Excel.Book.PriceList" gives PriceList without it.
    WriteAnswers("Excel.Prices.C7\nignored\n"
                 "Excel.Book.PriceList\nignored\n"
                 "Country\nFrance\n");
    Read(nullptr, oldNames);
    auto* cell = static_cast<LXExcelVariable*>(client.server.GetVariable("Prices!C7"));
    ASSERT_NE(cell, nullptr);
    // The casts above are unchecked, so the class is confirmed before any member of
    // LXExcelVariable is used.
    ASSERT_TRUE(cell->IsKindOf(MV_RUNTIME_CLASS(LXExcelVariable)));
    EXPECT_EQ(cell->GetSourceKind(), LXExcelVariable::SourceCell);
    EXPECT_EQ(cell->GetValueCount(), 0);  // its values come from the cells when it resolves
    auto* named = static_cast<LXExcelVariable*>(client.server.GetVariable("PriceList"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetSourceKind(), LXExcelVariable::SourceName);
    EXPECT_TRUE(named->IsMultiValued());
    // Every Excel reference of the file is kept, beside the standard answers.
    EXPECT_EQ(client.server.GetCount(), 3);
    // The variable is filed under the rewritten reference alone, not under the text from the file.
    EXPECT_EQ(client.server.GetVariable("Excel.Prices.C7"), nullptr);
}

TEST_F(AnswerFiles, TheReferenceParser)
{
    MVArrayMVString oldNames;
    // An old name is replaced by "_LX4." and its position counted from zero. PriceList comes
    // third, after the empty entry and OldQuery, so it becomes _LX4.2.
    oldNames.Add("");
    oldNames.Add("OldQuery");
    oldNames.Add("PriceList");
    struct Case {
        const char* text;
        bool reference;
        const char* rewritten;
        short kind;
    } cases[] = {
        {"Excel.Prices.B2", true, "Prices!B2", LX_EXCEL_CELL_REFERENCE},
        {"Excel.Any.PriceList", true, "_LX4.2", LX_EXCEL_NAME_REFERENCE},  // the last old name
        {"Excel.Prices.C1.D", false, "", 0},  // Excel refuses the address
        {"France", false, "France", 0},
        {"Excel.Prices", false, "Excel.Prices", 0},
        {"Excel.Prices.", false, "Excel.Prices.", 0},
        {"Excel.No Such Sheet.B2", false, "Excel.No Such Sheet.B2", 0},
    };
    for (const Case& c : cases) {
        // The parser rewrites the text in place, so each case starts from its own copy.
        MVString text = c.text;
        short kind = 0;
        EXPECT_EQ(ParseExcelReference(text, kind, oldNames), c.reference) << c.text;
        // Text and kind are compared only for accepted references. In the rows that are refused,
        // the last two columns are not checked.
        if (c.reference) {
            EXPECT_EQ(text, c.rewritten) << c.text;
            EXPECT_EQ(kind, c.kind) << c.text;
        }
    }
}

// The conversion changes operands in place, so the pointers taken while building the condition are
// read again afterwards.
TEST_F(AnswerFiles, RequestOperandsThatAreExcelReferencesAreRetyped)
{
    _MVRequest request("Sales");
    _MVReqCondition* condition = request.CreateConditionPart()->AddCondition();
    auto addOperand = [&](short type, const char* value) {
        _MVReqConditionOperand* operand = condition->AddOperand();
        operand->SetType(type);
        MVArrayMVString values;
        values.Add(value);
        operand->SetValues(values);
        return operand;
    };
    _MVReqConditionOperand* cell = addOperand(MV_OPERAND_CONSTANT, "Excel.Prices.B2:B4");
    // With no old names given, the workbook name stays PriceList; the parser test shows the same
    // reference becoming _LX4.2 when the name is among them.
    _MVReqConditionOperand* name = addOperand(MV_OPERAND_CONSTANT, "Excel.x.PriceList");
    _MVReqConditionOperand* plain = addOperand(MV_OPERAND_CONSTANT, "France");
    // Holds a good reference but is a prompt, not a constant, so it has to stay as it is. That
    // leaves cell and name as the two changed operands.
    _MVReqConditionOperand* prompt = addOperand(MV_OPERAND_PROMPT, "Excel.Prices.B2");

    MVArrayMVString oldNames;
    ConvertExcelReferenceOperands(&request, oldNames);
    EXPECT_EQ(cell->GetType(), LX_EXCEL_CELL_REFERENCE);
    EXPECT_EQ(cell->GetFirstValue(), "Prices!B2:B4");
    EXPECT_EQ(name->GetType(), LX_EXCEL_NAME_REFERENCE);
    EXPECT_EQ(name->GetFirstValue(), "PriceList");
    EXPECT_EQ(plain->GetType(), MV_OPERAND_CONSTANT);
    EXPECT_EQ(plain->GetFirstValue(), "France");
    EXPECT_EQ(prompt->GetType(), MV_OPERAND_PROMPT);
    EXPECT_EQ(request.GetChangedOperandCount(), 2);

    // A request with no condition part and a null request are both accepted, and the first must
    // not be marked as modified.
    _MVRequest withoutConditions("Empty");
    ConvertExcelReferenceOperands(&withoutConditions, oldNames);
    ConvertExcelReferenceOperands(nullptr, oldNames);
    EXPECT_FALSE(withoutConditions.IsModified());
}

TEST_F(AnswerFiles, AMissingFileOrFolderReadsNothing)
{
    // Nothing has been written to this test's own folder yet, so there is no Sales.VAR to find.
    Read();
    EXPECT_TRUE(client.server.IsEmpty());
    ReadVariableFile(&client, nullptr, nullptr, 0, "Sales", nullptr, MVArrayMVString());
    EXPECT_TRUE(client.server.IsEmpty());
    // The file has to exist for the next call, so that the null client is the only thing missing.
    WriteAnswers("Country\nFrance\n");
    ReadVariableFile(nullptr, nullptr, nullptr, 0, "Sales", m_folder, MVArrayMVString());
    // One object outstanding is m_folder itself. A higher count would mean that one of the reads
    // above kept something it took from the file manager.
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), 1);  // only the test's folder
}

TEST_F(AnswerFiles, ADamagedRequestConvertsNothingAndItsAnswersStillReadAsText)
{
    // A request cut before its end is refused, and the answers beside it then carry
    // no request types: they read by their markers alone.
    std::ofstream((m_dir / "Sales.REQ").string(), std::ios::binary) << "REQ31\x1F$eFashion\x1FVYear\x1E" "2\x1E" "0";
    MVFileDescriptor* file = MVFileManager::Instance()->GetFileDescriptor(m_folder, "Sales", MV_FILE_REQUEST);
    ASSERT_NE(file, nullptr);
    _MVQuery query("Sales");
    MVBool warning = FALSE;
    EXPECT_FALSE(MVConvert31Request(file, query.GetRequest(), m_folder, warning).Succeeded());
    // The test asked for the descriptor and gives it back itself, also after the refused
    // conversion.
    MVFileManager::Instance()->DestroyFileDescriptor(file);
    WriteAnswers("Year\n2024\n");
    // The request goes in with a handle, so its variables are consulted. The number type comes
    // from the unquoted 2024.
    Read(query.GetRequest());
    EXPECT_EQ(client.server.GetVariable("Year")->GetType(), MVVariableNumber);
}

TEST_F(AnswerFiles, AFileThatIsNotTextIsRefusedWhole)
{
    VariablesOnlyClient fresh;
    // Adding the zero as a character keeps it in the string; inside a plain literal it would end
    // the text there. Country stands before the zero byte and must still not arrive.
    WriteAnswers(std::string("Country\nFrance\nYear\n20") + '\0' + "24\n");  // a zero byte
    ReadVariableFile(&fresh, nullptr, nullptr, 0, "Sales", m_folder, MVArrayMVString());
    EXPECT_TRUE(fresh.server.IsEmpty());
    // Characters beyond ASCII are no reason to refuse a file: the bytes C3 A3 are one UTF-8
    // character and come through unchanged.
    WriteAnswers("City\nS\xC3\xA3o Paulo\n");
    Read();
    EXPECT_EQ(Values(client.server.GetVariable("City")), std::vector<std::string>{"S\xC3\xA3o Paulo"});
}

// A file of the previous version in an 8-bit code page is not UTF-8: it is read as
// Latin-1, every byte its own character, nothing lost.
TEST_F(AnswerFiles, AnOlderFileInAnEightBitCodePageIsReadAsLatin1)
{
    // Names are converted like values. The choice holds for the whole file: the lone E9 in the
    // last case rules out UTF-8, so the pair C3 A9 further on becomes two characters, C3 83 and C2
    // A9. Some literals are split because a hex escape would take a following "e" as one more
    // digit.
    const struct {
        const char* file;
        const char* name;
        const char* value;
    } cases[] = {
        {"Country\nFrance\nCity\nS\xE3o Paulo\n", "City", "S\xC3\xA3o Paulo"},
        {"Stra\xDF" "e\nM\xFCnchen\n", "Stra\xC3\x9F" "e", "M\xC3\xBCnchen"},
        {"City\n\xC3", "City", "\xC3\x83"},  // ends inside what would be a character
        // Bytes that also make UTF-8 are read the file's way too.
        {"Caf\xE9\nd\xC3\xA9j\xE0\n", "Caf\xC3\xA9", "d\xC3\x83\xC2\xA9j\xC3\xA0"},
    };
    for (const auto& c : cases) {
        // City appears in several cases, and a shared client would still hold it from the case
        // before.
        VariablesOnlyClient fresh;
        WriteAnswers(c.file);
        ReadVariableFile(&fresh, nullptr, nullptr, 0, "Sales", m_folder, MVArrayMVString());
        EXPECT_EQ(Values(fresh.server.GetVariable(c.name)), std::vector<std::string>{c.value}) << c.file;
    }
}

// Needs the manager as well as Excel, because the log being checked belongs to the manager's query
// director.
class LoggedAnswerFiles : public ManagerFixtureOn<ExcelFixture> {};

// Reading a file as Latin-1 is no silent guess: the activity log says so.
TEST_F(LoggedAnswerFiles, ReadingAsLatin1WritesALogLine)
{
    LoginAs("ann", "Secret-1");
    const fs::path dir = home.path() / "answers";
    fs::create_directories(dir);
    MVDirectory* folder = MVFileManager::Instance()->CreateDirectory(MVString(dir.string()), FALSE);
    ASSERT_NE(folder, nullptr);
    const MVObList& log = manager->GetQueryDirector()->GetLog();
    // Counted after the login, so that anything logged up to here does not matter. The log is held
    // by reference, and later counts see new entries.
    const int before = log.GetCount();

    VariablesOnlyClient client;
    std::ofstream((dir / "Sales.VAR").string(), std::ios::binary) << "City\nS\xC3\xA3o Paulo\n";
    ReadVariableFile(&client, nullptr, nullptr, 0, "Sales", folder, MVArrayMVString());
    EXPECT_EQ(log.GetCount(), before);  // UTF-8: nothing to say

    std::ofstream((dir / "Sales.VAR").string(), std::ios::binary) << "City\nS\xE3o Paulo\n";
    ReadVariableFile(&client, nullptr, nullptr, 0, "Sales", folder, MVArrayMVString());
    // The single byte E3 ends up as the same UTF-8 text, C3 A3, that the first file held directly.
    EXPECT_EQ(Values(client.server.GetVariable("City")), std::vector<std::string>{"S\xC3\xA3o Paulo"});
    // Fatal on purpose: the entry at the tail is the expected one only if exactly one was added.
    ASSERT_EQ(log.GetCount(), before + 1);
    auto* entry = static_cast<LXLogEntry*>(log.GetAt(log.GetTailPosition()));
    EXPECT_EQ(entry->GetText(), "The answer file Sales is not UTF-8 text: it was read as Latin-1.");
    EXPECT_EQ(entry->GetLevel(), 3);
    MVFileManager::Instance()->DestroyDirectory(folder);
}

// A file saved by an editor that marks UTF-8 with a byte-order mark: the mark is no part
// of the first variable's name. Byte runs that only look like UTF-8 (a surrogate, an
// overlong form, a code beyond U+10FFFF) are not UTF-8: read as Latin-1, so no invalid
// UTF-8 reaches the server.
TEST_F(AnswerFiles, AMarkOrAnInvalidRunIsNoPartOfTheText)
{
    // As Latin-1, a byte from 80 to BF becomes C2 and itself, and one from C0 up becomes C3 and
    // itself less 40 hex. ED A0 80 thus gives C3 AD, C2 A0, C2 80. F4 90 80 80 would be U+110000,
    // the first code past the limit. The first case also checks that no carriage return stays on
    // the name or the value.
    const struct {
        const char* file;
        const char* name;
        const char* value;
    } cases[] = {
        {"\xEF\xBB\xBF" "Country\r\nFrance\r\n", "Country", "France"},
        {"City\n\xED\xA0\x80\n", "City", "\xC3\xAD\xC2\xA0\xC2\x80"},   // a surrogate
        {"City\n\xE0\x80\xAF\n", "City", "\xC3\xA0\xC2\x80\xC2\xAF"},   // an overlong form
        {"City\n\xF4\x90\x80\x80\n", "City", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        VariablesOnlyClient fresh;
        WriteAnswers(c.file);
        ReadVariableFile(&fresh, nullptr, nullptr, 0, "Sales", m_folder, MVArrayMVString());
        EXPECT_EQ(Values(fresh.server.GetVariable(c.name)), std::vector<std::string>{c.value}) << c.file;
        // Exactly one variable shows that neither the mark nor the odd bytes produced a second
        // one.
        EXPECT_EQ(fresh.server.GetCount(), 1) << c.file;
    }
}
