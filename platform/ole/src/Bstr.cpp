// BSTR allocation: where the string lies (see below), a 32-bit byte length, the
// UTF-16 characters, and a terminator; the BSTR points at the first character.
#include <ole/ole.h>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Before the length, a 32-bit place: 0 for a string allocated on its own, else how far
// back the batch block holding it starts.
constexpr size_t kHeader = 2 * sizeof(DWORD);

// The header, the bytes, a 16-bit terminator (and one spare byte so that an odd byte
// length still ends in a whole zero character).
size_t BlockBytes(UINT byteLength) { return kHeader + size_t(byteLength) + sizeof(OLECHAR) + 1; }

// Writes the header and the terminator of a string whose block starts at `block`.
BSTR Frame(char* block, DWORD where, UINT byteLength) {
  std::memcpy(block, &where, sizeof where);
  DWORD len = byteLength;
  std::memcpy(block + sizeof(DWORD), &len, sizeof len);
  std::memset(block + kHeader + byteLength, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(block + kHeader);
}

DWORD WhereOf(BSTR text) {
  DWORD where;
  std::memcpy(&where, reinterpret_cast<char*>(text) - kHeader, sizeof where);
  return where;
}

BSTR Allocate(const void* bytes, UINT byteLength) {
  auto* block = static_cast<char*>(std::malloc(BlockBytes(byteLength)));
  if (!block) return nullptr;
  BSTR text = Frame(block, 0, byteLength);
  if (bytes) std::memcpy(text, bytes, byteLength);
  else std::memset(text, 0, byteLength);
  return text;
}

// A block of a batch: the strings made in it, counted down as each is freed, plus a
// large hold while the batch still makes strings in it.
struct BatchBlock {
  std::atomic<std::int64_t> live;
};
constexpr std::int64_t kHold = std::int64_t(1) << 40;
constexpr size_t kBatchBlock = size_t(64) << 10;
constexpr size_t kBatchHeader = (sizeof(BatchBlock) + 7) / 8 * 8;
// Longer strings are allocated on their own.
constexpr size_t kBatchedBytes = 1024;

void Release(BatchBlock* block, std::int64_t count) {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    ASAN_UNPOISON_MEMORY_REGION(block, kBatchBlock);
    block->~BatchBlock();
    std::free(block);
  }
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

// A null text still allocates: the result holds length zero characters. The prefix counts bytes,
// so a length of 3 stores 6.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return Allocate(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT byteLength) { return Allocate(bytes, byteLength); }

// The new string is built before the old one is freed, so text may point into *target and a failed
// allocation leaves *target as it was. A null text frees the old string and stores null.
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
  if (!text && *target && WhereOf(*target) == 0) {
    // Resized where it lies when the allocator can, zero-filled as a new one is.
    const UINT byteLength = length * sizeof(OLECHAR);
    auto* block = static_cast<char*>(std::realloc(reinterpret_cast<char*>(*target) - kHeader, BlockBytes(byteLength)));
    if (!block) return FALSE;
    *target = Frame(block, 0, byteLength);
    std::memset(*target, 0, byteLength);
    return TRUE;
  }
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (!text) return;
  char* block = reinterpret_cast<char*>(text) - kHeader;
  if (const DWORD where = WhereOf(text); where != 0) {
    // A string of a batch is unusable once freed, though its block may stay.
    ASAN_POISON_MEMORY_REGION(block, BlockBytes(SysStringByteLen(text)));
    Release(reinterpret_cast<BatchBlock*>(block - where), 1);
  } else {
    std::free(block);
  }
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  DWORD len;
  std::memcpy(&len, reinterpret_cast<char*>(text) - sizeof(DWORD), sizeof len);
  return len;
}

// The division drops an odd last byte: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

}  // extern "C"

namespace lx4::ole {

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // A zero length is an error to MultiByteToWideChar, so empty input returns first. Otherwise one
  // call measures and a second one fills.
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

namespace {

bool IsAscii(std::string_view utf8) {
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void Widen(std::string_view ascii, BSTR text) {
  for (size_t i = 0; i < ascii.size(); ++i) text[i] = static_cast<OLECHAR>(ascii[i]);
}

}  // namespace

BSTR AllocBstr(std::string_view utf8) {
  // ASCII, the usual case, is widened straight into the new string.
  if (IsAscii(utf8)) {
    const UINT byteLength = static_cast<UINT>(utf8.size() * sizeof(OLECHAR));
    auto* block = static_cast<char*>(std::malloc(BlockBytes(byteLength)));
    if (!block) return nullptr;
    BSTR text = Frame(block, 0, byteLength);
    Widen(utf8, text);
    return text;
  }
  std::u16string wide = Utf8ToUtf16(utf8);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

BstrBatch::~BstrBatch() { Leave(); }

void BstrBatch::Leave() {
  if (!block_) return;
  // The strings made in the block take the place of the batch's hold.
  Release(static_cast<BatchBlock*>(block_), kHold - made_);
  block_ = nullptr;
  used_ = made_ = 0;
}

BSTR BstrBatch::Alloc(std::string_view utf8) {
  if (utf8.size() * sizeof(OLECHAR) > kBatchedBytes) return AllocBstr(utf8);
  const UINT byteLength = static_cast<UINT>(utf8.size() * sizeof(OLECHAR));
  const size_t bytes = (BlockBytes(byteLength) + 7) / 8 * 8;
  if (!block_ || used_ + bytes > kBatchBlock) {
    Leave();
    void* memory = std::malloc(kBatchBlock);
    if (!memory) return nullptr;
    block_ = new (memory) BatchBlock{kHold};
    used_ = kBatchHeader;
  }
  // Widened as if ASCII in one pass; a text that is not is made on its own instead.
  char* block = static_cast<char*>(block_) + used_;
  auto* text = reinterpret_cast<BSTR>(block + kHeader);
  unsigned char all = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    all |= c;
    text[i] = static_cast<OLECHAR>(c);
  }
  if (all >= 0x80) return AllocBstr(utf8);
  Frame(block, static_cast<DWORD>(used_), byteLength);
  used_ += bytes;
  ++made_;
  return text;
}

std::string BstrToUtf8(BSTR text) {
  if (!text) return {};
  return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

}  // namespace lx4::ole
