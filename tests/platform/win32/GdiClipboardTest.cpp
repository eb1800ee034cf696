// Bitmaps from .bmp files, memory DCs with BitBlt, and the clipboard's bitmap.
#include "TempHome.h"

#include <win32/windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds small bitmap files byte by byte and checks what the GDI and clipboard calls make of them.
// Bmp lays out the bytes from a colour function, Write saves them in the test's temporary home,
// and LoadImageA or LoadBitmapA turns the file into a handle whose pixels are checked against that
// function. The clipboard test needs no file and makes its bitmap straight from pixels. Bitmaps
// must be unselected before they are deleted, and the resource resolver has to be cleared before
// the path it refers to goes away.
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
// Appends the value's own bytes in host order, which gives the little-endian fields of a .bmp on a
// little-endian host.
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A bottom-up .bmp whose pixel (x, y) has colour colour(x, y); paletted files
// take the palette index from the blue part, and palette entry i is (i, 255 - i, 7).
std::string Bmp(int w, int h, int bpp, COLORREF (*colour)(int, int)) {
  // Rows are padded to a multiple of four bytes: 5 pixels at 4 bits are 20 bits, (20 + 31) / 32 =
  // 1, so 4 bytes; at 8 bits they take 8 bytes.
  int stride = ((w * bpp + 31) / 32) * 4;
  int colours = bpp == 24 ? 0 : 1 << bpp;
  int paletteSize = colours * 4;
  std::string s = "BM";
  Put32(s, 14 + 40 + paletteSize + stride * h);
  Put32(s, 0);
  // The pixels start after both headers and the palette: 54 for 24 bits, 54 + 256 * 4 = 1078 for 8
  // bits.
  Put32(s, 14 + 40 + paletteSize);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(h));
  Put16(s, 1);
  Put16(s, static_cast<uint16_t>(bpp));
  // Zero in these six header fields means uncompressed pixels and, for paletted files, a full
  // palette of 1 << bpp entries.
  for (int i = 0; i < 6; ++i) Put32(s, 0);
  // Stored low byte first, this gives blue, green, red and a zero, the order of a palette entry.
  for (int i = 0; i < colours; ++i) Put32(s, static_cast<uint32_t>((i << 16) | ((255 - i) << 8) | 7));
  // A positive height in the header means the bottom row comes first.
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      COLORREF c = colour(x, y);
      if (bpp == 24) {
        row += static_cast<char>(GetBValue(c));
        row += static_cast<char>(GetGValue(c));
        row += static_cast<char>(GetRValue(c));
      } else if (bpp == 8) {
        row += static_cast<char>(GetBValue(c));  // the palette index
      } else if (x % 2 == 0) {
        row += static_cast<char>(GetBValue(c) << 4);  // two 4-bit indexes a byte, high first
      } else {
        // An odd pixel fills the low half of the byte its left neighbour began, so row.back()
        // exists here. Indexes must stay below 16 or they would spill into that neighbour.
        row.back() = static_cast<char>(row.back() | GetBValue(c));
      }
    }
    // The row is never longer than the stride, so this only adds padding.
    row.resize(static_cast<size_t>(stride), '\0');
    s += row;
  }
  return s;
}

std::string Write(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir + "/" + name;
  // The unnamed stream closes at the end of the statement, so the file is complete before its path
  // is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

COLORREF FaceColour(int x, int y) { return RGB(x / 32, y, 200); }  // each 32-pixel face its own red

}  // namespace

TEST(Gdi, FaceCutFromAStripAtItsOffset) {
  TempHome home;
  std::string path = Write(home.path(), "strip.bmp", Bmp(352, 16, 24, FaceColour));
  auto strip = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_TRUE(strip);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(strip, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 352);
  EXPECT_EQ(bm.bmHeight, 16);
  // The strip holds 11 faces side by side: 352 / 11 = 32, the width FaceColour counts in.
  int faceWidth = bm.bmWidth / 11;

  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  // The previous object is kept because selecting it again is how the strip is released from the
  // DC.
  HGDIOBJ oldFrom = SelectObject(from, strip);
  HBITMAP face = CreateCompatibleBitmap(screen, faceWidth, bm.bmHeight);
  HGDIOBJ oldTo = SelectObject(to, face);
  // Copying starts at x = 320, so (31, 15) in the target is (351, 15) in the strip and its red is
  // 351 / 32 = 10.
  ASSERT_TRUE(BitBlt(to, 0, 0, faceWidth, bm.bmHeight, from, 10 * faceWidth, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(to, 0, 0), RGB(10, 0, 200));
  EXPECT_EQ(GetPixel(to, 31, 15), RGB(10, 15, 200));
  EXPECT_FALSE(DeleteObject(strip));  // still selected
  // Both bitmaps must leave their DCs first, or the deletions at the end would be refused like the
  // one above.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(DeleteObject(strip));
  EXPECT_TRUE(DeleteObject(face));
}

TEST(Gdi, ReadsPalettedFilesAndRefusesDamagedOnes) {
  TempHome home;
  // The largest index is 4 * 3 + 1 = 13, which still fits in 4 bits.
  auto index = [](int x, int y) -> COLORREF { return RGB(0, 0, x * 3 + y); };
  for (int bpp : {8, 4}) {
    std::string path = Write(home.path(), "pal.bmp", Bmp(5, 2, bpp, index));
    auto bmp = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_TRUE(bmp) << bpp;
    int w, h;
    std::vector<COLORREF> pixels;
    ASSERT_TRUE(lx4::win32::GetBitmapPixels(bmp, w, h, pixels));
    // Pixels come back top row first, at y * 5 + x, although the file stores the bottom row first.
    EXPECT_EQ(pixels[3], RGB(9, 255 - 9, 7)) << bpp;       // top row, x = 3
    EXPECT_EQ(pixels[5 + 4], RGB(13, 255 - 13, 7)) << bpp;  // second row, x = 4
    DeleteObject(bmp);
  }

  std::string cut = Bmp(5, 2, 24, FaceColour);
  // The header still promises two rows of 16 bytes, so the pixel data now ends 4 bytes early.
  cut.resize(cut.size() - 4);
  std::string bad = Write(home.path(), "cut.bmp", cut);
  EXPECT_EQ(LoadImageA(nullptr, bad.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
}

TEST(Gdi, LoadBitmapAsksTheResourceResolver) {
  TempHome home;
  std::string path = Write(home.path(), "res.bmp", Bmp(4, 4, 24, FaceColour));
  lx4::win32::SetBitmapResourceResolver([&](HINSTANCE, LPCSTR name) {
    return IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) == 4500 ? path : std::string();
  });
  HBITMAP found = LoadBitmapA(nullptr, MAKEINTRESOURCEA(4500));
  EXPECT_TRUE(found);
  EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(4501)), nullptr);
  DeleteObject(found);
  // The resolver holds a reference to the local path, so it must not outlive this test.
  lx4::win32::SetBitmapResourceResolver(nullptr);
}

TEST(Clipboard, BitmapRoundTripAndOwnership) {
  HBITMAP bmp = lx4::win32::CreateBitmapFromPixels(2, 1, {RGB(1, 2, 3), RGB(4, 5, 6)});
  // A refused call leaves the bitmap with the caller, which is why the same handle can be offered
  // again below.
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bmp), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // one opener at a time
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_EQ(SetClipboardData(CF_BITMAP, bmp), bmp);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(DeleteObject(bmp));  // the clipboard owns it now

  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle stays the clipboard's property, so the test reads it but does not delete it.
  auto got = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  int w, h;
  std::vector<COLORREF> pixels;
  ASSERT_TRUE(lx4::win32::GetBitmapPixels(got, w, h, pixels));
  EXPECT_EQ(pixels, (std::vector<COLORREF>{RGB(1, 2, 3), RGB(4, 5, 6)}));
  EXPECT_EQ(SetClipboardData(CF_TEXT, got), nullptr);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(lx4::win32::GetBitmapPixels(bmp, w, h, pixels));  // emptying deleted it
}
