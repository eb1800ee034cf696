// Text conversion between the ANSI code page (UTF-8 on this platform) and
// UTF-16, and the ANSI string helpers.
#include "Internal.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Converts text between UTF-8 and UTF-16, folds case and supplies the lstr helpers. The two
// conversion calls first check their arguments, then take a short path for pure ASCII; other text
// is built whole in a local string and copied out only if it fits, so a failed call leaves the
// output buffer untouched. DecodeUtf8 and AppendUtf8 are the shared codec: FoldCase passes each
// decoded code point through LowerLetter and encodes it again, and lstrcmpiA compares two texts
// folded that way. No state is kept between calls except the last error, which failing conversions
// set and successful ones leave alone.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence; false for a malformed one (then one byte is consumed).
bool DecodeUtf8(const unsigned char* s, size_t n, size_t& i, char32_t& cp) {
  // The caller must ensure i < n. On failure cp is not written, so the caller has to supply its
  // own value or go back to the raw byte.
  unsigned char c = s[i];
  if (c < 0x80) { cp = c; ++i; return true; }
  int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // Length 0 means a continuation byte or an impossible lead byte such as 0xFF. The second test
  // catches a sequence cut off by the end of the text, before the loop could read past it.
  if (len == 0 || i + len > n) { ++i; return false; }
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
  // 4. For E2 82 AC, v starts as 2, becomes 0x82, then 0x20AC.
  char32_t v = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = s[i + k];
    // Skipping only the lead byte lets the byte that broke the sequence be decoded afresh; it may
    // start a valid character.
    if ((cc & 0xC0) != 0x80) { ++i; return false; }
    v = (v << 6) | (cc & 0x3F);
  }
  static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (C0 80 would give 0, below the two-byte minimum of 0x80), values past
  // the end of Unicode, and surrogates, which are valid only in UTF-16. As i moves by one, ED A0
  // 80 counts as three malformed bytes.
  if (v < minimum[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) { ++i; return false; }
  cp = v;
  i += len;
  return true;
}

// Does not validate: a surrogate would be written as three bytes, so callers must replace lone
// ones first. 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool KnownCodePage(UINT cp) { return cp <= CP_THREAD_ACP || cp == CP_UTF8; }

// Simple case folding of the Latin, Greek and Cyrillic alphabets (the letters names
// and sheet names are written in), as ranges: every code point of a range moves by
// its offset (step 1), or every other one from the first (step 2, the alternating
// capital and small pairs). Sorted, not overlapping. The C library's towlower
// depends on the locale and misses letters, so the table is our own.
struct FoldRange {
  // Both ends are inclusive.
  char32_t first;
  char32_t last;
  int offset;
  int step;
};

// LowerLetter searches this by binary search on the last member, so a new range must go in at its
// sorted place. The offset is applied once, so it must lead straight to the final form. Some small
// letters are listed too, to meet their usual form: final sigma 0x03C2 moves by 1 to 0x03C3.
constexpr FoldRange kFolds[] = {
    {0x00B5, 0x00B5, 775, 1}, {0x00C0, 0x00D6, 32, 1}, {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2}, {0x0132, 0x0136, 1, 2}, {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2}, {0x0178, 0x0178, -121, 1}, {0x0179, 0x017D, 1, 2},
    {0x017F, 0x017F, -268, 1}, {0x0181, 0x0181, 210, 1}, {0x0182, 0x0184, 1, 2},
    {0x0186, 0x0186, 206, 1}, {0x0187, 0x0187, 1, 1}, {0x0189, 0x018A, 205, 1},
    {0x018B, 0x018B, 1, 1}, {0x018E, 0x018E, 79, 1}, {0x018F, 0x018F, 202, 1},
    {0x0190, 0x0190, 203, 1}, {0x0191, 0x0191, 1, 1}, {0x0193, 0x0193, 205, 1},
    {0x0194, 0x0194, 207, 1}, {0x0196, 0x0196, 211, 1}, {0x0197, 0x0197, 209, 1},
    {0x0198, 0x0198, 1, 1}, {0x019C, 0x019C, 211, 1}, {0x019D, 0x019D, 213, 1},
    {0x019F, 0x019F, 214, 1}, {0x01A0, 0x01A4, 1, 2}, {0x01A6, 0x01A6, 218, 1},
    {0x01A7, 0x01A7, 1, 1}, {0x01A9, 0x01A9, 218, 1}, {0x01AC, 0x01AC, 1, 1},
    {0x01AE, 0x01AE, 218, 1}, {0x01AF, 0x01AF, 1, 1}, {0x01B1, 0x01B2, 217, 1},
    {0x01B3, 0x01B5, 1, 2}, {0x01B7, 0x01B7, 219, 1}, {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1}, {0x01C4, 0x01C4, 2, 1}, {0x01C5, 0x01C5, 1, 1},
    {0x01C7, 0x01C7, 2, 1}, {0x01C8, 0x01C8, 1, 1}, {0x01CA, 0x01CA, 2, 1},
    {0x01CB, 0x01DB, 1, 2}, {0x01DE, 0x01EE, 1, 2}, {0x01F1, 0x01F1, 2, 1},
    {0x01F2, 0x01F4, 1, 2}, {0x01F6, 0x01F6, -97, 1}, {0x01F7, 0x01F7, -56, 1},
    {0x01F8, 0x021E, 1, 2}, {0x0220, 0x0220, -130, 1}, {0x0222, 0x0232, 1, 2},
    {0x023A, 0x023A, 10795, 1}, {0x023B, 0x023B, 1, 1}, {0x023D, 0x023D, -163, 1},
    {0x023E, 0x023E, 10792, 1}, {0x0241, 0x0241, 1, 1}, {0x0243, 0x0243, -195, 1},
    {0x0244, 0x0244, 69, 1}, {0x0245, 0x0245, 71, 1}, {0x0246, 0x024E, 1, 2},
    {0x0370, 0x0372, 1, 2}, {0x0376, 0x0376, 1, 1}, {0x037F, 0x037F, 116, 1},
    {0x0386, 0x0386, 38, 1}, {0x0388, 0x038A, 37, 1}, {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1}, {0x0391, 0x03A1, 32, 1}, {0x03A3, 0x03AB, 32, 1},
    {0x03C2, 0x03C2, 1, 1}, {0x03CF, 0x03CF, 8, 1}, {0x03D0, 0x03D0, -30, 1},
    {0x03D1, 0x03D1, -25, 1}, {0x03D5, 0x03D5, -15, 1}, {0x03D6, 0x03D6, -22, 1},
    {0x03D8, 0x03EE, 1, 2}, {0x03F0, 0x03F0, -54, 1}, {0x03F1, 0x03F1, -48, 1},
    {0x03F4, 0x03F4, -60, 1}, {0x03F5, 0x03F5, -64, 1}, {0x03F7, 0x03F7, 1, 1},
    {0x03F9, 0x03F9, -7, 1}, {0x03FA, 0x03FA, 1, 1}, {0x03FD, 0x03FF, -130, 1},
    {0x0400, 0x040F, 80, 1}, {0x0410, 0x042F, 32, 1}, {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2}, {0x04C0, 0x04C0, 15, 1}, {0x04C1, 0x04CD, 1, 2},
    {0x04D0, 0x052E, 1, 2}, {0x1E00, 0x1E94, 1, 2}, {0x1E9B, 0x1E9B, -58, 1},
    {0x1E9E, 0x1E9E, -7615, 1}, {0x1EA0, 0x1EFE, 1, 2}, {0x1F08, 0x1F0F, -8, 1},
    {0x1F18, 0x1F1D, -8, 1}, {0x1F28, 0x1F2F, -8, 1}, {0x1F38, 0x1F3F, -8, 1},
    {0x1F48, 0x1F4D, -8, 1}, {0x1F59, 0x1F5F, -8, 2}, {0x1F68, 0x1F6F, -8, 1},
    {0x1F88, 0x1F8F, -8, 1}, {0x1F98, 0x1F9F, -8, 1}, {0x1FA8, 0x1FAF, -8, 1},
    {0x1FB8, 0x1FB9, -8, 1}, {0x1FBA, 0x1FBB, -74, 1}, {0x1FBC, 0x1FBC, -9, 1},
    {0x1FBE, 0x1FBE, -7173, 1}, {0x1FC8, 0x1FCB, -86, 1}, {0x1FCC, 0x1FCC, -9, 1},
    {0x1FD8, 0x1FD9, -8, 1}, {0x1FDA, 0x1FDB, -100, 1}, {0x1FE8, 0x1FE9, -8, 1},
    {0x1FEA, 0x1FEB, -112, 1}, {0x1FEC, 0x1FEC, -7, 1}, {0x1FF8, 0x1FF9, -128, 1},
    {0x1FFA, 0x1FFB, -126, 1}, {0x1FFC, 0x1FFC, -9, 1},
};

char32_t LowerLetter(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  if (c == 0x130) return 'i';  // İ: its dot dropped, as a comparison of names wants
  size_t lo = 0, hi = sizeof kFolds / sizeof kFolds[0];
  while (lo < hi) {  // the first range that ends at or after c
    size_t mid = (lo + hi) / 2;
    if (kFolds[mid].last < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Past the last range, so the table has nothing for c.
  if (lo == sizeof kFolds / sizeof kFolds[0]) return c;
  const FoldRange& r = kFolds[lo];
  // Letters between ranges and the small halves of alternating pairs stay as they are: 0x00D7
  // lands on the range starting at 0x00D8 and is below it; 0x0101 is one step off from 0x0100. The
  // first test must come first, because the unsigned subtraction would wrap for a smaller c.
  if (c < r.first || (c - r.first) % r.step != 0) return c;
  // Signed arithmetic, because offsets can be negative: 0x0178 - 121 = 0x00FF.
  return static_cast<char32_t>(static_cast<int>(c) + r.offset);
}

}  // namespace

namespace lx4::win32 {

std::string FoldCase(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  // Only an estimate, since folding can change the byte length: 0x023A takes two bytes and its
  // small form 0x2C65 three, while 0x017F becomes the single byte 's'.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (s[i] < 0x80) {  // ASCII, the usual case, without decoding
      out += static_cast<char>(s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 0x20 : s[i]);
      ++i;
      continue;
    }
    // DecodeUtf8 moves i even when it fails, so the start is kept to copy the malformed byte
    // unchanged.
    size_t start = i;
    char32_t cp;
    if (DecodeUtf8(s, text.size(), i, cp))
      AppendUtf8(out, LowerLetter(cp));
    else
      out.append(text.substr(start, i - start));  // a stray byte stays as it is
  }
  return out;
}

}  // namespace lx4::win32

namespace lx4::win32::detail {
// Compares byte by byte with the C library's tolower, so it does not fold multi-byte letters by
// itself; lstrcmpiA passes it text already folded. When one text is a prefix of the other the
// shorter sorts first: "AB" against "abc" gives -1.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // The cast matters: tolower is undefined for the negative values that bytes above 0x7F have
    // where char is signed.
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
// Works on single bytes under the current C locale, unlike FoldCase, which decodes UTF-8 and uses
// its own table.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}
}  // namespace lx4::win32::detail

extern "C" {

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wide,
                        int cchWide) {
  if (!KnownCodePage(codePage) || multiByte == nullptr || cbMultiByte == 0 || cchWide < 0 ||
      (cchWide > 0 && wide == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative count includes the terminator in the input and so in the result; with an explicit
  // count no terminator is added.
  size_t n = cbMultiByte < 0 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
  const auto* s = reinterpret_cast<const unsigned char*>(multiByte);
  // ASCII, the usual case, is widened without decoding or a buffer of its own.
  size_t ascii = 0;
  while (ascii < n && s[ascii] < 0x80) ++ascii;
  if (ascii == n) {
    if (cchWide == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(cchWide)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(s[i]);
    return static_cast<int>(n);
  }
  std::u16string out;
  // Enough for every input: each byte yields at most one UTF-16 unit, and a four-byte sequence
  // yields two.
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    char32_t cp;
    if (!DecodeUtf8(s, n, i, cp)) {
      // This also applies when only the size is asked for, as the text is decoded before cchWide
      // is looked at.
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // One replacement for each malformed byte, as DecodeUtf8 consumes one at a time.
      cp = kReplacement;
    }
    if (cp >= 0x10000) {
      // Splits the 20 bits left after the subtraction into a surrogate pair: 0x1F600 becomes
      // 0xF600, giving 0xD83D and 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  if (cchWide == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cchWide)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWide, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!KnownCodePage(codePage) || wide == nullptr || cchWide == 0 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && multiByte == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Windows refuses these two arguments for UTF-8.
  if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (cchWide < 0) {
    while (wide[n] != 0) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(cchWide);
  }
  size_t ascii = 0;
  while (ascii < n && wide[ascii] < 0x80) ++ascii;
  if (ascii == n) {
    // Set before the size checks, so a size request or a too small buffer fills it as well.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    if (cbMultiByte == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(cbMultiByte)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    for (size_t i = 0; i < n; ++i) multiByte[i] = static_cast<char>(wide[i]);
    return static_cast<int>(n);
  }
  bool usedDefault = false;
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = wide[i];
    // The test of i + 1 < n keeps the look-ahead inside the input; a high surrogate in last place
    // therefore counts as unpaired.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      // Joins the pair: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of
      // i then skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (flags & WC_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // Recorded even when no defaultChar was given and the replacement character is written
      // instead.
      usedDefault = true;
      if (defaultChar) {
        out += defaultChar[0];
        continue;
      }
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByte, out.data(), out.size());
  return static_cast<int>(out.size());
}

// Null counts as an empty string, and the result is reduced to -1, 0 or 1, as strcmp promises only
// a sign.
int lstrcmpA(LPCSTR a, LPCSTR b) {
  int r = std::strcmp(a ? a : "", b ? b : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  // Windows folds the letters of the ANSI code page, not ASCII alone.
  return lx4::win32::detail::CompareNoCase(lx4::win32::FoldCase(a ? a : ""), lx4::win32::FoldCase(b ? b : ""));
}

// Counts bytes, not characters, so a two-byte letter adds 2.
int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// No size is checked: dst must have room for src and its terminator, and the two must not overlap.
LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return std::strcpy(dst, src);
}

// Copies at most maxChars - 1 characters and always terminates.
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxChars) {
  // With maxChars of 0 or less there is no room even for the terminator, so dst is returned
  // unwritten.
  if (!dst || !src || maxChars <= 0) return dst;
  int i = 0;
  for (; i < maxChars - 1 && src[i]; ++i) dst[i] = src[i];
  // i is at most maxChars - 1 here, so the terminator fits: "abcdef" with maxChars 4 gives "abc".
  dst[i] = 0;
  return dst;
}

// dst must already be terminated and have room for both texts plus one terminator.
LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return std::strcat(dst, src);
}

}  // extern "C"
