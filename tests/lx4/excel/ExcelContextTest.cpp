// Attach and release: the attach results, the attach count, the reference style
// given back at the last release, the international record, the Excel 5 mode, the
// window accessors and temporary contexts.
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

#include <excel/dispids.h>
#include <plinth/MVAlloc.h>

using lx4::excel::Excel;
using lx4::excel::ObjectKind;
using lx4::excel::StartOptions;

using ExcelContext = ExcelFixture;

// Covers the four results of an attach: 0 for success, 1 and 2 for an Excel that is not registered
// or not running, and 3 for an exception on the way. A failed attach must leave neither a context
// nor an international record behind.
TEST_F(ExcelContext, AttachResults)
{
    struct Case {
        const char* what;
        bool registerClass;
        bool registerRunning;
        bool failInternational;
        int expected;
    };
    const Case cases[] = {
        {"running Excel", true, true, false, 0},
        {"class not registered", false, true, false, 1},
        {"Excel not running", true, false, false, 2},
        {"exception during attach", true, true, true, 3},
    };
    for (const Case& c : cases) {
        StartOptions o;
        o.registerClass = c.registerClass;
        o.registerRunning = c.registerRunning;
        // Registration is decided when Excel starts, so each case needs a restart.
        RestartExcel(o);
        // The attach reads the international settings, so a fault there strikes after Excel has
        // been found.
        if (c.failInternational)
            excel().FailCall(ObjectKind::Application, XlDispid::International, 1);
        EXPECT_EQ(XlConnect(), c.expected) << c.what;
        // Only a successful attach is released. After a failed one, the checks below must hold
        // without a release.
        if (c.expected == 0) {
            EXPECT_EQ(XlGetConnectionCount(), 1);
            XlDisconnect();
        }
        EXPECT_EQ(XlGetContext(), nullptr) << c.what;
        EXPECT_EQ(XlGetInternational(), nullptr);
    }
    // After a failed attach the next one starts afresh.
    RestartExcel(StartOptions{});
    EXPECT_EQ(XlConnect(), 0);
    ASSERT_NE(XlGetContext(), nullptr);
    EXPECT_EQ(XlGetConnectionCount(), 1);
}

// The first attach saves R1C1, and the second only raises the count to 2. The release to 1 leaves
// the add-in's A1 in place, and the release to 0 gives R1C1 back.
TEST_F(ExcelContext, NestedAttachesAndTheStyleGivenBackAtTheLastRelease)
{
    excel().SetReferenceStyle(XlConst::xlR1C1);
    ASSERT_EQ(XlConnect(), 0);
    LXExcelContext* first = XlGetContext();
    ASSERT_EQ(XlConnect(), 0);
    EXPECT_EQ(XlGetContext(), first);
    EXPECT_EQ(XlGetConnectionCount(), 2);

    XlSetReferenceStyle(XlConst::xlA1);
    EXPECT_EQ(excel().ReferenceStyle(), XlConst::xlA1);
    XlDisconnect();
    EXPECT_EQ(XlGetContext(), first);
    EXPECT_EQ(excel().ReferenceStyle(), XlConst::xlA1);
    XlDisconnect();
    EXPECT_EQ(XlGetContext(), nullptr);
    EXPECT_EQ(excel().ReferenceStyle(), XlConst::xlR1C1);
}

// The attach saves A1, but reading the style later stores R1C1 over it. Excel is then set to A1
// directly, so the R1C1 found after the release can only come from the replaced value.
TEST_F(ExcelContext, ReadingTheStyleReplacesTheSavedOne)
{
    ASSERT_EQ(XlConnect(), 0);
    EXPECT_EQ(XlGetContext()->m_nSavedReferenceStyle, XlConst::xlA1);
    XlSetReferenceStyle(XlConst::xlR1C1);
    EXPECT_EQ(XlGetReferenceStyle(), XlConst::xlR1C1);
    excel().SetReferenceStyle(XlConst::xlA1);
    XlDisconnect();
    EXPECT_EQ(excel().ReferenceStyle(), XlConst::xlR1C1);
}

TEST_F(ExcelContext, CountsNeverGoBelowZeroAndReleaseWithoutContextDoesNothing)
{
    XlDisconnect();
    // Changing the count alone does not create a context.
    XlIncrementConnectionCount();
    XlDecrementConnectionCount();
    EXPECT_EQ(XlGetContext(), nullptr);

    // The open's pattern: attach, hold, detach; then the close's.
    ASSERT_EQ(XlConnect(), 0);
    // The count goes from 1 to 2, and the detach brings it back to 1, so the hold alone keeps the
    // context alive.
    XlIncrementConnectionCount();
    XlDisconnect();
    EXPECT_EQ(XlGetConnectionCount(), 1);
    ASSERT_NE(XlGetContext(), nullptr);

    // There are three drops for one hold: the count goes from 1 to 0 and then stays at 0.
    XlDecrementConnectionCount();
    XlDecrementConnectionCount();
    XlDecrementConnectionCount();
    EXPECT_EQ(XlGetConnectionCount(), 0);
    ASSERT_NE(XlGetContext(), nullptr);  // dropping a hold never releases
    // A release at count 0 still frees the context, and the one after it finds nothing to do.
    XlDisconnect();
    EXPECT_EQ(XlGetContext(), nullptr);
    XlDisconnect();
}

TEST_F(ExcelContext, InternationalRecordWithLocalizedLetters)
{
    // The record is filled during the attach, so all values have to be set before XlConnect.
    excel().SetInternationalNumber(XlConst::xlCountryCode, 49);
    // The fraction is cut off and not rounded: 49.9 becomes 49, where rounding would give 50.
    excel().SetInternationalNumber(XlConst::xlCountrySetting, 49.9);
    excel().SetInternationalText(XlConst::xlUpperCaseRowLetter, "Z");
    excel().SetInternationalText(XlConst::xlUpperCaseColumnLetter, "S");
    excel().SetInternationalText(XlConst::xlDateSeparator, ".");
    excel().SetInternationalText(XlConst::xlTimeSeparator, ":");
    excel().SetInternationalNumber(XlConst::xlDateOrder, 1);
    excel().SetInternationalBool(XlConst::xl24HourClock, true);
    excel().SetInternationalBool(XlConst::xl4DigitYears, true);
    excel().SetInternationalBool(XlConst::xlMDY, false);
    excel().SetInternationalBool(XlConst::xlTimeLeadingZero, true);
    ASSERT_EQ(XlConnect(), 0);
    const LXExcelInternational* international = XlGetInternational();
    ASSERT_NE(international, nullptr);
    EXPECT_EQ(international->CountryCode, 49);
    EXPECT_EQ(international->CountrySetting, 49);
    EXPECT_EQ(international->RowLetter, "Z");
    EXPECT_EQ(international->ColumnLetter, "S");
    EXPECT_EQ(international->DateSeparator, ".");
    EXPECT_EQ(international->TimeSeparator, ":");
    EXPECT_EQ(international->DateOrder, 1);
    // Flags are stored as the integers 1 and 0, whatever number Excel's own true has.
    EXPECT_EQ(international->Clock24, 1);
    EXPECT_EQ(international->FourDigitYears, 1);
    EXPECT_EQ(international->MonthDayYear, 0);
    EXPECT_EQ(international->TimeLeadingZero, 1);
}

// Only the number before the point counts, so the letter in "5.0c" does no harm. Each pass
// releases its attach, so the next one builds a new context and reads the version again.
TEST_F(ExcelContext, VersionDecidesTheExcel5Mode)
{
    const struct {
        const char* version;
        int major;
        bool excel5;
    } cases[] = {{"5.0", 5, true}, {"7.0", 7, false}, {"5.0c", 5, true}};
    for (const auto& c : cases) {
        excel().SetVersion(c.version);
        ASSERT_EQ(XlConnect(), 0);
        EXPECT_EQ(XlGetContext()->m_nVersion, c.major) << c.version;
        EXPECT_EQ(XlIsExcel5(), c.excel5) << c.version;
        XlDisconnect();
    }
}

TEST_F(ExcelContext, WindowAccessors)
{
    ASSERT_EQ(XlConnect(), 0);
    EXPECT_NE(XlGetMainWindow(), nullptr);
    EXPECT_EQ(XlGetMainWindow(), excel().MainWindow());
    EXPECT_EQ(XlGetDeskWindow(), excel().DeskWindow());
    EXPECT_EQ(XlGetSpareWindow(), nullptr);
}

TEST_F(ExcelContext, TemporaryContextsReleaseWhatTheyHold)
{
    AttachAddin();
    // A temporary context starts blank, with no application, no record and no attach count, and
    // does not share these with the global one.
    LXExcelContext* walk = XlCreateContext();
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(walk->m_Application.IsEmpty());
    EXPECT_EQ(walk->m_pInternational, nullptr);
    EXPECT_EQ(walk->m_nSavedReferenceStyle, -1);
    EXPECT_EQ(walk->m_nAttachCount, 0);
    EXPECT_EQ(walk->m_nWalkCount, 0);
    EXPECT_EQ(walk->m_nWalkIndex, 0);

    LXExcelWorkbook* workbook = XlGetActiveWorkbook();
    ASSERT_NE(workbook, nullptr);
    // The copy holds its own reference to the workbook, apart from the object the global context
    // keeps.
    LXExcelWorkbook keptWorkbook(*workbook);
    ASSERT_NE(XlFirstWorksheet(walk, keptWorkbook), nullptr);  // an unfinished walk
    // The walk keeps the current sheet in its context, so an unfinished walk still holds a
    // reference to it.
    IDispatch* sheet = walk->m_Worksheet.GetDispatch();
    sheet->AddRef();  // our own hold, to watch the walk's reference go
    // Release returns the count that remains, so an added and dropped reference reads the count
    // without changing it. The same pair is used after the delete, and the difference of 1 is the
    // walk's reference.
    sheet->AddRef();
    ULONG withWalk = sheet->Release();
    // The pointer is passed by reference and set to null, which is why the second delete below can
    // take the same variable.
    XlDeleteContext(walk);
    EXPECT_EQ(walk, nullptr);
    sheet->AddRef();
    ULONG afterWalk = sheet->Release();
    EXPECT_EQ(withWalk - afterWalk, 1u);
    // Gives back the test's own hold, which kept the sheet valid while it was being measured.
    sheet->Release();
    XlDeleteContext(walk);  // deleting nothing is harmless
    EXPECT_FALSE(XlGetContext()->m_Workbook.IsEmpty());  // the global context is untouched
}

// MVAllocFailAt(n) makes the nth allocation from now on fail, and 0 turns that off. XlConnect
// catches the exception and reports 3, while XlCreateContext lets it through to the caller.
TEST_F(ExcelContext, ContextThatCannotBeAllocated)
{
    MVAllocFailAt(1);
    EXPECT_EQ(XlConnect(), 3);
    EXPECT_EQ(XlGetContext(), nullptr);
    MVAllocFailAt(2);  // the context is made, the allocation after it fails
    EXPECT_EQ(XlConnect(), 3);
    // The context already made has to be freed again when a later step fails.
    EXPECT_EQ(XlGetContext(), nullptr);
    MVAllocFailAt(1);
    try {
        LXExcelContext* walk = XlCreateContext();
        XlDeleteContext(walk);
        ADD_FAILURE() << "the failed allocation was not reported";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
        e->Delete();
    }
    MVAllocFailAt(0);
    // The failed attempts leave nothing that blocks a normal attach.
    EXPECT_EQ(XlConnect(), 0);
}
