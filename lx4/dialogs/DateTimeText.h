// Date and time text for the dialogs: dates and times laid out by Excel's own
// international settings (date order and separator, 12- or 24-hour clock).
#pragma once

#include <mfc/afxdisp.h>
#include <plinth/MVString.h>
#include <wrench/MVDateTime.h>

// Each overwrites out. The date text ends with one space so that a time can follow.
void FormatDate(const MVDate& date, MVString& out);
void FormatTime(const MVTime& time, MVString& out);
// The date text followed directly by the time text.
void FormatDateTime(const MVDateTime& dateTime, MVString& out);
// The valid parts of the value: date and time, the date alone, the time alone, or
// nothing (an empty text).
void FormatOleDateTime(const COleDateTime& value, MVString& out);
