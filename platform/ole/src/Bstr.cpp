// BSTR allocation: a 32-bit byte length, the UTF-16 characters, and a
// terminator; the BSTR points at the first character.
#include <ole/ole.h>

#include <cstdlib>
#include <cstring>

namespace {

// Length prefix, the bytes, a 16-bit terminator (and one spare byte so that an odd
// byte length still ends in a whole zero character).
size_t BlockBytes(UINT byteLength) { return sizeof(DWORD) + size_t(byteLength) + sizeof(OLECHAR) + 1; }

BSTR Allocate(const void* bytes, UINT byteLength) {
  auto* block = static_cast<char*>(std::malloc(BlockBytes(byteLength)));
  if (!block) return nullptr;
  DWORD len = byteLength;
  std::memcpy(block, &len, sizeof len);
  char* chars = block + sizeof(DWORD);
  if (bytes) std::memcpy(chars, bytes, byteLength);
  else std::memset(chars, 0, byteLength);
  std::memset(chars + byteLength, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(chars);
}

UINT Length(const OLECHAR* text) {
  UINT n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return Allocate(text, Length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return Allocate(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT byteLength) { return Allocate(bytes, byteLength); }

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  BSTR fresh = text ? SysAllocString(text) : nullptr;
  if (text && !fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  if (!text && *target) {
    // Resized where it lies when the allocator can, zero-filled as a new one is.
    const UINT byteLength = length * sizeof(OLECHAR);
    auto* block = static_cast<char*>(
        std::realloc(reinterpret_cast<char*>(*target) - sizeof(DWORD), BlockBytes(byteLength)));
    if (!block) return FALSE;
    DWORD len = byteLength;
    std::memcpy(block, &len, sizeof len);
    std::memset(block + sizeof(DWORD), 0, byteLength + sizeof(OLECHAR) + 1);
    *target = reinterpret_cast<BSTR>(block + sizeof(DWORD));
    return TRUE;
  }
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<char*>(text) - sizeof(DWORD));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  DWORD len;
  std::memcpy(&len, reinterpret_cast<char*>(text) - sizeof(DWORD), sizeof len);
  return len;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

}  // extern "C"

namespace lx4::ole {

std::u16string Utf8ToUtf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

void Utf16ToUtf8(std::u16string_view utf16, std::string& out) {
  out.clear();
  if (utf16.empty()) return;
  // ASCII, the usual case, is narrowed without the code-page call.
  out.resize(utf16.size());
  size_t ascii = 0;
  for (; ascii < utf16.size() && utf16[ascii] < 0x80; ++ascii) out[ascii] = static_cast<char>(utf16[ascii]);
  if (ascii == utf16.size()) return;
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  Utf16ToUtf8(utf16, out);
  return out;
}

BSTR AllocBstr(std::string_view utf8) {
  // ASCII, the usual case, is widened straight into the new string.
  size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  if (ascii == utf8.size()) {
    const UINT byteLength = static_cast<UINT>(ascii * sizeof(OLECHAR));
    auto* block = static_cast<char*>(std::malloc(BlockBytes(byteLength)));
    if (!block) return nullptr;
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto* text = reinterpret_cast<BSTR>(block + sizeof(DWORD));
    for (size_t i = 0; i < ascii; ++i) text[i] = static_cast<OLECHAR>(utf8[i]);
    std::memset(text + ascii, 0, sizeof(OLECHAR) + 1);
    return text;
  }
  std::u16string wide = Utf8ToUtf16(utf8);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string BstrToUtf8(BSTR text) {
  if (!text) return {};
  return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

}  // namespace lx4::ole
