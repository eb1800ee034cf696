// The date and time formatters. The settings are Excel's, read at attach; the time is
// always written with colons.
#include "lx4/dialogs/DateTimeText.h"

#include "lx4/excel/ExcelContext.h"

#include <cstdio>

namespace {

// The settings when the add-in is not attached: month-day-year with slashes and a
// 24-hour clock, so that a caller outside a session still gets a readable text.
struct Layout {
    int order = 0;
    MVString separator = "/";
    bool clock24 = true;
};

Layout CurrentLayout()
{
    Layout layout;
    if (const LXExcelInternational* international = XlGetInternational()) {
        layout.order = international->DateOrder;
        layout.separator = international->DateSeparator;
        layout.clock24 = international->Clock24 != 0;
    }
    return layout;
}

MVString DateText(int day, int month, int year, const Layout& layout)
{
    const char* s = layout.separator;
    char buffer[128];
    switch (layout.order) {
    case 0:
        std::snprintf(buffer, sizeof buffer, "%02u%s%02u%s%04u ", unsigned(month), s, unsigned(day), s,
                      unsigned(year));
        break;
    case 1:
        std::snprintf(buffer, sizeof buffer, "%02u%s%02u%s%04u ", unsigned(day), s, unsigned(month), s,
                      unsigned(year));
        break;
    case 2:
        std::snprintf(buffer, sizeof buffer, "%04u%s%02u%s%02u ", unsigned(year), s, unsigned(month), s,
                      unsigned(day));
        break;
    default:
        return MVString();
    }
    return MVString(buffer);
}

// hour24 is the hour of a 24-hour clock, whatever the maker's default mode: the
// AM/PM choice needs it.
MVString TimeText(int hour24, int minute, int second, const Layout& layout)
{
    char buffer[64];
    if (layout.clock24)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour24, minute, second);
    else  // a 12-hour clock has no hour 0: noon and midnight are 12
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d %s", hour24 % 12 == 0 ? 12 : hour24 % 12, minute,
                      second, hour24 >= 12 ? "PM" : "AM");
    return MVString(buffer);
}

} // namespace

void FormatDate(const MVDate& date, MVString& out)
{
    out = DateText(date.GetDay(), date.GetMonth(), date.GetYear(), CurrentLayout());
}

void FormatTime(const MVTime& time, MVString& out)
{
    out = TimeText(time.GetHour(MV_TIME_24H), time.GetMinute(), time.GetSecond(), CurrentLayout());
}

void FormatDateTime(const MVDateTime& dateTime, MVString& out)
{
    Layout layout = CurrentLayout();
    out = DateText(dateTime.GetDay(), dateTime.GetMonth(), dateTime.GetYear(), layout);
    out += TimeText(dateTime.GetHour(MV_TIME_24H), dateTime.GetMinute(), dateTime.GetSecond(), layout);
}

void FormatOleDateTime(const COleDateTime& value, MVString& out)
{
    const int year = value.GetYear(), month = value.GetMonth(), day = value.GetDay();
    const int hour = value.GetHour(), minute = value.GetMinute(), second = value.GetSecond();
    const bool dateValid = year != AFX_OLE_DATETIME_ERROR && month != AFX_OLE_DATETIME_ERROR &&
                           day != AFX_OLE_DATETIME_ERROR;
    const bool timeValid = hour != AFX_OLE_DATETIME_ERROR && minute != AFX_OLE_DATETIME_ERROR &&
                           second != AFX_OLE_DATETIME_ERROR;
    if (dateValid && timeValid)
        FormatDateTime(MVDateTime(day, month, year, hour, minute, second, MV_TIME_24H), out);
    else if (dateValid)
        FormatDate(MVDate(day, month, year), out);
    else if (timeValid)
        FormatTime(MVTime(hour, minute, second, MV_TIME_24H), out);
    else
        out = MVString();
}
