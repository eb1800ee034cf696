// The process-wide connection to the running Excel (LXExcelContext) with its
// international settings, the attach and release with their count, the reference
// style kept for the release, the window accessors and the temporary contexts that
// nested walks over collections use.
#pragma once

#include "lx4/excel/ExcelObjects.h"

#include <plinth/MVString.h>
#include <win32/windows.h>

#include <cstddef>

// Excel's international settings, read once at attach.
struct LXExcelInternational {
    short CountryCode = 0;
    short CountrySetting = 0;
    MVString RowLetter;      // upper-case row letter of R1C1 references
    MVString ColumnLetter;   // upper-case column letter of R1C1 references
    MVString DateSeparator;
    MVString TimeSeparator;
    int DateOrder = 0;
    BOOL Clock24 = 0;
    BOOL FourDigitYears = 0;
    BOOL MonthDayYear = 0;
    BOOL TimeLeadingZero = 0;

    static void* operator new(size_t size);
    static void operator delete(void* block);
};

// Each operation that obtains an Excel object stores it in the member of its type
// and hands that member back; it stays valid until the next operation writing the
// same member, so callers that keep an object copy it.
class LXExcelContext {
public:
    LXExcelContext();
    ~LXExcelContext();
    LXExcelContext(const LXExcelContext&) = delete;
    LXExcelContext& operator=(const LXExcelContext&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    int m_nVersion = 0;
    LXExcelInternational* m_pInternational = nullptr;  // owned; null in temporary contexts
    HWND m_hMainWindow = nullptr;
    HWND m_hSpareWindow = nullptr;  // never set: kept for the dialogs that may ask for it
    HWND m_hDeskWindow = nullptr;
    LXExcelApplication m_Application;
    LXExcelWorkbook m_Workbook;
    LXExcelWorksheets m_Worksheets;
    LXExcelWorksheet m_Worksheet;
    LXExcelWindow m_Window;
    LXExcelRange m_Range;
    LXExcelMenuBar m_MenuBar;
    LXExcelMenu m_Menu;
    LXExcelMenuItem m_MenuItem;
    LXExcelToolbar m_Toolbar;
    LXExcelToolbarButton m_ToolbarButton;
    LXExcelToolbars m_Toolbars;
    LXExcelToolbarButtons m_ToolbarButtons;
    LXExcelAreas m_Areas;
    LXExcelName m_Name;
    LXExcelNames m_Names;
    LXExcelObject m_Selection;  // the selection when it is not a range
    int m_nWalkCount = 0;
    int m_nWalkIndex = 0;
    int m_nSavedReferenceStyle = -1;  // -1: none to restore
    int m_nAttachCount = 0;
};

// The global context, null while not attached. Every Excel operation requires it.
LXExcelContext* XlGetContext();

// 0 attached; 1 the class of "Excel.Application" cannot be looked up; 2 no running
// Excel; 3 an exception during attach. A failed attach leaves no context behind.
int XlConnect();
// One attach less; the last restores the saved reference style and destroys the
// context. Without a context nothing happens.
void XlDisconnect();
// Holds and drops one attach without calling Excel; the count never goes below
// zero and dropping never releases. Both do nothing while not attached.
void XlIncrementConnectionCount();
void XlDecrementConnectionCount();
// The attach count (0 while not attached).
int XlGetConnectionCount();

// Reads Application.ReferenceStyle into the saved style (two- or four-byte integers
// only) and answers the saved style.
short XlGetReferenceStyle();
void XlSetReferenceStyle(short style);

HWND XlGetMainWindow();
HWND XlGetSpareWindow();
HWND XlGetDeskWindow();
bool XlIsExcel5();

// The international record of the global context, or null when not attached.
const LXExcelInternational* XlGetInternational();
// Fills the record from Application.International.
void XlReadInternational(LXExcelInternational& international);

// A temporary context for a nested walk: everything empty, saved style -1. Never
// null; an allocation failure raises the framework's memory exception.
LXExcelContext* XlCreateContext();
// Destroys the context (if any) and sets the pointer to null.
void XlDeleteContext(LXExcelContext*& context);
