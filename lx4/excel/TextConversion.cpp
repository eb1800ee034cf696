// The two text conversions of the Excel layer, over the Windows code-page calls.
#include "lx4/excel/TextConversion.h"

#include <mfc/afxdisp.h>

#include <string>

namespace {

// Owned buffers, reserved at the size the add-in's texts usually fit in, so that
// successive short conversions hand back the same buffer.
std::string& AnsiBuffer()
{
    static std::string buffer = [] { std::string s; s.reserve(1024); return s; }();
    return buffer;
}

std::u16string& WideBuffer()
{
    static std::u16string buffer = [] { std::u16string s; s.reserve(1024); return s; }();
    return buffer;
}

}  // namespace

const char* WideToAnsi(const WCHAR* wide)
{
    std::string& out = AnsiBuffer();
    out.clear();
    if (wide == nullptr || *wide == 0)
        return out.c_str();
    int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        AfxThrowOleException(E_INVALIDARG);
    out.resize((size_t)needed);
    int written = WideCharToMultiByte(CP_ACP, 0, wide, -1, out.data(), needed, nullptr, nullptr);
    if (written <= 0) {
        out.clear();
        AfxThrowOleException(E_INVALIDARG);
    }
    out.resize((size_t)written - 1);  // drop the terminator the call counted
    return out.c_str();
}

const WCHAR* AnsiToWide(const char* ansi)
{
    std::u16string& out = WideBuffer();
    out.clear();
    if (ansi == nullptr || *ansi == 0)
        return out.c_str();
    int needed = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (needed <= 0)
        AfxThrowOleException(E_INVALIDARG);
    out.resize((size_t)needed);
    int written = MultiByteToWideChar(CP_ACP, 0, ansi, -1, out.data(), needed);
    if (written <= 0) {
        out.clear();
        AfxThrowOleException(E_INVALIDARG);
    }
    out.resize((size_t)written - 1);
    return out.c_str();
}
