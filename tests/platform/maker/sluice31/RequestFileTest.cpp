// Request files of the previous version: reading a whole request, the warning for
// fields this version skips, damaged files refused, the string reader and the list
// of a request's variables.
#include <sluice31/MVRequest31.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch directory, made before the body and removed after it, so the
// tests can all write a file of the same name. File descriptors are not tracked here: a test that
// asks for one destroys it itself.
class RequestFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs of the program apart, and the test name keeps tests
        // of one run apart.
        m_dir = fs::temp_directory_path() / ("req31-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Stores the bytes as Sales.REQ and returns a descriptor for it, which the caller must hand to
    // DestroyFileDescriptor. A second call in the same test replaces the earlier contents, which
    // the loop over damaged files relies on.
    MVFileDescriptor* Write(const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anyone can open the file for reading. Binary mode keeps the separators and line
        // ends byte for byte.
        std::ofstream((m_dir / "Sales.REQ").string(), std::ios::binary) << bytes;
        return MVFileManager::Instance()->GetFileDescriptor(MVString((m_dir / "Sales.REQ").string()),
                                                            MV_FILE_REQUEST);
    }

    fs::path m_dir;
};

// Fields as the file holds them: separator, tag, text.
std::string F(char tag, const std::string& text = "") { return std::string("\x1F") + tag + text; }

// A signature, then fields, with \x1E between the parts inside one field. Order matters: a K or P
// field belongs to the C field before it, and the & field ends the request. Literals such as
// "\x1E" "1" are split because a hex escape takes in every hex digit that follows, so "\x1E1"
// would be a single, different character.
const std::string kGood = "REQ31\n" + F('$', "eFashion") + F('"', "Sales by year") + F('R', "Year") +
                          F('R', "Revenue") + F('C', "Country\x1EIn list") + F('K', "France\x1E" "Spain") +
                          F('C', "Year\x1E=") + F('P', "Which year?") + F('V', "Which year?\x1E" "1\x1E" "0") +
                          F('&');

}  // namespace

TEST_F(RequestFile, AWholeRequestIsRead) {
    MVFileDescriptor* file = Write(kGood);
    _MVRequest request("Sales");
    // Starts as TRUE so that the check below proves the conversion resets it rather than leaving
    // it alone.
    MVBool warning = TRUE;
    ASSERT_TRUE(MVConvert31Request(file, &request, nullptr, warning).Succeeded());
    EXPECT_FALSE(warning);
    EXPECT_EQ(request.GetUniverseKey(), "eFashion");
    EXPECT_EQ(request.GetTitle(), "Sales by year");
    EXPECT_EQ(request.GetResultObjects().GetCount(), 2);
    _MVReqConditionPart* part = request.GetConditionPart();
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->GetConditionCount(), 2);
    // Both parts of the one K field land in a single operand: "France" is value 0 and "Spain" is
    // value 1. The P field gives the second condition its operand in the same way, but of the
    // prompt type.
    _MVReqConditionOperand* constants = part->GetConditionAt(0)->GetOperandAt(0);
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(constants->GetType(), MV_OPERAND_CONSTANT);
    EXPECT_EQ(constants->GetValues().GetSize(), 2);
    EXPECT_EQ(constants->GetValues().GetAt(1), "Spain");
    EXPECT_EQ(part->GetConditionAt(1)->GetOperandAt(0)->GetType(), MV_OPERAND_PROMPT);

    MVArrayMVString names;
    MVArrayShort types, multi;
    // The three arrays run in parallel, one entry per V field. "Which year?", 1 and 0 in the file
    // come back as name, type and multi at index 0.
    ASSERT_TRUE(MVReqGetVariablesInfo(&request, names, types, multi).Succeeded());
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names.GetAt(0), "Which year?");
    EXPECT_EQ(types.GetAt(0), 1);
    EXPECT_EQ(multi.GetAt(0), 0);
    EXPECT_FALSE(MVReqGetVariablesInfo(nullptr, names, types, multi).Succeeded());
    MVFileManager::Instance()->DestroyFileDescriptor(file);
}

TEST_F(RequestFile, UnknownFieldsAreSkippedWithAWarning) {
    std::string bytes = kGood;
    // The extra field goes in just before the end field, so it is still inside the request. The
    // number of result objects checked below shows that skipping it costs none of the known ones.
    bytes.insert(bytes.find(F('&')), F('Z', "a later feature"));
    MVFileDescriptor* file = Write(bytes);
    _MVRequest request("Sales");
    MVBool warning = FALSE;
    ASSERT_TRUE(MVConvert31Request(file, &request, nullptr, warning).Succeeded());
    EXPECT_TRUE(warning);
    EXPECT_EQ(request.GetResultObjects().GetCount(), 2);
    MVFileManager::Instance()->DestroyFileDescriptor(file);
}

TEST_F(RequestFile, DamagedFilesAreRefusedAndLeaveTheRequestEmpty) {
    // Each entry breaks one rule. The missing line end after REQ31 is not one of them: the sorts
    // test reads a request written that way without trouble, so these are refused for the fault
    // named beside them.
    const std::string cases[] = {
        "",                                                          // empty file
        "REQ30" + F('$', "eFashion") + F('&'),                       // other signature
        "REQ31" + F('$', "eFashion") + F('R', "Year"),               // cut before its end
        "REQ31" + F('"', "no universe") + F('&'),                    // no universe key
        "REQ31" + F('$', "eFashion") + F('K', "France") + F('&'),    // operand without condition
        "REQ31" + F('$', "eFashion") + F('V', "X\x1E" "7\x1E" "0") + F('&'),  // bad type code
        "REQ31" + F('$', "eFashion") + F('V', "X\x1E" "1") + F('&'), // missing flag
        "REQ31" + F('$', "eFashion") + F('C', "Year") + F('&'),      // condition without operator
        "REQ31" + F('$', "eFashion") + "\x1F" + F('&'),              // empty field
        std::string("REQ31") + F('$', "eF") + std::string(1, '\0') + F('&'),  // not text
        "REQ31 junk" + F('$', "eFashion") + F('&'),                  // text before the fields
    };
    for (const auto& bytes : cases) {
        MVFileDescriptor* file = Write(bytes);
        _MVRequest request("Sales");
        // A key set beforehand shows that a refused file also wipes what the request held. Without
        // it, a conversion that failed before touching the request would look the same as one that
        // emptied it.
        request.SetUniverseKey("before");
        MVBool warning = FALSE;
        EXPECT_FALSE(MVConvert31Request(file, &request, nullptr, warning).Succeeded()) << bytes;
        EXPECT_TRUE(request.GetUniverseKey().IsEmpty());
        EXPECT_EQ(request.GetConditionPart(), nullptr);
        MVFileManager::Instance()->DestroyFileDescriptor(file);
    }
}

TEST_F(RequestFile, AMissingFileIsRefused) {
    // A descriptor can be had for a path where no file exists; the refusal comes from the
    // conversion.
    MVFileDescriptor* file = MVFileManager::Instance()->GetFileDescriptor(
        MVString((m_dir / "None.REQ").string()), MV_FILE_REQUEST);
    _MVRequest request("None");
    MVBool warning = FALSE;
    EXPECT_FALSE(MVConvert31Request(file, &request, nullptr, warning).Succeeded());
    EXPECT_FALSE(MVConvert31Request(nullptr, &request, nullptr, warning).Succeeded());
    MVFileManager::Instance()->DestroyFileDescriptor(file);
}

TEST_F(RequestFile, TheStringReaderReadsAtMostItsBufferLessOne) {
    MVFileDescriptor* desc = Write(kGood);
    MVFileManager* fm = MVFileManager::Instance();
    MVFile* file = fm->CreateFileRead(desc);
    // Room for seven characters and the terminator, so the first read must return 7 and stop right
    // after the first \x1F.
    char buffer[8];
    EXPECT_EQ(MVReadString(file, buffer, sizeof buffer), -1);  // not open yet
    ASSERT_TRUE(file->Open().Succeeded());
    EXPECT_EQ(MVReadString(file, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, kGood.substr(0, 7).c_str());
    std::string rest;
    // Declared outside the loop because its last value is tested afterwards: 0 means the end was
    // reached, while -1 would mean a read failed and the text is incomplete.
    long n;
    while ((n = MVReadString(file, buffer, sizeof buffer)) > 0) rest.append(buffer, (size_t)n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(rest, kGood.substr(7));
    // With no room even for the terminator the reader reports an error, not an empty read, which a
    // caller would take for the end of the file.
    EXPECT_EQ(MVReadString(file, buffer, 0), -1);
    file->Close();
    fm->DestroyFile(file);
    fm->DestroyFileDescriptor(desc);
}

// Sorts are read, and a request written out (after its operands were retyped into
// workbook references) reads back as the same request.
TEST_F(RequestFile, SortsAreReadAndAWrittenRequestReadsBackTheSame) {
    // An S field holds an object and an order letter, D or A. Those letters are hex digits, so
    // they too need a literal of their own after \x1E.
    const std::string withSorts = "REQ31" + F('$', "Sales") + F('R', "Customers.Country") +
                                  F('C', "Customers.Country\x1E=") + F('K', "Excel.Sheet1.C3") +
                                  F('S', "Customers.Country\x1E" "D") + F('S', "Measures.Revenue\x1E" "A") + F('&');
    MVFileDescriptor* file = Write(withSorts);
    _MVRequest request("Sales");
    MVBool warning = TRUE;
    ASSERT_TRUE(MVConvert31Request(file, &request, nullptr, warning).Succeeded());
    EXPECT_FALSE(warning);
    ASSERT_EQ(request.GetSorts().size(), 2u);
    EXPECT_EQ(request.GetSorts()[0].object, "Customers.Country");
    EXPECT_EQ(request.GetSorts()[0].order, MV_SORT_DESCENDING);
    EXPECT_EQ(request.GetSorts()[1].order, MV_SORT_ASCENDING);

    _MVReqConditionOperand* operand = request.GetConditionPart()->GetConditionAt(0)->GetOperandAt(0);
    // The operand was read from a K field. Its type and values are both replaced before
    // OperandChanged is called, so the request is told about the operand in its final state.
    operand->SetType(MV_OPERAND_EXCEL_CELL);
    MVArrayMVString reference;
    reference.Add(MVString("Sheet1!C3"));
    operand->SetValues(reference);
    request.OperandChanged(operand);

    const MVString text = MVWrite31Request(request);
    _MVRequest back("Sales");
    ASSERT_TRUE(MVConvert31RequestText(text, &back, warning).Succeeded());
    // Comparing the two written texts catches whatever is lost in reading. Something the writer
    // itself drops would be absent from both, so the operand and the number of sorts are also
    // checked directly.
    EXPECT_EQ(MVWrite31Request(back), text);
    const _MVReqConditionOperand* read = back.GetConditionPart()->GetConditionAt(0)->GetOperandAt(0);
    EXPECT_EQ(read->GetType(), MV_OPERAND_EXCEL_CELL);
    EXPECT_EQ(read->GetFirstValue(), "Sheet1!C3");
    EXPECT_EQ(back.GetSorts().size(), 2u);

    // A bad sort order is a damaged request.
    EXPECT_FALSE(MVConvert31RequestText(MVString("REQ31" + F('$', "Sales") + F('S', "A.B\x1Eup") + F('&')), &back,
                                        warning)
                     .Succeeded());
    MVFileManager::Instance()->DestroyFileDescriptor(file);
}
