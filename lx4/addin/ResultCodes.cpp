// The message table of the result codes and the reporting operations built on it.
#include "lx4/addin/ResultCodes.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"

#include <easel/MessageBox.h>
#include <wrench/MVTools.h>

namespace {

// Resource string 5044 is the common text of every code without a text of its own.
enum : unsigned long { kCommonText = 5044 };

// Any kind that is neither information nor warning, an unknown one included, is logged as an
// error, level 5.
int LevelOfKind(int kind)
{
    switch (kind) {
    case LX_MESSAGE_INFORMATION:
        return 3;
    case LX_MESSAGE_WARNING:
        return 4;
    default:
        return 5;
    }
}

// The box has four buttons; only the fourth is shown, as default and cancel button.
void PopupBox(int kind, const MVString& text)
{
    MVMessageBox box(kind);
    for (int i = 0; i < 3; ++i)
        box.ShowButton(i, FALSE);
    box.ShowButton(3, TRUE);
    box.EnableButton(3, TRUE);
    box.SetButtonValue(3, 0);
    box.SetDefaultButton(3);
    box.SetCancelButton(3);
    box.Popup(text, MVLoadResourceString(MV_MESSAGE_CAPTION_STRING));
}

} // namespace

// The tests run from top to bottom and the first match wins, so 309 and 311, which have texts of
// their own, must stand before the range 300 to 312 that would otherwise give them the common
// text. A new code with its own text has to go ahead of a range that contains it.
unsigned long LXGetMessageStringId(int code)
{
    if (code == -6)
        return kCommonText;
    if (code >= -5 && code <= -1)
        return (unsigned long)(4974 + code); // -5 -> 4969 .. -1 -> 4973
    if (code >= 1 && code <= 4)
        return (unsigned long)(4973 + code);
    // Code 5 lies between this range and the one before and gets 0, no text; 6 gives 4979 and 13
    // gives 4986.
    if (code >= 6 && code <= 13)
        return (unsigned long)(4973 + code);
    if (code == 14)
        return 5045;
    if (code == 100)
        return 4987;
    if (code >= 101 && code <= 111)
        return kCommonText;
    if (code == 200)
        return 4999;
    if (code >= 201 && code <= 205)
        return kCommonText;
    if (code == 309)
        return 5014;
    if (code == 311)
        return 5016;
    if (code >= 300 && code <= 312)
        return kCommonText;
    if (code >= 400 && code <= 402)
        return kCommonText;
    // The offset is the same for the three blocks of this family: 500 gives 5021, 512 gives 5033
    // and 519 gives 5040. The codes between the blocks take the common text.
    if (code >= 500 && code <= 508)
        return (unsigned long)(code + 4521);
    if (code >= 509 && code <= 511)
        return kCommonText;
    if (code == 512 || code == 513)
        return (unsigned long)(code + 4521);
    if (code == 514 || code == 515)
        return kCommonText;
    if (code >= 516 && code <= 519)
        return (unsigned long)(code + 4521);
    if (code >= 520 && code <= 522)
        return kCommonText;
    if (code >= 600 && code <= 607)
        return (unsigned long)(code + 4501);
    return 0;
}

MVString LXGetMessageText(int code)
{
    unsigned long id = LXGetMessageStringId(code);
    return id ? MVLoadResourceString(id) : MVString();
}

// Codes 0 and 5 leave no trace, neither a log entry nor a box.
void LXManager::ShowErrorCode(int code)
{
    if (code == 0 || code == 5)
        return;
    ShowError(LXGetMessageText(code));
}

// The entry is logged before the box and does not depend on the quiet state, so a quiet run still
// records its errors.
void LXManager::ShowError(const MVString& text)
{
    if (m_pQueryDirector)
        m_pQueryDirector->Log(text, nullptr, 5);
    if (m_pOptions && !IsQuiet())
        PopupBox(LX_MESSAGE_ERROR, text);
}

void ShowMessage(int kind, const MVString& text)
{
    if (g_pLXManager && !g_pLXManager->IsQuiet())
        PopupBox(kind, text);
    if (g_pLXManager && g_pLXManager->GetQueryDirector())
        g_pLXManager->GetQueryDirector()->Log(text, nullptr, LevelOfKind(kind));
}
