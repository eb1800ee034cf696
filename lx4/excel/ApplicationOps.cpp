// The Application operations; one call of one Application member each.
#include "lx4/excel/ApplicationOps.h"

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/Variants.h"

namespace {

// Forwards each operation to the Application object held by the global context, converting
// arguments and results through variants. There is no test for a missing context, so XlConnect
// must have succeeded before any call here.
LXExcelApplication& App()
{
    return XlGetContext()->m_Application;
}

}  // namespace

bool XlGetDisplayStatusBar()
{
    LXVariant v = App().GetDisplayStatusBar();
    return XlVariantBool(v);
}

void XlSetDisplayStatusBar(bool display)
{
    App().SetDisplayStatusBar(XlBoolArg(display));
}

void XlSetStatusBarText(const char* text)
{
    App().SetStatusBar(XlTextArg(text));
}

void XlResetStatusBar()
{
    // Excel takes the value False, not an empty text, as the sign to show its own messages again.
    App().SetStatusBar(XlBoolArg(false));
}

void XlSetScreenUpdating(bool update)
{
    App().SetScreenUpdating(XlBoolArg(update));
}

bool XlGetScreenUpdating()
{
    LXVariant v = App().GetScreenUpdating();
    return XlVariantBool(v);
}

short XlGetCalculation()
{
    LXVariant v = App().GetCalculation();
    // Keeps the sign of Excel's constants: automatic calculation, -4105, masks to 61431 and
    // becomes -4105 again as a short.
    return static_cast<short>(XlVariantLong(v) & 0xFFFF);
}

void XlSetCalculation(short mode)
{
    App().SetCalculation(XlShortArg(mode));
}

void XlRunMacro(const char* macro)
{
    LXVariant dropped = App().Run(XlTextArg(macro));
}

void XlSetOnSheetActivate(const char* macro)
{
    App().SetOnSheetActivate(XlTextArg(macro));
}

void XlSetOnSheetDeactivate(const char* macro)
{
    App().SetOnSheetDeactivate(XlTextArg(macro));
}

LXExcelObject* XlGetNonRangeSelection()
{
    LXExcelContext* context = XlGetContext();
    LXVariant v = App().GetSelection();
    IDispatch* selection = XlTakeDispatch(v);
    if (selection == nullptr)
        return nullptr;
    // The member takes over the reference before the type is tested, so its former object is
    // replaced even when null is returned for a range.
    context->m_Selection.Attach(selection);
    if (XlIsRange(context->m_Selection))
        return nullptr;
    return &context->m_Selection;
}

void XlSelectObject(LXExcelObject object)
{
    LXVariant dropped = object.InvokeMethod(XlDispid::Select);
}
