// Menus and toolbars through the Excel 5/95 command-bar objects, and the pasting of
// a button face cut from a bitmap strip through the clipboard.
#include "lx4/excel/MenusToolbars.h"

#include "lx4/excel/LXException.h"
#include "lx4/excel/Variants.h"

#include <mfc/afxdisp.h>

namespace {

// The attached context; operations that must not fail softly raise without one, as
// any call on an empty Excel object does.
LXExcelContext& Context()
{
    LXExcelContext* context = XlGetContext();
    if (!context)
        AfxThrowOleException(E_POINTER);
    return *context;
}

// Fixes the type as a 32-bit integer, where XlShortArg is used for the small codes and indexes.
COleVariant LongArg(LONG value) { return COleVariant(value, VT_I4); }

// Makes holder hold the object of result (or nothing) and answers whether it does.
template <typename Holder>
bool TakeInto(Holder& holder, VARIANT& result)
{
    IDispatch* dispatch = XlTakeDispatch(result);
    if (!dispatch) {
        // Emptying the holder matters because the context's holders are reused: otherwise a failed
        // lookup would leave the previous object there, looking like the answer.
        holder.Release();
        return false;
    }
    // Attach takes over the reference that came with the pointer and gives up the one held before.
    holder.Attach(dispatch);
    return true;
}

// Fills toolbars with Application.Toolbars.
void GetToolbars(LXExcelContext& context)
{
    LXVariant toolbars = context.m_Application.GetToolbars();
    if (!TakeInto(context.m_Toolbars, toolbars))
        AfxThrowOleException(E_UNEXPECTED);
}

// Fills the context's buttons collection with Toolbar.ToolbarButtons.
void GetToolbarButtons(LXExcelContext& context, LXExcelToolbar& toolbar)
{
    // Without an index this property gives the collection; XlFindToolbarButton passes an index to
    // the same member to get one button.
    LXVariant buttons = toolbar.GetProperty(XlDispid::ToolbarButtons);
    if (!TakeInto(context.m_ToolbarButtons, buttons))
        AfxThrowOleException(E_UNEXPECTED);
}

// The handles of one face cut; whatever was made is given back, also when Excel
// raises during PasteFace.
struct FaceHandles {
    HBITMAP strip = nullptr;
    HDC screen = nullptr, stripDC = nullptr, faceDC = nullptr;
    HBITMAP face = nullptr;
    HGDIOBJ stripOld = nullptr, faceOld = nullptr;
    bool faceOnClipboard = false;

    // Order matters: a bitmap cannot be deleted while it is selected into a device context, so the
    // old objects go back first, then the bitmaps and contexts are freed. Each test lets a
    // half-finished cut be cleaned up too.
    ~FaceHandles()
    {
        if (faceOld)
            SelectObject(faceDC, faceOld);
        if (stripOld)
            SelectObject(stripDC, stripOld);
        // Once the clipboard has accepted the bitmap the system owns it, and deleting it here
        // would destroy the clipboard's content.
        if (face && !faceOnClipboard)
            DeleteObject(face);
        if (faceDC)
            DeleteDC(faceDC);
        if (stripDC)
            DeleteDC(stripDC);
        if (screen)
            ReleaseDC(nullptr, screen);
        if (strip)
            DeleteObject(strip);
    }
};

// Cuts face faceIndex of the strip bitmapId and pastes it onto button. A step that
// fails skips the rest, and the button keeps Excel's face.
void PasteButtonFace(LXExcelToolbarButton& button, UINT bitmapId, short imageCount, short faceIndex)
{
    // Also keeps the division below from dividing by zero.
    if (imageCount <= 0)
        return;
    FaceHandles h;
    h.strip = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId));
    BITMAP info = {};
    if (!h.strip || !GetObjectA(h.strip, sizeof(info), &info))
        return;
    // Faces lie side by side at equal width: a strip 160 pixels wide with 10 images gives faces of
    // 16, and face 3 starts at pixel 48, counting from 0.
    const int faceWidth = info.bmWidth / imageCount;
    const int faceHeight = info.bmHeight;
    // Each handle is stored before the next step is tried, so an early return frees exactly what
    // exists. The face is made compatible with the screen, because a fresh memory context holds a
    // monochrome bitmap and would give a monochrome face.
    if (!(h.screen = GetDC(nullptr)) || !(h.stripDC = CreateCompatibleDC(h.screen)) ||
        !(h.faceDC = CreateCompatibleDC(h.screen)) || !(h.stripOld = SelectObject(h.stripDC, h.strip)) ||
        !(h.face = CreateCompatibleBitmap(h.screen, faceWidth, faceHeight)) ||
        !(h.faceOld = SelectObject(h.faceDC, h.face)))
        return;
    if (!BitBlt(h.faceDC, 0, 0, faceWidth, faceHeight, h.stripDC, faceIndex * faceWidth, 0, SRCCOPY))
        return;
    // The clipboard takes the face as it is, so it must not stay selected.
    SelectObject(h.faceDC, h.faceOld);
    // Tells the destructor that the face is already deselected.
    h.faceOld = nullptr;
    // Fails while another program has the clipboard open; the face is still ours then, and the
    // destructor deletes it.
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    h.faceOnClipboard = SetClipboardData(CF_BITMAP, h.face) != nullptr;
    // Closed before PasteFace, since Excel has to open the clipboard itself to read the face.
    CloseClipboard();
    // From here the clipboard owns the face (the user's clipboard is replaced). When
    // it did not take it, the button keeps Excel's face.
    if (h.faceOnClipboard)
        LXVariant dropped = button.InvokeMethod(XlDispid::PasteFace);
}

}  // namespace

// ---- menus

LXExcelMenu* XlGetWorksheetMenu(const char* caption)
{
    LXExcelContext* context = XlGetContext();
    if (!context)
        return nullptr;
    // A caption Excel does not know raises an exception; here that becomes a null result, so
    // callers can probe for a menu.
    try {
        LXVariant bar = context->m_Application.GetProperty(XlDispid::MenuBars, XlShortArg(XlConst::xlWorksheet));
        if (!TakeInto(context->m_MenuBar, bar))
            return nullptr;
        LXVariant menu = context->m_MenuBar.GetProperty(XlDispid::Menus, XlTextArg(caption));
        // The pointer leads into the shared context, so the next successful lookup replaces the
        // menu behind it. Do not keep it across calls.
        return TakeInto(context->m_Menu, menu) ? &context->m_Menu : nullptr;
    } catch (CException* e) {
        // Framework exceptions are thrown by pointer, and the handler that ends one must release
        // it.
        e->Delete();
        return nullptr;
    }
}

LXExcelMenuItem* XlGetMenuItem(LXExcelObject& menu, const char* caption)
{
    LXExcelContext& context = Context();
    LXVariant item = menu.GetProperty(XlDispid::MenuItems, XlTextArg(caption));
    // The item is fetched before the holder changes, so menu may itself be the context's menu
    // item, as when stepping into a submenu.
    if (!TakeInto(context.m_MenuItem, item))
        AfxThrowOleException(E_UNEXPECTED);
    return &context.m_MenuItem;
}

LXExcelMenuItem* XlEnableMenuItem(LXExcelObject& menu, const char* caption, int enabled)
{
    LXExcelMenuItem* item = XlGetMenuItem(menu, caption);
    item->SetProperty(XlDispid::Enabled, XlShortArg(enabled));
    return item;
}

// ---- toolbars

LXExcelToolbar* XlGetToolbar(const char* name)
{
    LXExcelContext* context = XlGetContext();
    if (!context)
        return nullptr;
    // As with menus, an unknown name gives null here, while XlDeleteToolbar lets the exception
    // through.
    try {
        LXVariant toolbar = context->m_Application.GetProperty(XlDispid::Toolbars, XlTextArg(name));
        return TakeInto(context->m_Toolbar, toolbar) ? &context->m_Toolbar : nullptr;
    } catch (CException* e) {
        e->Delete();
        return nullptr;
    }
}

bool XlIsToolbarVisible(LXExcelToolbar& toolbar)
{
    LXVariant visible = toolbar.GetProperty(XlDispid::Visible);
    return XlVariantBool(visible);
}

void XlSetToolbarVisible(LXExcelToolbar& toolbar, bool visible)
{
    toolbar.SetProperty(XlDispid::Visible, XlBoolArg(visible));
}

LXExcelToolbar* XlAddToolbar(const char* name, short position)
{
    LXExcelContext& context = Context();
    GetToolbars(context);
    LXVariant toolbar = context.m_Toolbars.InvokeMethod(XlDispid::Add, XlTextArg(name));
    if (!TakeInto(context.m_Toolbar, toolbar))
        AfxThrowOleException(E_UNEXPECTED);
    // The toolbar already exists in Excel at this point, so an exception from setting the position
    // leaves it behind.
    context.m_Toolbar.SetProperty(XlDispid::Position, XlShortArg(position));
    return &context.m_Toolbar;
}

void XlDeleteToolbar(const char* name)
{
    LXExcelContext& context = Context();
    LXVariant toolbar = context.m_Application.GetProperty(XlDispid::Toolbars, XlTextArg(name));
    if (!TakeInto(context.m_Toolbar, toolbar))
        AfxThrowOleException(E_UNEXPECTED);
    LXVariant dropped = context.m_Toolbar.InvokeMethod(XlDispid::Delete);
}

void XlGetToolbarPlacement(LXExcelToolbar& toolbar, LONG& top, LONG& left, LONG& width, short& position)
{
    // All four values are read before any output is written, so a failed read leaves the caller's
    // variables untouched.
    LXVariant t = toolbar.GetProperty(XlDispid::Top);
    LXVariant l = toolbar.GetProperty(XlDispid::Left);
    LXVariant w = toolbar.GetProperty(XlDispid::Width);
    LXVariant p = toolbar.GetProperty(XlDispid::Position);
    top = (LONG)XlVariantLong(t);
    left = (LONG)XlVariantLong(l);
    width = (LONG)XlVariantLong(w);
    position = (short)XlVariantLong(p);
}

void XlSetToolbarPlacement(LXExcelToolbar& toolbar, LONG top, LONG left, LONG width, short position)
{
    // Four separate calls with no way back: if one raises, the earlier settings stay in force.
    toolbar.SetProperty(XlDispid::Top, LongArg(top));
    toolbar.SetProperty(XlDispid::Left, LongArg(left));
    toolbar.SetProperty(XlDispid::Width, LongArg(width));
    toolbar.SetProperty(XlDispid::Position, XlShortArg(position));
}

// ---- buttons

LXExcelToolbarButton* XlFindToolbarButton(LXExcelToolbar& toolbar, const char* name)
{
    LXExcelContext& context = Context();
    GetToolbarButtons(context, toolbar);
    LXVariant count = context.m_ToolbarButtons.GetProperty(XlDispid::Count);
    const short buttons = (short)XlVariantLong(count);
    // Excel counts buttons from 1, so a count of 12 visits 1 to 12 and a count of 0 skips the
    // loop.
    for (short index = 1; index <= buttons; ++index) {
        LXVariant button = toolbar.GetProperty(XlDispid::ToolbarButtons, XlShortArg(index));
        // Also empties the shared holder, so a position without an object cannot be mistaken for
        // the button before it.
        if (!TakeInto(context.m_ToolbarButton, button))
            continue;
        LXVariant buttonName = context.m_ToolbarButton.GetProperty(XlDispid::Name);
        // A gap has no name: it never matches.
        if (buttonName.vt == VT_BSTR && lstrcmpA(XlVariantText(buttonName), name ? name : "") == 0)
            return &context.m_ToolbarButton;
    }
    // The shared holder may still hold the last button looked at, so only the returned pointer
    // tells whether there was a match.
    return nullptr;
}

void XlEnableToolbarButton(LXExcelToolbar& toolbar, const char* name, int enabled)
{
    LXExcelToolbarButton* button = XlFindToolbarButton(toolbar, name);
    // For the search a missing button is an ordinary answer; here it is an error, raised as the
    // add-in's own exception.
    if (!button)
        ThrowLXException(0, LXExceptionText::ButtonNotFound, 0);
    button->SetProperty(XlDispid::Enabled, XlShortArg(enabled));
}

LXExcelToolbarButton* XlAddToolbarButton(LXExcelToolbar& toolbar, UINT buttonId, UINT bitmapId,
                                         short imageCount, short faceIndex, const char* macro,
                                         bool pushed, bool enabled, const char* statusText,
                                         const char* buttonName, const char* helpFile,
                                         LONG helpContextId, short position)
{
    LXExcelContext& context = Context();
    GetToolbarButtons(context, toolbar);
    // Position -1 leaves the argument out, and Excel then appends the button at the end; other
    // values name the button to insert before.
    const COleVariant where = position == -1 ? XlMissingArg() : XlShortArg(position);
    LXVariant button = context.m_ToolbarButtons.InvokeMethod(
        XlDispid::Add, LongArg((LONG)buttonId), where, XlTextArg(macro ? macro : ""), XlBoolArg(pushed),
        XlBoolArg(enabled), XlTextArg(statusText ? statusText : ""), LongArg(helpContextId),
        XlTextArg(helpFile ? helpFile : ""));
    if (!TakeInto(context.m_ToolbarButton, button))
        AfxThrowOleException(E_UNEXPECTED);
    // Without a name the button keeps the one Excel gave it.
    if (buttonName && *buttonName)
        context.m_ToolbarButton.SetProperty(XlDispid::Name, XlTextArg(buttonName));
    // Button id 0 makes a gap, which has no face to replace; bitmap id 0 keeps the built-in face.
    // A failed drawing step does not undo the new button.
    if (buttonId != 0 && bitmapId != 0)
        PasteButtonFace(context.m_ToolbarButton, bitmapId, imageCount, faceIndex);
    return &context.m_ToolbarButton;
}
