// The reference rules of the typed automation objects: each holds exactly one
// reference to its Excel object, from taking the pointer until giving it up.
#include "lx4/excel/ExcelObjects.h"

#include <plinth/MVAlloc.h>

// Wraps one IDispatch pointer in an MFC driver and balances its COM references. There are two ways
// in: Attach and the pointer constructor take over a reference the caller already owns, while
// copying and assignment go through AttachShared, which adds one. Release and the destructor give
// the held reference up. Choosing the wrong way either leaks the Excel object or frees it too
// early.
LXExcelObject::LXExcelObject()
{
    m_driver.m_bAutoRelease = TRUE;
}

// Adds no reference: the caller's own passes to this object and must not be released again.
LXExcelObject::LXExcelObject(IDispatch* dispatch)
{
    m_driver.AttachDispatch(dispatch, TRUE);
}

LXExcelObject::LXExcelObject(const LXExcelObject& other)
{
    m_driver.m_bAutoRelease = TRUE;
    AttachShared(other.GetDispatch());
}

LXExcelObject::~LXExcelObject()
{
    Release();
}

bool LXExcelObject::operator==(const LXExcelObject& other) const
{
    // Compares the interface pointers only; two empty objects are equal.
    return GetDispatch() == other.GetDispatch();
}

LXExcelObject& LXExcelObject::operator=(const LXExcelObject& other)
{
    AttachShared(other.GetDispatch());
    return *this;
}

void LXExcelObject::Attach(IDispatch* dispatch)
{
    if (dispatch != nullptr && dispatch == m_driver.m_lpDispatch) {
        // The result came with a reference of its own; keep only the one we hold.
        dispatch->Release();
        // Example: one reference is held and the same pointer arrives with a second; the release
        // above brings the two back to one.
        return;
    }
    // The new pointer is in place before the old object is released, so the member never refers to
    // an object already given up.
    IDispatch* old = m_driver.m_lpDispatch;
    m_driver.m_lpDispatch = dispatch;
    m_driver.m_bAutoRelease = TRUE;
    if (old != nullptr)
        old->Release();
}

void LXExcelObject::AttachShared(IDispatch* dispatch)
{
    // Take the new reference before giving up the old one, so that self-assignment
    // never drops the object.
    if (dispatch != nullptr)
        dispatch->AddRef();
    IDispatch* old = m_driver.m_lpDispatch;
    m_driver.m_lpDispatch = dispatch;
    m_driver.m_bAutoRelease = TRUE;
    if (old != nullptr)
        old->Release();
}

void LXExcelObject::Release()
{
    IDispatch* old = m_driver.m_lpDispatch;
    // Emptied first, which also makes a second Release do nothing.
    m_driver.m_lpDispatch = nullptr;
    if (old != nullptr)
        old->Release();
}

void LXExcelObject::SetProperty(DISPID member, const VARIANT& value)
{
    // InvokeHelper reads the parameter types as a zero-terminated byte list; this one announces a
    // single variant, passed by address.
    static const BYTE params[] = {BYTE(VT_VARIANT), 0};
    // InvokeHelper returns quietly when no object is held, so the missing object is raised as an
    // error here.
    CheckHeld();
    m_driver.InvokeHelper(member, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, params, &value);
}

void LXExcelObject::CheckHeld() const
{
    if (m_driver.m_lpDispatch == nullptr)
        AfxThrowOleException(E_POINTER);
}

void* LXExcelObject::operator new(size_t size)
{
    void* block = MVAlloc(size);
    if (block == nullptr)
        AfxThrowMemoryException();
    return block;
}

void LXExcelObject::operator delete(void* block)
{
    MVFree(block);
}

// The typed classes add no cleanup; the base destructor releases the reference for all of them.
#define LX_EXCEL_OBJECT_DESTRUCTOR(ClassName) \
    ClassName::~ClassName() = default;

LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelApplication)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelWorkbooks)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelWorkbook)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelWorksheets)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelWorksheet)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelWindow)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelRange)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelAreas)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelNames)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelName)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelInterior)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelFont)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelBorder)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelMenuBar)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelMenu)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelMenuItem)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelToolbars)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelToolbar)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelToolbarButtons)
LX_EXCEL_OBJECT_DESTRUCTOR(LXExcelToolbarButton)
