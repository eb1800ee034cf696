// CLXException and ThrowLXException. The run-time class is registered with the
// library's static data, so it exists as soon as the library is loaded.
#include "lx4/excel/LXException.h"

IMPLEMENT_DYNAMIC(CLXException, CException)

CLXException::CLXException(const char* message, int detail, int code)
    : CException(TRUE), m_nCode(code), m_nDetail(detail)
{
    if (message != nullptr)
        m_strMessage = message;
}

BOOL CLXException::GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext)
{
    // Answers TRUE even for an empty message: callers always get a terminated text.
    AfxCopyErrorMessage(m_strMessage, buffer, maxChars, helpContext);
    return TRUE;
}

void ThrowLXException(int code, const char* message, int detail)
{
    throw new CLXException(message, detail, code);
}
