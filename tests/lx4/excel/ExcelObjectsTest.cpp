// The reference rules of the typed automation objects, and how automation failures
// reach the add-in through them.
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/ExcelObjects.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

#include <mfc/afxdisp.h>
#include <plinth/MVAlloc.h>

using lx4::excel::Excel;
using lx4::excel::ObjectKind;

namespace {

// The pointer's reference count, read without changing it.
ULONG Refs(IDispatch* dispatch)
{
    // COM has no call that only reads the count, but Release returns what remains. Adding one
    // first makes that the count before the call.
    dispatch->AddRef();
    return dispatch->Release();
}

// A pointer with a reference of its own, as an Excel result hands it over.
IDispatch* Result(IDispatch* dispatch)
{
    dispatch->AddRef();
    return dispatch;
}

}  // namespace

using ExcelObjects = ExcelFixture;

// An empty object can be copied, assigned and compared without a pointer to work on. Two empty
// ones are equal, and an empty one differs from a holding one whichever side it stands on.
TEST_F(ExcelObjects, EmptyObjects)
{
    LXExcelRange empty;
    LXExcelRange copy(empty);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(empty == copy);
    copy = empty;
    EXPECT_TRUE(copy.IsEmpty());
    LXExcelApplication holding(Result(excel().Application()));
    EXPECT_FALSE(holding == LXExcelApplication());
    EXPECT_FALSE(LXExcelApplication() == holding);
}

TEST_F(ExcelObjects, EachHolderOwnsExactlyOneReference)
{
    IDispatch* app = excel().Application();
    // Excel holds references of its own, so all counts are compared with this starting value.
    const ULONG base = Refs(app);
    {
        LXExcelApplication a(Result(app));
        EXPECT_EQ(Refs(app), base + 1);
        {
            LXExcelApplication copy(a);
            EXPECT_EQ(Refs(app), base + 2);
            EXPECT_TRUE(copy == a);
        }
        EXPECT_EQ(Refs(app), base + 1);

        // Source and target share one reference here, so the assignment must neither add one nor
        // drop the last one it holds.
        a = a;  // self-assignment
        EXPECT_EQ(Refs(app), base + 1);

        a.Attach(Result(app));  // the same pointer again: its extra reference is given up
        // Each Result adds a reference and each Attach drops one, so the count is back at base + 1
        // after both.
        a.Attach(Result(app));
        EXPECT_EQ(Refs(app), base + 1);

        LXExcelApplication b;
        b = a;
        EXPECT_EQ(Refs(app), base + 2);
        // Sharing a null pointer empties the object and drops what it held.
        b.AttachShared(nullptr);
        EXPECT_EQ(Refs(app), base + 1);
        // AttachShared adds a reference of its own, while Attach takes over the one the caller
        // hands in. Mixing them up would leak a reference or drop one too many.
        b.AttachShared(app);
        EXPECT_EQ(Refs(app), base + 2);
        b.Release();
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(Refs(app), base + 1);
    }
    EXPECT_EQ(Refs(app), base);
}

TEST_F(ExcelObjects, AttachingAnotherPointerGivesUpTheOldOne)
{
    AttachAddin();
    LXExcelWorkbook* workbook = XlGetActiveWorkbook();
    ASSERT_NE(workbook, nullptr);
    IDispatch* book = workbook->GetDispatch();
    IDispatch* app = excel().Application();
    const ULONG bookRefs = Refs(book);
    {
        LXExcelObject holder;
        holder.AttachShared(book);
        EXPECT_EQ(Refs(book), bookRefs + 1);
        // The holder takes the application's new reference and must drop the workbook's, or the
        // workbook would never be freed.
        holder.Attach(Result(app));
        EXPECT_EQ(Refs(book), bookRefs);
    }
}

TEST_F(ExcelObjects, RepeatedActiveWorkbookLeaksNothing)
{
    AttachAddin();
    // The first call may create objects that the context keeps, so it is made before the baseline
    // is taken. Five more calls must then leave the number of live objects unchanged.
    ASSERT_NE(XlGetActiveWorkbook(), nullptr);
    const long live = Excel::LiveObjects();
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(XlGetActiveWorkbook(), nullptr);
    EXPECT_EQ(Excel::LiveObjects(), live);
}

TEST_F(ExcelObjects, HeapObjectsComeFromTheFoundationHeap)
{
    // The next allocation is made to fail. That it surfaces as a CMemoryException shows that new
    // on these classes goes through the same allocator.
    MVAllocFailAt(1);
    try {
        LXExcelObject* lost = new LXExcelRange;
        delete lost;
        ADD_FAILURE() << "the failed allocation was not reported";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
        e->Delete();
    }
    MVAllocFailAt(0);
    // Held and deleted through the base class, so the derived object is only cleaned up properly
    // because the destructor is virtual.
    LXExcelObject* held = new LXExcelApplication(Result(excel().Application()));
    delete held;  // the virtual destructor gives the reference back (checked at teardown)
}

// An error raised by Excel arrives as a COleDispatchException, and a call that fails outright as a
// COleException with the code in m_sc. Neither class derives from the other, so a handler for one
// does not catch the other.
TEST_F(ExcelObjects, AutomationFailuresReachTheAddinAsFrameworkExceptions)
{
    AttachAddin();
    excel().FailCall(ObjectKind::Application, XlDispid::DisplayStatusBar, 1,
                     Excel::Fault::ExcelError);
    try {
        XlGetDisplayStatusBar();
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleDispatchException)));
        e->Delete();
    }
    excel().FailCall(ObjectKind::Application, XlDispid::DisplayStatusBar, 1,
                     Excel::Fault::CallFailure, E_ACCESSDENIED);
    try {
        XlGetDisplayStatusBar();
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        // Fatal on a mismatch, because the cast below is only valid for this class.
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleException)));
        EXPECT_EQ(static_cast<COleException*>(e)->m_sc, E_ACCESSDENIED);
        e->Delete();
    }
    // The next call goes through again.
    EXPECT_NO_THROW(XlGetDisplayStatusBar());
}

// A call on an empty object must raise an exception the caller can catch, and not go through a
// null pointer.
TEST_F(ExcelObjects, CallingAnEmptyObjectRaises)
{
    LXExcelRange empty;
    try {
        VARIANT v = empty.GetValue();
        // The returned VARIANT belongs to the caller, who has to clear it.
        VariantClear(&v);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleException)));
        e->Delete();
    }
}
