// The well-known interface ids and GUID text.
#include <ole/ole.h>

#include <cstdio>
#include <string>

extern "C" {

// Defines the interface ids and converts GUIDs to and from their braced form of 38 characters,
// such as {00020400-0000-0000-C000-000000000046} for IID_IDispatch. Writing uses upper-case
// digits, while parsing takes either case.
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const CLSID CLSID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

int StringFromGUID2(REFGUID g, char16_t* buffer, int maxChars) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  // The 39 places are 38 characters and the terminator. A smaller buffer is left untouched and 0
  // is returned.
  if (!buffer || maxChars < 39) return 0;
  for (int i = 0; i < 39; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  return 39;
}

HRESULT IIDFromString(const char16_t* text, LPIID iid) {
  if (!text || !iid) return E_INVALIDARG;
  std::string s = lx4::ole::Utf16ToUtf8(text);
  // %x stores a whole unsigned int, so the narrower fields are read here first and cast down
  // later.
  unsigned d1, d2, d3, b[8];
  char close = 0;
  // Twelve conversions are eleven hex fields and the closing brace. The length test rules out
  // trailing text, and iid is written after the whole text has passed.
  if (s.size() != 38 ||
      std::sscanf(s.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1],
                  &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &close) != 12 ||
      close != '}')
    return CO_E_CLASSSTRING;
  iid->Data1 = d1;
  iid->Data2 = static_cast<WORD>(d2);
  iid->Data3 = static_cast<WORD>(d3);
  for (int i = 0; i < 8; ++i) iid->Data4[i] = static_cast<BYTE>(b[i]);
  return S_OK;
}

}  // extern "C"
