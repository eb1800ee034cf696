// The member identifiers and enumeration constants of the spreadsheet's automation
// model: the add-in's typed wrappers and the simulated Excel agree through this header
// alone, as they would through a type library.
#pragma once

#include <cstdint>

// One identifier per member name: a member that several objects offer (Name, Count,
// Item, Delete...) has the same DISPID on every one of them. Excel's published values
// are used where the member has one; the few members without one get identifiers from
// 0x10000 up, clear of the published range.
namespace XlDispid {
using Id = std::int32_t;

// Application, Workbooks, Workbook, Sheets, Worksheets, Worksheet, Window
inline constexpr Id Value = 0x0006;
inline constexpr Id Bold = 0x0060;
inline constexpr Id ColorIndex = 0x0061;
inline constexpr Id Type = 0x006c;
inline constexpr Id Name = 0x006e;
inline constexpr Id ClearContents = 0x0071;
inline constexpr Id Delete = 0x0075;
inline constexpr Id Count = 0x0076;
inline constexpr Id LineStyle = 0x0077;
inline constexpr Id Weight = 0x0078;
inline constexpr Id Width = 0x007a;
inline constexpr Id Height = 0x007b;
inline constexpr Id Top = 0x007e;
inline constexpr Id Left = 0x007f;
inline constexpr Id Interior = 0x0081;
inline constexpr Id Position = 0x0085;
inline constexpr Id Text = 0x008a;
inline constexpr Id Caption = 0x008b;
inline constexpr Id Font = 0x0092;
inline constexpr Id Selection = 0x0093;
inline constexpr Id Application = 0x0094;
inline constexpr Id Parent = 0x0096;
inline constexpr Id Item = 0x00aa;
inline constexpr Id Add = 0x00b5;
inline constexpr Id Range = 0x00c5;
inline constexpr Id Select = 0x00eb;
inline constexpr Id Address = 0x00ec;
inline constexpr Id AutoFit = 0x00ed;
inline constexpr Id Cells = 0x00ee;
inline constexpr Id Column = 0x00f0;
inline constexpr Id Columns = 0x00f1;
inline constexpr Id EntireColumn = 0x00f6;
inline constexpr Id EntireRow = 0x00f7;
inline constexpr Id Insert = 0x00fc;
inline constexpr Id Row = 0x0101;
inline constexpr Id Rows = 0x0102;
inline constexpr Id Run = 0x0103;
inline constexpr Id Formula = 0x0105;
inline constexpr Id Locked = 0x010d;
inline constexpr Id Close = 0x0115;
inline constexpr Id Protect = 0x011a;
inline constexpr Id Save = 0x011b;
inline constexpr Id SaveAs = 0x011c;
inline constexpr Id Unprotect = 0x011d;
inline constexpr Id FullName = 0x0121;
inline constexpr Id Path = 0x0123;
inline constexpr Id ProtectContents = 0x0124;
inline constexpr Id Saved = 0x012a;
inline constexpr Id Activate = 0x0130;
inline constexpr Id ActiveCell = 0x0131;
inline constexpr Id ActiveSheet = 0x0133;
inline constexpr Id ActiveWorkbook = 0x0134;
inline constexpr Id Calculation = 0x013c;
inline constexpr Id DisplayStatusBar = 0x015b;
inline constexpr Id Worksheet = 0x015c;
inline constexpr Id ReferenceStyle = 0x017c;
inline constexpr Id ScreenUpdating = 0x017e;
inline constexpr Id StatusBar = 0x0182;
inline constexpr Id Version = 0x0188;
inline constexpr Id Windows = 0x01ae;
inline constexpr Id Borders = 0x01b3;
inline constexpr Id Names = 0x01ba;
inline constexpr Id International = 0x01bc;
inline constexpr Id Sheets = 0x01e5;
inline constexpr Id Index = 0x01e6;
inline constexpr Id Worksheets = 0x01ee;
inline constexpr Id Copy = 0x0227;
inline constexpr Id Toolbars = 0x0228;
inline constexpr Id Visible = 0x022e;
inline constexpr Id Areas = 0x0238;
inline constexpr Id Workbooks = 0x023c;
inline constexpr Id MenuBars = 0x024d;
inline constexpr Id Menus = 0x024f;
inline constexpr Id MenuItems = 0x0251;
inline constexpr Id OnAction = 0x0254;
inline constexpr Id Enabled = 0x0258;
inline constexpr Id Open = 0x02aa;
inline constexpr Id ActiveWindow = 0x02f7;
inline constexpr Id Union = 0x030b;
inline constexpr Id Sort = 0x0370;
inline constexpr Id RefersTo = 0x03aa;
inline constexpr Id ToolbarButtons = 0x03c4;
inline constexpr Id PasteFace = 0x03c6;
inline constexpr Id OnSheetActivate = 0x0407;
inline constexpr Id OnSheetDeactivate = 0x0439;
inline constexpr Id RefersToRange = 0x0488;
inline constexpr Id RangeSelection = 0x04a5;

// Members this model needs that have no published identifier here.
inline constexpr Id IsGap = 0x10001;  // ToolbarButton: true for a gap
}  // namespace XlDispid

// Which object answers which member (the simulated Excel refuses any other with
// DISP_E_MEMBERNOTFOUND):
//   Application: Version International ReferenceStyle Workbooks ActiveWorkbook
//     ActiveWindow ActiveSheet ActiveCell Selection Range Union Run StatusBar
//     DisplayStatusBar ScreenUpdating Calculation OnSheetActivate OnSheetDeactivate
//     MenuBars Toolbars Worksheets Sheets Windows Name
//   Workbooks: Count Item Add Open Close
//   Workbook: Name Path FullName Saved SaveAs Save Close Worksheets Sheets Names
//     Activate Windows
//   Sheets, Worksheets: Count Item Add
//   Worksheet (also chart and macro sheets): Type Name Visible ProtectContents Protect
//     Unprotect Activate Cells Range Delete Index
//   Window: Caption RangeSelection Selection ActiveCell Activate
//   Range: Value Formula Text Name Row Column Rows Columns Count EntireRow EntireColumn
//     Areas Cells Range Address Activate Select ClearContents Copy Insert Delete
//     AutoFit Sort Locked Interior Font Borders Worksheet
//   Areas: Count Item
//   Names: Count Item Add;  Name: Name Visible Delete RefersTo RefersToRange Index
//   Interior: ColorIndex;  Font: ColorIndex Bold;  Borders: Item Count;
//     Border: LineStyle Weight ColorIndex
//   MenuBars: Count Item;  MenuBar: Menus Caption;  Menus: Count Item;
//     Menu: Caption MenuItems Enabled;  MenuItems: Count Item;
//     MenuItem: Caption Enabled OnAction MenuItems (a submenu)
//   Toolbars: Count Item Add;  Toolbar: Name Visible Top Left Width Height Position
//     ToolbarButtons Delete;  ToolbarButtons: Count Item Add;
//   ToolbarButton: Name Enabled OnAction PasteFace IsGap

// Enumeration constants of the automation model used by the add-in and the host.
namespace XlConst {
// Sheet types (Worksheet.Type) and the worksheet menu bar (Application.MenuBars).
inline constexpr int xlWorksheet = -4167;
inline constexpr int xlChart = -4109;
inline constexpr int xlExcel4MacroSheet = 3;

// Shift directions of Range.Insert and Range.Delete.
inline constexpr int xlShiftDown = -4121;
inline constexpr int xlShiftToRight = -4161;
inline constexpr int xlShiftUp = -4162;
inline constexpr int xlShiftToLeft = -4159;

// Reference styles.
inline constexpr int xlA1 = 1;
inline constexpr int xlR1C1 = -4150;

// Calculation modes.
inline constexpr int xlCalculationAutomatic = -4105;
inline constexpr int xlCalculationManual = -4135;
inline constexpr int xlCalculationSemiautomatic = 2;

// File format of Workbook.SaveAs.
inline constexpr int xlWorkbookNormal = -4143;

// Sort arguments.
inline constexpr int xlAscending = 1;
inline constexpr int xlDescending = 2;
inline constexpr int xlGuess = 0;
inline constexpr int xlYes = 1;
inline constexpr int xlNo = 2;
inline constexpr int xlTopToBottom = 1;
inline constexpr int xlLeftToRight = 2;

// Borders(index), Border.LineStyle and Border.Weight.
inline constexpr int xlLeft = -4131;
inline constexpr int xlRight = -4152;
inline constexpr int xlTop = -4160;
inline constexpr int xlBottom = -4107;
inline constexpr int xlContinuous = 1;
inline constexpr int xlDash = -4115;
inline constexpr int xlDot = -4118;
inline constexpr int xlDouble = -4119;
inline constexpr int xlLineStyleNone = -4142;
inline constexpr int xlNone = -4142;
inline constexpr int xlHairline = 1;
inline constexpr int xlThin = 2;
inline constexpr int xlMedium = -4138;
inline constexpr int xlThick = 4;
inline constexpr int xlColorIndexAutomatic = -4105;

// Toolbar.Position.
inline constexpr int xlToolbarTop = -4160;
inline constexpr int xlToolbarLeft = -4131;
inline constexpr int xlToolbarRight = -4152;
inline constexpr int xlToolbarBottom = -4107;
inline constexpr int xlFloating = -4148;

// Worksheet.Visible besides True and False.
inline constexpr int xlVeryHidden = 2;

// Excel errors as cell values (the low word of a VT_ERROR value).
inline constexpr int xlErrDiv0 = 2007;
inline constexpr int xlErrNA = 2042;
inline constexpr int xlErrName = 2029;
inline constexpr int xlErrNull = 2000;
inline constexpr int xlErrNum = 2036;
inline constexpr int xlErrRef = 2023;
inline constexpr int xlErrValue = 2015;

// Elements of Application.International (1-based).
inline constexpr int xlCountryCode = 1;
inline constexpr int xlCountrySetting = 2;
inline constexpr int xlDecimalSeparator = 3;
inline constexpr int xlThousandsSeparator = 4;
inline constexpr int xlListSeparator = 5;
inline constexpr int xlUpperCaseRowLetter = 6;
inline constexpr int xlUpperCaseColumnLetter = 7;
inline constexpr int xlLowerCaseRowLetter = 8;
inline constexpr int xlLowerCaseColumnLetter = 9;
inline constexpr int xlDateSeparator = 17;
inline constexpr int xlTimeSeparator = 18;
inline constexpr int xlDateOrder = 32;
inline constexpr int xl24HourClock = 33;
inline constexpr int xl4DigitYears = 43;
inline constexpr int xlMDY = 44;
inline constexpr int xlTimeLeadingZero = 45;
inline constexpr int xlInternationalCount = 45;
}  // namespace XlConst
