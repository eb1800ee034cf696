// CString: ANSI (UTF-8) text with the framework's operations.
#include <mfc/afx.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Holds text as bytes in s_, so lengths, positions and case changes work on bytes, and a UTF-8
// letter may span several. Searches give -1 when nothing is found, and null arguments to
// comparisons and searches count as empty. After writing through the pointer from GetBuffer, a
// caller must use ReleaseBuffer to settle the length. Wide text is measured to its terminator and
// converted; null gives an empty string.
CString::CString(const OLECHAR* wide) {
  if (!wide) return;
  size_t n = 0;
  while (wide[n]) ++n;
  s_ = lx4::ole::Utf16ToUtf8(std::u16string_view(wide, n));
}

int CString::Compare(LPCSTR other) const {
  int r = std::strcmp(s_.c_str(), other ? other : "");
  return r < 0 ? -1 : r > 0;
}

int CString::CompareNoCase(LPCSTR other) const { return lstrcmpiA(s_.c_str(), other ? other : ""); }

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// A negative first becomes 0 without shortening count: on "hello", Mid(-2, 3) gives "hel". The
// test against the length also keeps substr from throwing.
CString CString::Mid(int first, int count) const {
  first = std::max(first, 0);
  count = std::max(count, 0);
  if (first >= GetLength()) return CString();
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

int CString::Find(char ch) const {
  size_t at = s_.find(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub) const {
  size_t at = s_.find(sub ? sub : "");
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  size_t at = s_.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CString::MakeUpper() {
  // The cast matters: toupper is undefined for negative values other than EOF.
  for (auto& c : s_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() {
  for (auto& c : s_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void CString::TrimLeft() {
  size_t b = 0;
  while (b < s_.size() && std::isspace(static_cast<unsigned char>(s_[b]))) ++b;
  s_.erase(0, b);
}

void CString::TrimRight() {
  while (!s_.empty() && std::isspace(static_cast<unsigned char>(s_.back()))) s_.pop_back();
}

int CString::Replace(LPCSTR from, LPCSTR to) {
  if (!from || !*from) return 0;
  std::string f(from), t(to ? to : "");
  int count = 0;
  // Resumes after the inserted text, so replacing "a" with "aa" comes to an end.
  for (size_t at = s_.find(f); at != std::string::npos; at = s_.find(f, at + t.size())) {
    s_.replace(at, f.size(), t);
    ++count;
  }
  return count;
}

void CString::Format(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
  // The first pass only measures and uses up its argument list, so it gets a copy. Building in a
  // separate string keeps s_ intact while arguments may point into it.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format ? format : "", copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format ? format : "", args);
  out.resize(static_cast<size_t>(n));
  s_ = std::move(out);
}

LPSTR CString::GetBuffer(int minLength) {
  size_t want = static_cast<size_t>(std::max(minLength, 0));
  if (s_.size() < want) s_.resize(want, '\0');
  return s_.data();
}

// A negative length cuts at the first null: an empty string given GetBuffer(10) and filled with
// "abc" ends at length 3.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) s_.resize(std::strlen(s_.c_str()));
  else s_.resize(std::min(static_cast<size_t>(newLength), s_.size()));
}

LPSTR CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(std::max(length, 0)), '\0');
  return s_.data();
}

BSTR CString::AllocSysString() const {
  BSTR b = lx4::ole::AllocBstr(s_);
  if (!b) AfxThrowMemoryException();
  return b;
}

BSTR CString::SetSysString(BSTR* target) const {
  // Allocated before the old string is freed, so a throw leaves target unchanged.
  BSTR b = AllocSysString();
  SysFreeString(*target);
  *target = b;
  return b;
}
