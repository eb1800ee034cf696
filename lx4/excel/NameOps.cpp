// The defined-name operations.
#include "lx4/excel/NameOps.h"

#include "lx4/excel/ContextResults.h"
#include "lx4/excel/LXException.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"

#include <cstring>
#include <string>

#include <win32/windows.h>

namespace {

using lx4ops::Ctx;
using lx4ops::Keep;

LXExcelName* WalkItem(LXExcelContext* walk)
{
    return Keep(walk->m_Name, walk->m_Names.Item(XlShortArg(walk->m_nWalkIndex), XlMissingArg(),
                                                 XlMissingArg()));
}

// The Excel 5 resolution's texts, overwritten by every call. Owned strings rather
// than fixed buffers, so that a long multi-area reference is never cut.
std::string s_ReferenceText;
std::string s_SheetPart;
std::string s_AddressPart;

bool BeginsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Splits "Sheet!Address" or "'Sheet name'!Address" at the '!' after the sheet part;
// quotes around the sheet name are removed (a doubled quote inside stands for one),
// so that a sheet whose name needs quoting is found like any other. False when the
// text has no sheet part.
bool SplitReference(const std::string& body, std::string& sheet, std::string& address)
{
    sheet.clear();
    address.clear();
    size_t i = 0;
    if (!body.empty() && body[0] == '\'') {
        for (i = 1; i < body.size(); ++i) {
            if (body[i] == '\'') {
                if (i + 1 < body.size() && body[i + 1] == '\'') {
                    sheet += '\'';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            sheet += body[i];
        }
        if (i >= body.size() || body[i] != '!')
            return false;
    } else {
        i = body.find('!');
        if (i == std::string::npos)
            return false;
        sheet = body.substr(0, i);
    }
    address = body.substr(i + 1);
    return true;
}

}  // namespace

const char* XlGetNameText(LXExcelName& name)
{
    LXVariant v = name.GetName();
    return XlVariantText(v);
}

const char* XlGetRangeNameText(LXExcelRange& range)
{
    try {
        LXVariant v = range.GetName();
        LXExcelName name(XlTakeDispatch(v));
        if (name.IsEmpty())
            return XlVariantText(LXVariant());
        return XlGetNameText(name);
    } catch (CException* e) {
        e->Delete();
        return XlVariantText(LXVariant());
    }
}

LXExcelName* XlGetRangeName(LXExcelRange& range)
{
    try {
        return Keep(Ctx().m_Name, range.GetName());
    } catch (CException* e) {
        e->Delete();
        return nullptr;
    }
}

int XlGetNameCount(LXExcelWorkbook& workbook)
{
    Ctx().m_Workbook = workbook;
    LXVariant v = Ctx().m_Workbook.GetNames();
    IDispatch* names = XlTakeDispatch(v);
    if (names == nullptr)
        AfxThrowOleException(E_UNEXPECTED);  // a workbook always has its collection
    Ctx().m_Names.Attach(names);
    LXVariant count = Ctx().m_Names.GetCount();
    return static_cast<SHORT>(XlVariantLong(count));
}

LXExcelName* XlFirstName(LXExcelContext* walk, LXExcelWorkbook& workbook)
{
    int count = XlGetNameCount(workbook);
    walk->m_nWalkCount = count;
    walk->m_nWalkIndex = 0;
    walk->m_Names = Ctx().m_Names;
    if (count <= 0)
        return nullptr;
    walk->m_nWalkIndex = 1;
    return WalkItem(walk);
}

LXExcelName* XlNextName(LXExcelContext* walk)
{
    if (walk->m_nWalkIndex >= walk->m_nWalkCount)
        return nullptr;
    ++walk->m_nWalkIndex;
    return WalkItem(walk);
}

bool XlNameExists(const char* text, LXExcelWorkbook& workbook)
{
    std::string sought(text != nullptr ? text : "");
    LXScopedContext walk;
    for (LXExcelName* name = XlFirstName(walk.get(), workbook); name != nullptr;
         name = XlNextName(walk.get())) {
        if (sought == XlGetNameText(*name))
            return true;
    }
    return false;
}

LXExcelName* XlFindName(const char* text, LXExcelWorkbook& workbook)
{
    std::string sought(text != nullptr ? text : "");
    LXScopedContext walk;
    for (LXExcelName* name = XlFirstName(walk.get(), workbook); name != nullptr;
         name = XlNextName(walk.get())) {
        if (sought == XlGetNameText(*name)) {
            Ctx().m_Name = *name;
            return &Ctx().m_Name;
        }
    }
    return nullptr;
}

namespace {

// True when the workbook has a name that equals text but for case: Excel's names
// ignore case, so adding such a name would take the existing one over.
bool NameExistsInAnyCase(const char* text, LXExcelWorkbook& workbook)
{
    std::string sought(text != nullptr ? text : "");
    LXScopedContext walk;
    for (LXExcelName* name = XlFirstName(walk.get(), workbook); name != nullptr;
         name = XlNextName(walk.get())) {
        if (lstrcmpiA(XlGetNameText(*name), sought.c_str()) == 0)
            return true;
    }
    return false;
}

}  // namespace

LXExcelName* XlAddRangeName(const char* text, LXExcelRange& range)
{
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    LXExcelWorkbook book(*active);
    std::string wanted(text != nullptr ? text : "");
    if (NameExistsInAnyCase(wanted.c_str(), book))
        ThrowLXException(1, LXExceptionText::NameExists, 0);
    range.SetName(XlTextArg(wanted.c_str()));
    // Excel reports the first name in collection order that refers to the range;
    // when another name (a user's own) has the same cells, that is not ours.
    LXExcelName* reported = XlGetRangeName(range);
    if (reported != nullptr && wanted == XlGetNameText(*reported))
        return reported;
    return XlFindName(wanted.c_str(), book);
}

const char* XlGetNameReferenceText(LXExcelName& name)
{
    LXVariant v = name.GetRefersTo();
    return XlVariantText(v);
}

void XlHideName(LXExcelName& name)
{
    name.SetVisible(XlShortArg(0));
}

void XlShowName(LXExcelName& name)
{
    name.SetVisible(XlShortArg(1));
}

bool XlIsNameVisible(LXExcelName& name)
{
    LXVariant v = name.GetVisible();
    return XlVariantBool(v);
}

void XlDeleteName(LXExcelName& name)
{
    LXVariant dropped = name.Delete();
}

LXExcelRange* XlGetNameRange(LXExcelName& name)
{
    if (XlIsExcel5())
        return XlResolveNameReference(name);
    LXExcelRange* range = Keep(Ctx().m_Range, name.GetRefersToRange());
    if (range == nullptr)
        AfxThrowOleException(E_UNEXPECTED);
    return range;
}

LXExcelRange* XlResolveNameReference(LXExcelName& name)
{
    {
        LXVariant v = name.GetRefersTo();
        s_ReferenceText = XlVariantText(v);
    }
    std::string body = s_ReferenceText;
    if (!body.empty() && body[0] == '=')
        body.erase(0, 1);
    // A deleted reference reads "=#REF!"; a reference into another workbook starts
    // with its bracketed name; a constant has no sheet part.
    if (BeginsWith(body, "#REF") || BeginsWith(body, "[") || BeginsWith(body, "'[") ||
        !SplitReference(body, s_SheetPart, s_AddressPart) || BeginsWith(s_AddressPart, "#REF"))
        ThrowLXException(2, LXExceptionText::NameNoLongerValid, 0);

    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::CannotReachWorkbook, 0);
    LXExcelWorkbook book(*active);
    LXExcelWorksheet* found = XlFindWorksheet(book, s_SheetPart.c_str());
    if (found == nullptr)
        ThrowLXException(0, LXExceptionText::CannotReachWorksheet, 0);
    LXExcelWorksheet sheet(*found);
    XlActivateSheet(sheet);
    return XlGetRangeByReference(s_AddressPart.c_str());
}
