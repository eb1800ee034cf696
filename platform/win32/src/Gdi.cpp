// GDI bitmaps with real pixels, memory device contexts, selection, BitBlt, and
// the .bmp reader behind LoadImageA and LoadBitmapA.
#include "Internal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// Keeps GDI bitmaps and device contexts in memory, in two maps keyed by handle and guarded by
// g_mutex. Loaders and creators fill a Bitmap and register it with AddBitmap; drawing calls go
// from a DC through BitmapOf to the pixels and change them in place. A bitmap's selectedIn and its
// DC's bitmap field refer to each other and must change together, which SelectObject and DeleteDC
// see to. Deletion is refused while a bitmap is selected or held by the clipboard.
struct Bitmap {
  int width = 0, height = 0;
  // Only reported by GetObjectA; whatever the depth, a pixel is stored as one COLORREF.
  WORD bitsPixel = 32;
  std::vector<COLORREF> pixels;  // row by row from the top
  // Stays null for the stock bitmap, which may sit in many DCs at once.
  HDC selectedIn = nullptr;
  bool stock = false;
  bool heldByClipboard = false;
  // Set when the clipboard lets go of a bitmap that is still selected; Deselect then erases it.
  bool deleteWhenFree = false;
};

struct DeviceContext {
  bool screen = false;
  HBITMAP bitmap = nullptr;  // memory DCs
};

// NextHandle, StockBitmap, AddBitmap, FindBitmap, BitmapOf and Deselect take no lock themselves:
// their caller must hold this one.
std::recursive_mutex g_mutex;
std::map<HGDIOBJ, Bitmap> g_bitmaps;
std::map<HDC, DeviceContext> g_dcs;
// Bitmaps and DCs draw from one counter, so a handle value cannot be in both maps and
// GetObjectType can tell them apart.
uintptr_t g_nextObject = 0x3000000;
HBITMAP g_stockBitmap = nullptr;
lx4::win32::BitmapResourceResolver g_resolver;

HGDIOBJ NextHandle() {
  auto h = reinterpret_cast<HGDIOBJ>(g_nextObject);
  g_nextObject += 4;
  return h;
}

// Made on first use: the 1x1 monochrome bitmap that a new memory DC starts with.
HBITMAP StockBitmap() {
  if (!g_stockBitmap) {
    g_stockBitmap = static_cast<HBITMAP>(NextHandle());
    Bitmap b;
    b.width = b.height = 1;
    b.bitsPixel = 1;
    b.pixels.assign(1, 0);
    b.stock = true;
    g_bitmaps[g_stockBitmap] = b;
  }
  return g_stockBitmap;
}

HBITMAP AddBitmap(Bitmap b) {
  auto h = static_cast<HBITMAP>(NextHandle());
  g_bitmaps[h] = std::move(b);
  return h;
}

// The pointer leads into the map itself. It survives the adding of other bitmaps, but not the
// erasing of this one, so use it only while the lock is held.
Bitmap* FindBitmap(HGDIOBJ h) {
  auto it = g_bitmaps.find(h);
  return it == g_bitmaps.end() ? nullptr : &it->second;
}

// Null covers both an unknown DC and a screen DC, which has no pixels here; BitBlt looks in g_dcs
// again to choose the error code.
Bitmap* BitmapOf(HDC dc) {
  auto it = g_dcs.find(dc);
  if (it == g_dcs.end() || it->second.screen) return nullptr;
  return FindBitmap(it->second.bitmap);
}

// A bitmap leaving a DC that the clipboard gave up meanwhile is deleted now.
void Deselect(HBITMAP h) {
  Bitmap* b = FindBitmap(h);
  if (!b) return;
  b->selectedIn = nullptr;
  if (b->deleteWhenFree) g_bitmaps.erase(h);
}

// Copies the bytes because the offset need not be aligned for a uint32_t. The caller must have
// checked that four bytes are there.
uint32_t Read32(const std::string& d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}

// Reads an uncompressed 1/4/8/24/32-bit .bmp; false for anything else or for
// a file shorter than its headers say.
bool DecodeBmp(const std::string& d, Bitmap& out) {
  if (d.size() < 14 + 40 || d[0] != 'B' || d[1] != 'M') return false;
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER ih;
  std::memcpy(&fh, d.data(), sizeof fh);
  std::memcpy(&ih, d.data() + 14, sizeof ih);
  if (ih.biSize < 40 || ih.biPlanes != 1 || ih.biWidth <= 0 || ih.biHeight == 0) return false;
  int bpp = ih.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // Bit fields pass only with the masks that equal the plain 32-bit layout, so the pixel loop
  // needs no special case. The size test stands before the Read32 calls, the last of which ends at
  // byte 66 = 14 + 40 + 12.
  if (ih.biCompression != BI_RGB &&
      !(ih.biCompression == BI_BITFIELDS && bpp == 32 && d.size() >= 14 + 40 + 12 &&
        Read32(d, 54) == 0x00FF0000 && Read32(d, 58) == 0x0000FF00 && Read32(d, 62) == 0x000000FF))
    return false;
  int64_t width = ih.biWidth;
  // A negative height marks rows stored from the top. It is widened before the sign change, since
  // the smallest 32-bit value has no positive counterpart.
  int64_t height = ih.biHeight < 0 ? -static_cast<int64_t>(ih.biHeight) : ih.biHeight;
  if (width > 32768 || height > 32768) return false;
  bool bottomUp = ih.biHeight > 0;
  std::vector<COLORREF> palette;
  if (bpp <= 8) {
    // A zero biClrUsed means a full table, such as 256 entries at 8 bits.
    size_t colours = ih.biClrUsed ? ih.biClrUsed : (1u << bpp);
    if (colours > (1u << bpp)) return false;
    size_t at = 14 + ih.biSize;
    if (at + colours * 4 > d.size()) return false;
    for (size_t i = 0; i < colours; ++i) {
      auto q = reinterpret_cast<const unsigned char*>(d.data() + at + i * 4);
      palette.push_back(RGB(q[2], q[1], q[0]));
    }
  }
  // File rows are padded to 32 bits: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16 bytes, one
  // of them padding.
  size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // The offset is tested first, so the subtraction cannot wrap below zero.
  if (fh.bfOffBits > d.size() || stride * height > d.size() - fh.bfOffBits) return false;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.bitsPixel = static_cast<WORD>(bpp);
  out.pixels.assign(static_cast<size_t>(width * height), 0);
  for (int64_t y = 0; y < height; ++y) {
    // Flips bottom-up files into top-down order: with height 3, output row 0 comes from file row
    // 2.
    auto row = reinterpret_cast<const unsigned char*>(d.data() + fh.bfOffBits +
                                                      stride * (bottomUp ? height - 1 - y : y));
    for (int64_t x = 0; x < width; ++x) {
      COLORREF c;
      if (bpp == 24 || bpp == 32) {
        const unsigned char* p = row + x * (bpp / 8);
        c = RGB(p[2], p[1], p[0]);
      } else {
        size_t bit = static_cast<size_t>(x) * bpp;
        // The leftmost pixel sits in the high bits. At 4 bits, x = 0 shifts by 4 and x = 1 shifts
        // by 0.
        unsigned v = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // A palette may be shorter than the depth allows. By now out is partly filled, so a caller
        // must discard it on false.
        if (v >= palette.size()) return false;
        c = palette[v];
      }
      out.pixels[static_cast<size_t>(y * width + x)] = c;
    }
  }
  return true;
}

// Reading and decoding happen before the lock is taken, so a slow file does not hold up other GDI
// calls.
HBITMAP LoadBmpFile(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  if (!in) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Bitmap b;
  if (!DecodeBmp(ss.str(), b)) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  return AddBitmap(std::move(b));
}

// The resolver is copied under the lock and called outside it, so other threads can go on using
// GDI while it runs. A missing resolver and an empty answer both count as resource not found.
HBITMAP LoadBitmapResource(HINSTANCE instance, LPCSTR name) {
  lx4::win32::BitmapResourceResolver resolver;
  {
    std::lock_guard lock(g_mutex);
    resolver = g_resolver;
  }
  std::string file = resolver ? resolver(instance, name) : std::string();
  if (file.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return LoadBmpFile(lx4::win32::NativePath(file));
}

}  // namespace

namespace lx4::win32 {

void SetBitmapResourceResolver(BitmapResourceResolver resolver) {
  std::lock_guard lock(g_mutex);
  g_resolver = std::move(resolver);
}

// Hands out a copy, so the caller can use the pixels after the bitmap is deleted. On false the
// outputs are left as they were.
bool GetBitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<COLORREF>& pixels) {
  std::lock_guard lock(g_mutex);
  Bitmap* b = FindBitmap(bitmap);
  if (!b) return false;
  width = b->width;
  height = b->height;
  pixels = b->pixels;
  return true;
}

// Expects rows from the top, the order of Bitmap::pixels, with exactly width * height entries.
HBITMAP CreateBitmapFromPixels(int width, int height, const std::vector<COLORREF>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  Bitmap b;
  b.width = width;
  b.height = height;
  b.bitsPixel = 24;
  b.pixels = pixels;
  return AddBitmap(std::move(b));
}

namespace detail {
bool HoldBitmap(HBITMAP bitmap) {
  std::lock_guard lock(g_mutex);
  Bitmap* b = FindBitmap(bitmap);
  if (!b || b->stock) return false;
  b->heldByClipboard = true;
  return true;
}
void ReleaseHeldBitmap(HBITMAP bitmap) {
  std::lock_guard lock(g_mutex);
  Bitmap* b = FindBitmap(bitmap);
  if (!b) return;
  b->heldByClipboard = false;
  // Erasing a selected bitmap now would leave its DC with a handle that names nothing.
  if (b->selectedIn) b->deleteWhenFree = true;
  else g_bitmaps.erase(bitmap);
}
}  // namespace detail
}  // namespace lx4::win32

extern "C" {

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadBitmapResource(instance, name);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP || !name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HBITMAP b = (flags & LR_LOADFROMFILE) ? LoadBmpFile(lx4::win32::NativePath(name))
                                        : LoadBitmapResource(instance, name);
  if (b && (cx || cy)) {
    std::lock_guard lock(g_mutex);
    Bitmap* bm = FindBitmap(b);
    // A zero cx or cy accepts the bitmap's own size in that direction. On a mismatch the bitmap
    // just registered is erased, because the caller gets no handle with which to delete it.
    if ((cx && cx != bm->width) || (cy && cy != bm->height)) {
      // Stretching on load is not modelled.
      g_bitmaps.erase(b);
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
  }
  return b;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 ||
      (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  Bitmap b;
  // A zero size becomes 1, so 0 by 5 gives a black 1 by 5 bitmap; bits is then not read.
  b.width = std::max(width, 1);
  b.height = std::max(height, 1);
  b.bitsPixel = static_cast<WORD>(bitsPerPixel);
  b.pixels.assign(static_cast<size_t>(b.width) * b.height, 0);
  if (bits && width && height) {
    // Rows as the word-aligned bitmap layout: 1 bit per pixel, or BGR(A) bytes.
    size_t stride = ((static_cast<size_t>(width) * bitsPerPixel + 15) / 16) * 2;
    // Rows here are padded to 16 bits, not 32 as in a .bmp file: 3 pixels at 24 bits take (72 +
    // 15) / 16 * 2 = 10 bytes, against 12 in DecodeBmp.
    auto data = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* row = data + stride * y;
        COLORREF c;
        if (bitsPerPixel == 1) c = ((row[x / 8] >> (7 - x % 8)) & 1) ? RGB(255, 255, 255) : 0;
        else {
          const unsigned char* p = row + x * (bitsPerPixel / 8);
          c = RGB(p[2], p[1], p[0]);
        }
        b.pixels[static_cast<size_t>(y) * width + x] = c;
      }
  }
  return AddBitmap(std::move(b));
}

// Always a colour bitmap: the surface a compatible DC draws on here is colour.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  std::lock_guard lock(g_mutex);
  // Both screen and memory DCs will do, but a null DC is refused, unlike in CreateCompatibleDC.
  if (!g_dcs.count(dc) || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bitmap b;
  b.width = std::max(width, 1);
  b.height = std::max(height, 1);
  b.bitsPixel = 32;
  b.pixels.assign(static_cast<size_t>(b.width) * b.height, 0);
  return AddBitmap(std::move(b));
}

int GetObjectA(HANDLE object, int size, LPVOID buffer) {
  std::lock_guard lock(g_mutex);
  Bitmap* b = FindBitmap(object);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  BITMAP bm{};
  bm.bmWidth = b->width;
  bm.bmHeight = b->height;
  // Describes the 16-bit-aligned layout that CreateBitmap reads, not the stored pixels: width 5 at
  // 1 bit gives 2 bytes.
  bm.bmWidthBytes = ((b->width * b->bitsPixel + 15) / 16) * 2;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = b->bitsPixel;
  std::memcpy(buffer, &bm, sizeof bm);
  return sizeof(BITMAP);
}

DWORD GetObjectType(HGDIOBJ object) {
  std::lock_guard lock(g_mutex);
  if (FindBitmap(object)) return OBJ_BITMAP;
  auto it = g_dcs.find(static_cast<HDC>(object));
  if (it != g_dcs.end()) return it->second.screen ? OBJ_DC : OBJ_MEMDC;
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(g_mutex);
  Bitmap* b = FindBitmap(object);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success but keeps the stock bitmap, since memory DCs may still refer to it.
  if (b->stock) return TRUE;
  if (b->selectedIn || b->heldByClipboard) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_bitmaps.erase(object);
  return TRUE;
}

// A successful call adds a new screen DC, which stays in g_dcs until ReleaseDC removes it.
// DeleteDC refuses screen DCs, and ReleaseDC refuses memory DCs.
HDC GetDC(HWND window) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  auto dc = static_cast<HDC>(NextHandle());
  g_dcs[dc] = DeviceContext{true, nullptr};
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  std::lock_guard lock(g_mutex);
  auto it = g_dcs.find(dc);
  if (it == g_dcs.end() || !it->second.screen) return 0;
  g_dcs.erase(it);
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  std::lock_guard lock(g_mutex);
  if (dc && !g_dcs.count(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto h = static_cast<HDC>(NextHandle());
  g_dcs[h] = DeviceContext{false, StockBitmap()};
  return h;
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard lock(g_mutex);
  auto it = g_dcs.find(dc);
  if (it == g_dcs.end() || it->second.screen) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Read before the erase, which makes the iterator invalid.
  HBITMAP selected = it->second.bitmap;
  g_dcs.erase(it);
  if (selected && selected != g_stockBitmap) Deselect(selected);
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard lock(g_mutex);
  auto it = g_dcs.find(dc);
  Bitmap* b = FindBitmap(object);
  if (it == g_dcs.end() || it->second.screen || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP previous = it->second.bitmap;
  // Must come before the selectedIn test, which would otherwise refuse a bitmap that is already in
  // this very DC.
  if (previous == object) return previous;
  if (!b->stock && b->selectedIn) {
    SetLastError(ERROR_INVALID_PARAMETER);  // already selected into another DC
    return nullptr;
  }
  if (!b->stock) b->selectedIn = dc;
  it->second.bitmap = static_cast<HBITMAP>(object);
  // If the clipboard has given up the previous bitmap, this deletes it, and the returned handle no
  // longer names a bitmap.
  if (previous != g_stockBitmap) Deselect(previous);
  return previous;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  std::lock_guard lock(g_mutex);
  Bitmap* d = BitmapOf(dest);
  if (!d) {
    SetLastError(g_dcs.count(dest) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // These two need no source, so src is not looked at. The loop bounds clip the rectangle to the
  // destination.
  if (rop == BLACKNESS || rop == WHITENESS) {
    COLORREF c = rop == BLACKNESS ? 0 : RGB(255, 255, 255);
    for (int j = std::max(0, y); j < std::min(d->height, y + height); ++j)
      for (int i = std::max(0, x); i < std::min(d->width, x + width); ++i)
        d->pixels[static_cast<size_t>(j) * d->width + i] = c;
    return TRUE;
  }
  if (rop != SRCCOPY) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Bitmap* s = BitmapOf(src);
  if (!s) {
    SetLastError(g_dcs.count(src) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::vector<COLORREF> copy = s->pixels;  // source and destination may be one bitmap
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      int sx = srcX + i, sy = srcY + j, dx = x + i, dy = y + j;
      // Clipping is done pixel by pixel, and a destination pixel without a source keeps its
      // colour. With srcX = -2 and width 5, columns x and x + 1 stay as they are.
      if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) continue;
      if (dx < 0 || dy < 0 || dx >= d->width || dy >= d->height) continue;
      d->pixels[static_cast<size_t>(dy) * d->width + dx] = copy[static_cast<size_t>(sy) * s->width + sx];
    }
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  std::lock_guard lock(g_mutex);
  Bitmap* b = BitmapOf(dc);
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
  return b->pixels[static_cast<size_t>(y) * b->width + x];
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  std::lock_guard lock(g_mutex);
  Bitmap* b = BitmapOf(dc);
  // The stock bitmap is shared between DCs, so a pixel set through one would show in the others.
  if (!b || b->stock || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
  // The mask keeps a stored colour distinct from CLR_INVALID, which GetPixel returns on failure.
  b->pixels[static_cast<size_t>(y) * b->width + x] = color & 0x00FFFFFF;
  return color & 0x00FFFFFF;
}

}  // extern "C"
