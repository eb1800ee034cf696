// Excel-cell variables: values read from a cell reference and from a defined name,
// the user's selection kept, each kind of cell value as text, the reference style
// corrected and restored, failures that leave the values alone, and archives.
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/ExcelVariable.h"

#include "support/ExcelFixture.h"

#include <ole/oledate.h>

#include <string>
#include <vector>

namespace {

// The source cells are on Regions while Sheet1!C3 stays active, so a Resolve that goes to the
// source cell and does not come back is noticed by ExpectSelectionKept. B4 is left untyped, which
// puts a gap inside B2:C5.
class ExcelVariables : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        // A fatal assertion inside a called function leaves only that function. The wrapper is
        // what stops SetUp here when the add-in cannot be attached.
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        ASSERT_TRUE(excel().AddSheet("Regions"));
        for (auto [cell, input] : std::vector<std::pair<const char*, const char*>>{
                 {"Regions!B2", "North"}, {"Regions!B3", "42"}, {"Regions!B5", "TRUE"},
                 {"Regions!C2", "other column"}, {"Regions!D7", "far"}, {"Sheet1!A1", "here"}})
            ASSERT_TRUE(excel().Type(cell, input)) << cell;
        // This sheet and the cell selected next are the baseline that ExpectSelectionKept compares
        // against, so they come after the typing.
        ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
        ASSERT_TRUE(excel().Select("Sheet1!C3"));
    }
    // Reads by index from 0 and keeps empty strings, so a comparison with the result checks the
    // number, the order and the gaps of the values together.
    static std::vector<std::string> Values(const MVStdVariable& variable)
    {
        std::vector<std::string> out;
        for (int i = 0; i < variable.GetValueCount(); ++i) out.push_back(variable.GetValueAt(i).str());
        return out;
    }
    // The assertion ends only this helper, so a caller that depends on the name has to wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    void DefineName(const char* name, const char* reference)
    {
        LXExcelRange range(*XlGetRangeByReference(reference));
        ASSERT_NE(XlAddRangeName(name, range), nullptr);
    }
    // Both halves are needed: the address $C$3 carries no sheet name, so the same cell selected on
    // Regions would pass without the sheet check.
    void ExpectSelectionKept()
    {
        EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
        LXExcelRange* cell = XlGetActiveCell();
        ASSERT_NE(cell, nullptr);
        EXPECT_STREQ(XlGetRangeAddress(*cell, 1), "$C$3");
    }
};

}  // namespace

// B2:C5 has four rows and two columns. Four values are expected, all from column B; "other column"
// from C2 would turn up if the second column were read too.
TEST_F(ExcelVariables, ACellReferenceGivesEachRowOfItsFirstColumn)
{
    LXExcelVariable variable(MVVariableText, LXExcelVariable::SourceCell, "Regions!B2:C5", 1);
    // Before any Resolve, the variable's name is already the reference text.
    EXPECT_EQ(variable.GetName(), "Regions!B2:C5");
    ASSERT_TRUE(variable.Resolve(nullptr).Succeeded());
    // The empty B4 is an empty value, not a skipped one; TRUE is written like a number.
    EXPECT_EQ(Values(variable), (std::vector<std::string>{"North", "42", "", "1"}));
    ExpectSelectionKept();
}

TEST_F(ExcelVariables, ReferenceFormsThatResolve)
{
    struct Case {
        const char* reference;
        short style;
        std::vector<std::string> values;
    } cases[] = {
        {"A1", 1, {"here"}},                     // a bare address on the active sheet
        {"REGIONS!B2", 1, {"North"}},            // the sheet name is matched case-blind
        {"Regions!R3C2", -4150, {"42"}},         // R1C1 while Excel shows A1
        {"Regions!B2,Regions!D7", 1, {"North", "far"}},  // areas in order
        {"Regions!B3", 0, {"42"}},               // an unknown style is read as A1
    };
    // Each case gets its own variable, so no value is carried over from the case before.
    for (const Case& c : cases) {
        LXExcelVariable variable(MVVariableText, LXExcelVariable::SourceCell, c.reference, c.style);
        EXPECT_TRUE(variable.Resolve(nullptr).Succeeded()) << c.reference;
        EXPECT_EQ(Values(variable), c.values) << c.reference;
        // Excel itself must be back in style 1 after every case. This matters most for
        // Regions!R3C2, which is given in the other style while Excel shows A1.
        EXPECT_EQ(excel().ReferenceStyle(), 1) << c.reference;
        ExpectSelectionKept();
    }
    // The unknown style is also corrected in the variable: it goes in as 0 and reads 1 after
    // Resolve.
    LXExcelVariable corrected(MVVariableText, LXExcelVariable::SourceCell, "Regions!B3", 0);
    corrected.Resolve(nullptr);
    EXPECT_EQ(corrected.GetReferenceStyle(), 1);
}

// A value is planted before each Resolve. If the old values were cleared before the reference was
// found to be bad, the list would come back empty instead of holding "kept".
TEST_F(ExcelVariables, ReferencesThatFailLeaveTheValuesAlone)
{
    // In order: a sheet that does not exist, an existing sheet followed by text that is no
    // address, and an empty sheet name before the exclamation mark.
    const char* references[] = {"Nowhere!B2", "Regions!not an address", "!B2"};
    for (const char* reference : references) {
        LXExcelVariable variable(MVVariableText, LXExcelVariable::SourceCell, reference, 1);
        variable.AddValue("kept");
        EXPECT_FALSE(variable.Resolve(nullptr).Succeeded()) << reference;
        EXPECT_EQ(Values(variable), std::vector<std::string>{"kept"}) << reference;
        ExpectSelectionKept();
    }
    // The reference itself would resolve as a cell, so the failure can only come from the source
    // kind 3.
    LXExcelVariable otherKind(MVVariableText, 3, "Regions!B2", 1);
    EXPECT_FALSE(otherKind.Resolve(nullptr).Succeeded());
    LXExcelVariable tooLong(MVVariableText, LXExcelVariable::SourceCell, MVString('A', 1100), 1);
    EXPECT_FALSE(tooLong.Resolve(nullptr).Succeeded());
}

// Unlike a sheet name, which is found in any case, a defined name has to match letter for letter:
// "RegionList" resolves and "regionlist" does not.
TEST_F(ExcelVariables, ADefinedNameIsMatchedExactly)
{
    ASSERT_NO_FATAL_FAILURE(DefineName("RegionList", "Regions!B2:B3"));
    // The baseline is set again after the name is defined, so the selection check below judges
    // Resolve alone.
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    ASSERT_TRUE(excel().Select("Sheet1!C3"));
    LXExcelVariable named(MVVariableText, LXExcelVariable::SourceName, "RegionList", 1);
    ASSERT_TRUE(named.Resolve(nullptr).Succeeded());
    EXPECT_EQ(Values(named), (std::vector<std::string>{"North", "42"}));
    ExpectSelectionKept();
    LXExcelVariable otherCase(MVVariableText, LXExcelVariable::SourceName, "regionlist", 1);
    EXPECT_FALSE(otherCase.Resolve(nullptr).Succeeded());
    EXPECT_EQ(otherCase.GetValueCount(), 0);
}

// The expected text is in the US form, month first with a 12-hour clock, so 14:30 on 15 March
// becomes "3/15/2024 2:30:00 PM". Under another locale the text would differ.
TEST_F(ExcelVariables, ADateCellGivesTheLocalesDateAndTime)
{
    // Zeroed first, so the seconds are 0 and the text ends in ":00" before the PM.
    SYSTEMTIME when{};
    when.wYear = 2024;
    when.wMonth = 3;
    when.wDay = 15;
    when.wHour = 14;
    when.wMinute = 30;
    DOUBLE date = 0;
    // The result counts days, with the time as a fraction: 14:30 is 14.5 / 24, so the date is
    // about 45366.604.
    ASSERT_TRUE(SystemTimeToVariantTime(&when, &date));
    VARIANT value;
    VariantInit(&value);
    // The type tag is what makes the number a date. With VT_R8 the same value would be a plain
    // number.
    value.vt = VT_DATE;
    value.date = date;
    LXExcelRange cell(*XlGetRangeByReference("Regions!E1"));
    XlSetRangeValue(cell, value);
    LXExcelVariable variable(MVVariableDate, LXExcelVariable::SourceCell, "Regions!E1", 1);
    ASSERT_TRUE(variable.Resolve(nullptr).Succeeded());
    EXPECT_EQ(Values(variable), std::vector<std::string>{"3/15/2024 2:30:00 PM"});
}

TEST_F(ExcelVariables, NeverPromptedAndEmptiedBeforeEachResolve)
{
    LXExcelVariable variable(MVVariableText, LXExcelVariable::SourceCell, "Regions!B2", 1);
    EXPECT_FALSE(variable.ShouldBePrompted());
    variable.AddValue("old");
    // This call alone drops the planted value: the count goes from 1 to 0 without a Resolve.
    variable.SuppressValues(FALSE);
    EXPECT_EQ(variable.GetValueCount(), 0);
}

TEST_F(ExcelVariables, ArchivesCopiesAndComparisonsKeepTheReference)
{
    LXExcelVariable variable(MVVariableNumber, LXExcelVariable::SourceName, "RegionList", -4150);
    // The flag and the value are set so that the comparisons below have more than the reference to
    // agree on.
    variable.SetMultiValued(TRUE);
    variable.AddValue("North");

    // The variable server archives each variable through its own SerializeOut.
    MVMemory memory;
    MVMemoryOutputStream out(&memory);
    MVArchiveOut writer(&out);
    variable.SerializeOut(writer, 1);
    // The memory is rewound before an input stream is put on it, so that reading starts at the
    // first byte written.
    memory.Rewind();
    MVMemoryInputStream in(&memory);
    MVArchiveIn reader(&in);
    // Starts from the default constructor, so whatever the checks below find has come out of the
    // archive.
    LXExcelVariable read;
    read.SerializeIn(reader, 1);
    ASSERT_FALSE(reader.HasFailed());
    EXPECT_EQ(read.GetReference(), "RegionList");
    EXPECT_EQ(read.GetReferenceStyle(), -4150);
    EXPECT_EQ(read.GetSourceKind(), LXExcelVariable::SourceName);
    EXPECT_TRUE(read.IsMultiValued());
    EXPECT_TRUE(read == variable);

    // The archive operator takes only an Excel-cell variable.
    MVMemory objects;
    MVMemoryOutputStream objectsOut(&objects);
    MVArchiveOut objectWriter(&objectsOut);
    MVStdVariable plainVariable(1);
    // Both are written through base pointers, the Excel variable first, and they must be read back
    // in that order.
    objectWriter << static_cast<MVBaseObject*>(&variable) << static_cast<MVBaseObject*>(&plainVariable);
    objects.Rewind();
    MVMemoryInputStream objectsIn(&objects);
    MVArchiveIn objectReader(&objectsIn);
    LXExcelVariable* first = nullptr;
    LXExcelVariable* second = nullptr;
    objectReader >> first;
    ASSERT_NE(first, nullptr);
    // The operator hands over a new object, which the caller has to delete.
    delete first;
    // The next object in the archive is a plain variable, so the result is null and not a pointer
    // of the wrong type.
    objectReader >> second;
    EXPECT_EQ(second, nullptr);

    std::unique_ptr<MVStdVariable> copy(variable.Copy());
    ASSERT_NE(copy, nullptr);
    // Copy returns a base pointer. The runtime class shows that the copy is a full Excel-cell
    // variable and not just its base part.
    EXPECT_TRUE(copy->IsKindOf(MV_RUNTIME_CLASS(LXExcelVariable)));
    EXPECT_TRUE(copy->operator==(variable));

    // Same type, source, name, flag and value as the archived variable; only the style differs, 1
    // against -4150. That alone must make them unequal.
    LXExcelVariable otherStyle(MVVariableNumber, LXExcelVariable::SourceName, "RegionList", 1);
    otherStyle.SetMultiValued(TRUE);
    otherStyle.AddValue("North");
    EXPECT_FALSE(otherStyle == variable);
    // Sharing the name is not enough to be equal to a plain variable.
    MVStdVariable plain(0);
    plain.SetName("RegionList");
    EXPECT_FALSE(variable == plain);

    LXExcelVariable assigned;
    assigned = variable;
    EXPECT_TRUE(assigned == variable);
}
