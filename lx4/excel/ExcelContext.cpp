// The global Excel context: attach, release, the attach count, the saved reference
// style, the international settings and the temporary contexts.
#include "lx4/excel/ExcelContext.h"

#include "lx4/excel/TextConversion.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WindowSearch.h"

#include <plinth/MVAlloc.h>

#include <cstdio>

namespace {

// Owns the single connection to the running Excel and counts its users. The first XlConnect builds
// the context, finds the windows, obtains the Application object and reads the settings; later
// calls only raise the count. The XlDisconnect that brings the count to zero restores the
// reference style and destroys everything. Most accessors use the context without a test, so they
// need a successful XlConnect first. The count and the pointer are plain variables without a lock.
LXExcelContext* g_pExcelContext = nullptr;

// Throws instead of returning null, so code that creates a context or a settings record needs no
// test of its own.
void* AllocOrThrow(size_t size)
{
    void* block = MVAlloc(size);
    if (block == nullptr)
        AfxThrowMemoryException();
    return block;
}

// Destroys the global context; no Excel member is called.
void DestroyGlobalContext()
{
    LXExcelContext* context = g_pExcelContext;
    // Cleared before the deletes, so XlGetContext answers null while the objects are being
    // destroyed.
    g_pExcelContext = nullptr;
    if (context != nullptr) {
        delete context->m_pInternational;
        // The context's destructor deletes this pointer too; null keeps the record from being
        // freed twice.
        context->m_pInternational = nullptr;
        delete context;
    }
}

// The element n (1-based, as Excel numbers them) of the international settings.
void GetInternationalElement(SAFEARRAY* settings, int n, VARIANT& element)
{
    LONG lower = 1;
    SafeArrayGetLBound(settings, 1, &lower);
    // Maps the number to the array's own lower bound: element 6 is index 6 when the bound is 1 and
    // index 5 when it is 0.
    LONG index = lower + (n - 1);
    // The caller reuses one variant for all elements, so the previous content, perhaps a string,
    // is freed before it is overwritten.
    VariantClear(&element);
    HRESULT hr = SafeArrayGetElement(settings, &index, &element);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

}  // namespace

void* LXExcelInternational::operator new(size_t size) { return AllocOrThrow(size); }
void LXExcelInternational::operator delete(void* block) { MVFree(block); }

LXExcelContext::LXExcelContext() = default;

LXExcelContext::~LXExcelContext()
{
    // The international record belongs to the global context; a temporary one has none.
    delete m_pInternational;
}

void* LXExcelContext::operator new(size_t size) { return AllocOrThrow(size); }
void LXExcelContext::operator delete(void* block) { MVFree(block); }

LXExcelContext* XlGetContext()
{
    return g_pExcelContext;
}

int XlConnect()
{
    if (g_pExcelContext != nullptr) {
        ++g_pExcelContext->m_nAttachCount;
        return 0;
    }
    int result = 0;
    try {
        // The global is set before the attach is complete, because XlReadInternational reaches the
        // Application through XlGetContext. Any failure is undone at the end by
        // DestroyGlobalContext.
        g_pExcelContext = new LXExcelContext;
        LXExcelContext* context = g_pExcelContext;
        context->m_pInternational = new LXExcelInternational;

        HWND mainWindow = nullptr;
        if (XlFindMainWindow(mainWindow)) {
            context->m_hMainWindow = mainWindow;
            // Excel responds to this message by entering itself in the Running Object Table, where
            // GetActiveObject looks for it below. It therefore has to be sent first.
            SendMessageA(mainWindow, WM_USER + 18, 0, 0);
        }
        XlFindDeskWindow(context->m_hMainWindow, context->m_hDeskWindow);

        CLSID clsid;
        IUnknown* active = nullptr;
        if (FAILED(CLSIDFromProgID(u"Excel.Application", &clsid))) {
            result = 1;
        } else if (FAILED(GetActiveObject(clsid, nullptr, &active)) || active == nullptr) {
            result = 2;
        } else {
            IDispatch* dispatch = nullptr;
            HRESULT hr = active->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
            // Released before the result is examined, so the throw below cannot leak it. The
            // reference from QueryInterface passes to m_Application.
            active->Release();
            if (FAILED(hr) || dispatch == nullptr)
                AfxThrowOleException(FAILED(hr) ? hr : E_NOINTERFACE);
            context->m_Application.Attach(dispatch);

            XlReadInternational(*context->m_pInternational);

            LXVariant style = context->m_Application.GetReferenceStyle();
            // With any other variant type the saved style stays -1, and the last release restores
            // nothing.
            if (style.vt == VT_I2 || style.vt == VT_I4)
                context->m_nSavedReferenceStyle = XlVariantLong(style);

            LXVariant version = context->m_Application.GetVersion();
            int major = 0;
            // Takes the leading whole number only: "8.0" gives 8. A text without one leaves the
            // version at 0.
            if (std::sscanf(XlVariantText(version), "%d", &major) == 1)
                context->m_nVersion = major;

            // Counted only once everything has succeeded; the failure paths destroy the context
            // whatever its count.
            context->m_nAttachCount = 1;
        }
    } catch (CException* e) {
        e->Delete();
        result = 3;
    }
    if (result != 0)
        DestroyGlobalContext();
    return result;
}

void XlDisconnect()
{
    LXExcelContext* context = g_pExcelContext;
    if (context == nullptr)
        return;
    // The count may already be zero after XlDecrementConnectionCount. Then nothing is subtracted
    // and this call still releases the context.
    if (context->m_nAttachCount > 0)
        --context->m_nAttachCount;
    if (context->m_nAttachCount > 0)
        return;
    if (context->m_nSavedReferenceStyle != -1) {
        // The release goes on even when Excel refuses the style: nothing may keep
        // the context alive past the last release.
        try {
            context->m_Application.SetReferenceStyle(XlShortArg(context->m_nSavedReferenceStyle));
        } catch (CException* e) {
            e->Delete();
        }
    }
    DestroyGlobalContext();
}

void XlIncrementConnectionCount()
{
    if (g_pExcelContext != nullptr)
        ++g_pExcelContext->m_nAttachCount;
}

void XlDecrementConnectionCount()
{
    // Reaching zero here leaves the context alive; it takes an XlDisconnect to destroy it.
    if (g_pExcelContext != nullptr && g_pExcelContext->m_nAttachCount > 0)
        --g_pExcelContext->m_nAttachCount;
}

int XlGetConnectionCount()
{
    return g_pExcelContext != nullptr ? g_pExcelContext->m_nAttachCount : 0;
}

short XlGetReferenceStyle()
{
    LXExcelContext* context = XlGetContext();
    LXVariant style = context->m_Application.GetReferenceStyle();
    // Reading also replaces the style that the last XlDisconnect restores. XlSetReferenceStyle
    // leaves the saved one alone, so a style set there is undone at release unless it has been
    // read since.
    if (style.vt == VT_I2 || style.vt == VT_I4)
        context->m_nSavedReferenceStyle = XlVariantLong(style);
    return static_cast<short>(context->m_nSavedReferenceStyle);
}

void XlSetReferenceStyle(short style)
{
    XlGetContext()->m_Application.SetReferenceStyle(XlShortArg(style));
}

HWND XlGetMainWindow() { return XlGetContext()->m_hMainWindow; }
HWND XlGetSpareWindow() { return XlGetContext()->m_hSpareWindow; }
HWND XlGetDeskWindow() { return XlGetContext()->m_hDeskWindow; }

bool XlIsExcel5()
{
    return XlGetContext()->m_nVersion == 5;
}

const LXExcelInternational* XlGetInternational()
{
    return g_pExcelContext != nullptr ? g_pExcelContext->m_pInternational : nullptr;
}

void XlReadInternational(LXExcelInternational& international)
{
    LXVariant settings = XlGetContext()->m_Application.GetInternational();
    // Anything but an array is raised as a type mismatch; during XlConnect that becomes result 3.
    if ((settings.vt & VT_ARRAY) == 0 || settings.parray == nullptr)
        AfxThrowOleException(DISP_E_TYPEMISMATCH);
    SAFEARRAY* array = settings.parray;

    LXVariant element;
    GetInternationalElement(array, 1, element);
    international.CountryCode = static_cast<short>(XlVariantLong(element));
    GetInternationalElement(array, 2, element);
    international.CountrySetting = static_cast<short>(XlVariantLong(element));
    GetInternationalElement(array, 6, element);
    international.RowLetter = XlVariantText(element);
    GetInternationalElement(array, 7, element);
    international.ColumnLetter = XlVariantText(element);
    GetInternationalElement(array, 17, element);
    international.DateSeparator = XlVariantText(element);
    GetInternationalElement(array, 18, element);
    international.TimeSeparator = XlVariantText(element);
    GetInternationalElement(array, 32, element);
    international.DateOrder = static_cast<int>(XlVariantLong(element));
    GetInternationalElement(array, 33, element);
    international.Clock24 = XlVariantBool(element) ? 1 : 0;
    GetInternationalElement(array, 43, element);
    international.FourDigitYears = XlVariantBool(element) ? 1 : 0;
    GetInternationalElement(array, 44, element);
    international.MonthDayYear = XlVariantBool(element) ? 1 : 0;
    GetInternationalElement(array, 45, element);
    international.TimeLeadingZero = XlVariantBool(element) ? 1 : 0;
}

LXExcelContext* XlCreateContext()
{
    // Not installed as the global context, so XlGetContext goes on answering the main one. The
    // caller must give it back through XlDeleteContext.
    return new LXExcelContext;
}

void XlDeleteContext(LXExcelContext*& context)
{
    delete context;
    context = nullptr;
}
