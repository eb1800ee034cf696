// The typed automation objects: LXExcelObject, which holds one counted reference to
// an Excel object through a dispatch driver, and one class per Excel object type
// with the members the add-in calls on it (each member by its DISPID, every argument
// and every result a VARIANT, automation failures raised as framework exceptions).
#pragma once

#include <excel/dispids.h>
#include <mfc/afxdisp.h>

#include <cstddef>

// Wraps Excel's late-bound automation objects so that the add-in can call them like C++ classes.
// The base class owns the dispatch pointer and the one calling path: property gets and method
// calls both pass through Call, which refuses an empty object, describes the arguments to the
// driver and hands back a raw VARIANT. The derived classes hold no data of their own; they only
// tie member names and argument counts to DISPIDs. A result that is itself an object arrives as a
// VARIANT too, and its pointer has to be put into a fitting wrapper before members can be called
// on it.
class LXExcelObject {
public:
    LXExcelObject();
    // Holds a pointer that came from an Excel result, with the reference it carries.
    explicit LXExcelObject(IDispatch* dispatch);
    // Holds the same pointer as other, with one reference of its own.
    LXExcelObject(const LXExcelObject& other);
    // Virtual, so that deleting a wrapper through a base pointer runs the derived destructor and
    // then the operator delete declared below.
    virtual ~LXExcelObject();

    // Same dispatch pointer (two empty objects are equal).
    virtual bool operator==(const LXExcelObject& other) const;
    // Holds other's pointer (as AttachShared); self-assignment keeps one reference.
    virtual LXExcelObject& operator=(const LXExcelObject& other);
    // Built on the virtual operator==, so a class that overrides equality keeps both operators in
    // agreement.
    bool operator!=(const LXExcelObject& other) const { return !(*this == other); }

    // Takes a pointer that came with its own reference. When it is the pointer already
    // held, that extra reference is given up, so the object still owns exactly one.
    void Attach(IDispatch* dispatch);
    // Holds a pointer another holder keeps, taking one reference of its own.
    void AttachShared(IDispatch* dispatch);
    // Gives up the held reference; the object becomes empty.
    void Release();

    // Lends the pointer without adding a reference. It is good only while this object keeps
    // holding it; a caller that stores it longer needs a reference of its own.
    IDispatch* GetDispatch() const { return m_driver.m_lpDispatch; }
    bool IsEmpty() const { return m_driver.m_lpDispatch == nullptr; }

    // Member calls on the held object. Results are VARIANTs the caller clears. An
    // empty object raises the framework's OLE exception (E_POINTER).
    template <typename... Args>
    VARIANT GetProperty(DISPID member, const Args&... args)
    {
        // The flag says only that a get is wanted; Call widens it when arguments are present.
        return Call(member, DISPATCH_PROPERTYGET, args...);
    }
    template <typename... Args>
    VARIANT InvokeMethod(DISPID member, const Args&... args)
    {
        // The result has to be cleared even when the Excel method is called for its effect alone,
        // as a method may still answer with a value.
        return Call(member, DISPATCH_METHOD, args...);
    }
    // Takes exactly one value and no index, so an indexed property cannot be set through it.
    void SetProperty(DISPID member, const VARIANT& value);

    // Allocated through the foundation heap, like every object shared with the maker's libraries.
    static void* operator new(size_t size);
    // Must stay paired with operator new above, since a block has to return to the heap it came
    // from. Derived classes inherit both, but array forms are not covered.
    static void operator delete(void* block);

protected:
    // The arguments are bound by reference, so temporaries built in the caller's argument list
    // live until Excel has answered.
    template <typename... Args>
    VARIANT Call(DISPID member, WORD flags, const Args&... args)
    {
        // The driver reads its argument types from a zero-terminated byte list. Two arguments give
        // {VT_VARIANT, VT_VARIANT, 0}, none gives just {0}. The bytes depend only on the argument
        // count, so one static array per instantiation is enough.
        static const BYTE params[] = {((void)sizeof(Args), BYTE(VT_VARIANT))..., 0};
        VARIANT result;
        VariantInit(&result);
        CheckHeld();
        // A property get with arguments (Cells(r, c), Item(i)) is sent as get|method,
        // as a generated wrapper does for a parametrised property.
        WORD invokeFlags = (flags == DISPATCH_PROPERTYGET && sizeof...(Args) > 0)
                               ? WORD(DISPATCH_PROPERTYGET | DISPATCH_METHOD)
                               : flags;
        // The helper is variadic and converts nothing, so each argument must already be a plain
        // VARIANT pointer. The cast does that for classes derived from VARIANT, and rejects other
        // types at compile time.
        m_driver.InvokeHelper(member, invokeFlags, VT_VARIANT, &result, params,
                              static_cast<const VARIANT*>(&args)...);
        // A plain structure copy: VARIANT has no destructor, so any string or object reference
        // inside passes to the caller, who must clear it.
        return result;
    }
    // Returns normally only when a pointer is held, so code after it may use the driver without a
    // further test.
    void CheckHeld() const;

    // The only data member; equality, emptiness and ownership are all questions about the pointer
    // in it.
    COleDispatchDriver m_driver;
};

// The derived classes add only their type and the members called on it.
#define LX_EXCEL_OBJECT_TYPE(ClassName)                                        \
public:                                                                        \
    ClassName() = default;                                                     \
    explicit ClassName(IDispatch* dispatch) : LXExcelObject(dispatch) {}       \
    ClassName(const ClassName& other) = default;                               \
    ClassName& operator=(const ClassName& other)                               \
    {                                                                          \
        LXExcelObject::operator=(other);                                       \
        return *this;                                                          \
    }                                                                          \
    using LXExcelObject::operator=;                                            \
    ~ClassName() override;

class LXExcelApplication : public LXExcelObject {
    // The macro leaves public access in force for the members after it. It only declares the
    // destructor, so each new class also needs a definition in a source file. The inherited
    // assignment accepts any LXExcelObject, so the compiler does not check that the object is of
    // the matching Excel type.
    LX_EXCEL_OBJECT_TYPE(LXExcelApplication)
    VARIANT GetVersion() { return GetProperty(XlDispid::Version); }
    VARIANT GetInternational() { return GetProperty(XlDispid::International); }
    VARIANT GetReferenceStyle() { return GetProperty(XlDispid::ReferenceStyle); }
    // Reference style, screen updating, calculation and the status bar belong to the whole Excel
    // instance, so code that changes one temporarily should read the old value first and put it
    // back.
    void SetReferenceStyle(const VARIANT& v) { SetProperty(XlDispid::ReferenceStyle, v); }
    VARIANT GetDisplayStatusBar() { return GetProperty(XlDispid::DisplayStatusBar); }
    void SetDisplayStatusBar(const VARIANT& v) { SetProperty(XlDispid::DisplayStatusBar, v); }
    // A text replaces Excel's own status line and stays there until FALSE is set, which returns
    // the line to Excel.
    void SetStatusBar(const VARIANT& v) { SetProperty(XlDispid::StatusBar, v); }
    VARIANT GetScreenUpdating() { return GetProperty(XlDispid::ScreenUpdating); }
    void SetScreenUpdating(const VARIANT& v) { SetProperty(XlDispid::ScreenUpdating, v); }
    VARIANT GetCalculation() { return GetProperty(XlDispid::Calculation); }
    void SetCalculation(const VARIANT& v) { SetProperty(XlDispid::Calculation, v); }
    VARIANT Run(const VARIANT& macro) { return InvokeMethod(XlDispid::Run, macro); }
    void SetOnSheetActivate(const VARIANT& v) { SetProperty(XlDispid::OnSheetActivate, v); }
    void SetOnSheetDeactivate(const VARIANT& v) { SetProperty(XlDispid::OnSheetDeactivate, v); }
    // Whatever is selected comes back, which may be a drawing object or nothing, so check it
    // before treating it as a range.
    VARIANT GetSelection() { return GetProperty(XlDispid::Selection); }
    VARIANT GetWorkbooks() { return GetProperty(XlDispid::Workbooks); }
    // With no workbook open the result carries no object, so test the pointer before using it.
    VARIANT GetActiveWorkbook() { return GetProperty(XlDispid::ActiveWorkbook); }
    VARIANT GetActiveWindow() { return GetProperty(XlDispid::ActiveWindow); }
    VARIANT GetActiveSheet() { return GetProperty(XlDispid::ActiveSheet); }
    VARIANT GetActiveCell() { return GetProperty(XlDispid::ActiveCell); }
    // The reference makes this a parametrised get, which Call sends as get and method combined.
    VARIANT GetRange(const VARIANT& reference) { return GetProperty(XlDispid::Range, reference); }
    // Both arguments must carry range objects, and Excel joins only ranges of the same sheet.
    VARIANT Union(const VARIANT& a, const VARIANT& b) { return InvokeMethod(XlDispid::Union, a, b); }
    VARIANT GetMenuBars() { return GetProperty(XlDispid::MenuBars); }
    VARIANT GetToolbars() { return GetProperty(XlDispid::Toolbars); }
};

class LXExcelWorkbooks : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelWorkbooks)
    VARIANT GetCount() { return GetProperty(XlDispid::Count); }
};

class LXExcelWorkbook : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelWorkbook)
    VARIANT GetName() { return GetProperty(XlDispid::Name); }
    // Empty for a workbook that has never been saved.
    VARIANT GetPath() { return GetProperty(XlDispid::Path); }
    // Setting TRUE marks the workbook as unchanged, so Excel closes it without asking; it saves
    // nothing.
    void SetSaved(const VARIANT& v) { SetProperty(XlDispid::Saved, v); }
    VARIANT SaveAs(const VARIANT& fileName, const VARIANT& fileFormat)
    {
        return InvokeMethod(XlDispid::SaveAs, fileName, fileFormat);
    }
    VARIANT GetWorksheets() { return GetProperty(XlDispid::Worksheets); }
    VARIANT GetNames() { return GetProperty(XlDispid::Names); }
};

class LXExcelWorksheets : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelWorksheets)
    VARIANT GetCount() { return GetProperty(XlDispid::Count); }
    // The index is a number counted from 1 or a sheet name.
    VARIANT Item(const VARIANT& index) { return GetProperty(XlDispid::Item, index); }
    VARIANT Add(const VARIANT& before) { return InvokeMethod(XlDispid::Add, before); }
};

class LXExcelWorksheet : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelWorksheet)
    VARIANT GetType() { return GetProperty(XlDispid::Type); }
    VARIANT GetName() { return GetProperty(XlDispid::Name); }
    // Excel raises when the name is already taken in the workbook, is longer than 31 characters or
    // contains a forbidden character.
    void SetName(const VARIANT& v) { SetProperty(XlDispid::Name, v); }
    VARIANT Activate() { return InvokeMethod(XlDispid::Activate); }
    VARIANT GetCells(const VARIANT& row, const VARIANT& column)
    {
        // Row and column count from 1, so (2, 3) is cell C2.
        return GetProperty(XlDispid::Cells, row, column);
    }
    VARIANT GetRange(const VARIANT& cell1, const VARIANT& cell2)
    {
        return GetProperty(XlDispid::Range, cell1, cell2);
    }
    // Not a plain boolean: a sheet can also be very hidden, a state that a true-or-false test
    // cannot tell from visible.
    VARIANT GetVisible() { return GetProperty(XlDispid::Visible); }
    void SetVisible(const VARIANT& v) { SetProperty(XlDispid::Visible, v); }
    VARIANT GetProtectContents() { return GetProperty(XlDispid::ProtectContents); }
};

class LXExcelWindow : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelWindow)
    VARIANT GetCaption() { return GetProperty(XlDispid::Caption); }
    // Gives the selected cells even while a drawing object is selected, where GetSelection gives
    // that object.
    VARIANT GetRangeSelection() { return GetProperty(XlDispid::RangeSelection); }
    VARIANT GetSelection() { return GetProperty(XlDispid::Selection); }
};

class LXExcelRange : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelRange)
    VARIANT Activate() { return InvokeMethod(XlDispid::Activate); }
    VARIANT Select() { return InvokeMethod(XlDispid::Select); }
    // One cell gives a single value; several cells give a two-dimensional array with both bounds
    // starting at 1, so a 2 by 3 range runs from (1, 1) to (2, 3).
    VARIANT GetValue() { return GetProperty(XlDispid::Value); }
    // A single value is written to every cell of the range.
    void SetValue(const VARIANT& v) { SetProperty(XlDispid::Value, v); }
    VARIANT ClearContents() { return InvokeMethod(XlDispid::ClearContents); }
    // No destination is passed, so the cells go to the clipboard.
    VARIANT Copy() { return InvokeMethod(XlDispid::Copy); }
    VARIANT Insert(const VARIANT& shift) { return InvokeMethod(XlDispid::Insert, shift); }
    VARIANT Delete(const VARIANT& shift) { return InvokeMethod(XlDispid::Delete, shift); }
    VARIANT GetRow() { return GetProperty(XlDispid::Row); }
    VARIANT GetColumn() { return GetProperty(XlDispid::Column); }
    VARIANT GetRows() { return GetProperty(XlDispid::Rows); }
    VARIANT GetColumns() { return GetProperty(XlDispid::Columns); }
    VARIANT GetCount() { return GetProperty(XlDispid::Count); }
    VARIANT GetAddress(const VARIANT& rowAbsolute, const VARIANT& columnAbsolute,
                       const VARIANT& referenceStyle)
    {
        // With both absolute flags FALSE in A1 style, cell B3 reads B3; with both TRUE it reads
        // $B$3.
        return GetProperty(XlDispid::Address, rowAbsolute, columnAbsolute, referenceStyle);
    }
    VARIANT GetWorksheet() { return GetProperty(XlDispid::Worksheet); }
    VARIANT GetEntireRow() { return GetProperty(XlDispid::EntireRow); }
    VARIANT GetEntireColumn() { return GetProperty(XlDispid::EntireColumn); }
    // Excel accepts this on whole rows or columns, so go through GetEntireRow, GetEntireColumn,
    // GetRows or GetColumns first.
    VARIANT AutoFit() { return InvokeMethod(XlDispid::AutoFit); }
    VARIANT Sort(const VARIANT& key1, const VARIANT& order1, const VARIANT& key2,
                 const VARIANT& type, const VARIANT& order2, const VARIANT& key3,
                 const VARIANT& order3, const VARIANT& header, const VARIANT& orderCustom,
                 const VARIANT& matchCase, const VARIANT& orientation)
    {
        // Arguments go by position, and type stands between key2 and order2; keep this order when
        // editing, as all are VARIANTs and the compiler would not notice a swap.
        return InvokeMethod(XlDispid::Sort, key1, order1, key2, type, order2, key3, order3,
                            header, orderCustom, matchCase, orientation);
    }
    // Null when the range mixes locked and unlocked cells, so check the type before reading a
    // boolean.
    VARIANT GetLocked() { return GetProperty(XlDispid::Locked); }
    VARIANT GetAreas() { return GetProperty(XlDispid::Areas); }
    VARIANT GetInterior() { return GetProperty(XlDispid::Interior); }
    VARIANT GetFont() { return GetProperty(XlDispid::Font); }
    VARIANT GetBorders(const VARIANT& index) { return GetProperty(XlDispid::Borders, index); }
    // Answers a Name object, not text, unlike GetName of a worksheet, and raises when the range
    // has no name.
    VARIANT GetName() { return GetProperty(XlDispid::Name); }
    void SetName(const VARIANT& v) { SetProperty(XlDispid::Name, v); }
};

class LXExcelAreas : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelAreas)
    VARIANT GetCount() { return GetProperty(XlDispid::Count); }
    VARIANT Item(const VARIANT& index) { return GetProperty(XlDispid::Item, index); }
};

class LXExcelNames : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelNames)
    VARIANT GetCount() { return GetProperty(XlDispid::Count); }
    VARIANT Item(const VARIANT& index, const VARIANT& indexLocal, const VARIANT& refersTo)
    {
        return GetProperty(XlDispid::Item, index, indexLocal, refersTo);
    }
};

class LXExcelName : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelName)
    VARIANT GetName() { return GetProperty(XlDispid::Name); }
    VARIANT GetVisible() { return GetProperty(XlDispid::Visible); }
    void SetVisible(const VARIANT& v) { SetProperty(XlDispid::Visible, v); }
    VARIANT Delete() { return InvokeMethod(XlDispid::Delete); }
    VARIANT GetRefersTo() { return GetProperty(XlDispid::RefersTo); }
    // Raises when the name stands for a constant or formula instead of cells; GetRefersTo still
    // gives its text.
    VARIANT GetRefersToRange() { return GetProperty(XlDispid::RefersToRange); }
};

class LXExcelInterior : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelInterior)
    void SetColorIndex(const VARIANT& v) { SetProperty(XlDispid::ColorIndex, v); }
};

class LXExcelFont : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelFont)
    void SetColorIndex(const VARIANT& v) { SetProperty(XlDispid::ColorIndex, v); }
    void SetBold(const VARIANT& v) { SetProperty(XlDispid::Bold, v); }
};

class LXExcelBorder : public LXExcelObject {
    LX_EXCEL_OBJECT_TYPE(LXExcelBorder)
    void SetLineStyle(const VARIANT& v) { SetProperty(XlDispid::LineStyle, v); }
    void SetWeight(const VARIANT& v) { SetProperty(XlDispid::Weight, v); }
};

// Command bars: the menu and toolbar operations call their members by DISPID.
class LXExcelMenuBar : public LXExcelObject { LX_EXCEL_OBJECT_TYPE(LXExcelMenuBar) };
// These types add no members; callers use the public GetProperty, SetProperty and InvokeMethod
// with a DISPID.
class LXExcelMenu : public LXExcelObject { LX_EXCEL_OBJECT_TYPE(LXExcelMenu) };
class LXExcelMenuItem : public LXExcelObject { LX_EXCEL_OBJECT_TYPE(LXExcelMenuItem) };
class LXExcelToolbars : public LXExcelObject { LX_EXCEL_OBJECT_TYPE(LXExcelToolbars) };
class LXExcelToolbar : public LXExcelObject { LX_EXCEL_OBJECT_TYPE(LXExcelToolbar) };
class LXExcelToolbarButtons : public LXExcelObject { LX_EXCEL_OBJECT_TYPE(LXExcelToolbarButtons) };
class LXExcelToolbarButton : public LXExcelObject { LX_EXCEL_OBJECT_TYPE(LXExcelToolbarButton) };
