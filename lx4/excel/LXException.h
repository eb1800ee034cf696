// CLXException, the add-in's own exception for failures of its own making in the
// Excel layer, the query-range store and the range resizing, and its one throwing
// function. Thrown by pointer, caught as CException*, released with Delete().
#pragma once

#include <mfc/afx.h>

class CLXException : public CException {
    DECLARE_DYNAMIC(CLXException)
public:
    // The message is copied only when one is given.
    CLXException(const char* message, int detail, int code);
    ~CLXException() override = default;

    // Copies the message (at most maxChars - 1 characters and a terminator), sets
    // the help context to 0 when one is asked for, and answers TRUE.
    BOOL GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext = nullptr) override;

    int GetCode() const { return m_nCode; }
    int GetDetail() const { return m_nDetail; }
    const CString& GetMessage() const { return m_strMessage; }

private:
    int m_nCode;
    CString m_strMessage;
    int m_nDetail;
    CString m_strText1;  // kept empty; the record's layout carries them
    CString m_strText2;
};

// Allocates a CLXException with these values and throws the pointer.
[[noreturn]] void ThrowLXException(int code, const char* message, int detail);

// The failure texts of the Excel layer, with their codes beside them where they are thrown.
namespace LXExceptionText {
inline constexpr const char* NoActiveWorkbook = "There is no active workbook";            // 0
inline constexpr const char* NoActiveSheet = "There is no active sheet";                  // 0
inline constexpr const char* NoActiveCell = "There is no active cell";                    // 0
inline constexpr const char* CannotReachWorkbook = "Cannot reach the current workbook!";  // 0
inline constexpr const char* CannotReachWorksheet = "Cannot reach the current worksheet!"; // 0
inline constexpr const char* ButtonNotFound = "The name is not found in the toolbar";     // 0
inline constexpr const char* NameExists = "The same name already exists";                 // 1
inline constexpr const char* NameNoLongerValid = "The Excel Name is no longer valid!";    // 2
inline constexpr const char* NotLX4Format = "Cannot Parse: Does not match LX4 format";    // 2
inline constexpr const char* SelectionNotRange = "the selection is not a range";         // 3
inline constexpr const char* RowBoundExceeded =
    "The new range row bound exceeds Excel capacity (16384)";                             // 5
inline constexpr const char* ColumnBoundExceeded =
    "The new range column bound exceeds Excel capacity (256)";                            // 6
inline constexpr const char* ColumnStrategyUndefined = "Column strategy is not defined."; // 7
inline constexpr const char* RowStrategyUndefined = "Row strategy is not defined.";       // 7
inline constexpr const char* ZeroColumns =
    "The column number is zero but not the row number.";                                  // 9
inline constexpr const char* HiddenSheetNotFound = "The hidden sheet is not found";       // 10
}  // namespace LXExceptionText
