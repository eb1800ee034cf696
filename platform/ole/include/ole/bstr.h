// BSTR: length-prefixed UTF-16 strings with a terminator, and the small
// helpers the stand-ins use to move between them and UTF-8.
#pragma once

#include <win32/windows.h>

#include <cstdint>
#include <string>
#include <string_view>

typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
#define OLESTR(s) u##s

extern "C" {
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // null text: zero-filled
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT byteLength);
INT SysReAllocString(BSTR* target, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
}

namespace lx4::ole {
// A new BSTR from UTF-8 text (never null, even for empty text).
BSTR AllocBstr(std::string_view utf8);
// UTF-8 text of a BSTR (empty for null); the whole length, embedded nulls included.
std::string BstrToUtf8(BSTR text);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The same into a buffer the caller keeps, so that many conversions reuse it.
void Utf16ToUtf8(std::u16string_view utf16, std::string& out);

// Makes many short strings side by side, as AllocBstr makes each (the texts of one
// value array): each is freed with SysFreeString as any other, and a block of them is
// given back once its last one is freed. Cheaper than a heap block apiece, and read
// in the order made they lie one after the other; a string kept long keeps its block.
class BstrBatch {
 public:
  BstrBatch() = default;
  BstrBatch(const BstrBatch&) = delete;
  BstrBatch& operator=(const BstrBatch&) = delete;
  ~BstrBatch();
  BSTR Alloc(std::string_view utf8);  // null when out of memory

 private:
  void Leave();
  void* block_ = nullptr;
  size_t used_ = 0;
  std::int64_t made_ = 0;
};
}  // namespace lx4::ole
