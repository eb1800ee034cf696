// Images from the bitmap files of the resource modules; an image list cuts one
// bitmap into equal images from left to right.
#include <easel/Image.h>
#include <plinth/MVModule.h>
#include <win32/platform.h>
#include <win32/wingdi.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

// Finds a resource bitmap by its id, reads just the header for the size, and describes an image as
// an index and a width within that file; no pixels are decoded here. An image list measures the
// whole bitmap once and then makes one entry per full image width, each sharing its path and
// height.
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t Le16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Reads the size of a Windows bitmap file; false when it is not one.
bool ReadBitmapSize(const std::string& path, long& width, long& height)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char h[26] = {};
    if (!in.read((char*)h, sizeof h))
        return false;
    if (h[0] != 'B' || h[1] != 'M')
        return false;
    // The info header's own size tells the layout: 12 bytes means 16-bit unsigned width and
    // height, 40 or more means 32-bit signed ones.
    uint32_t info = Le32(h + 14);
    if (info == 12) {
        width = Le16(h + 18);
        height = Le16(h + 20);
    } else if (info >= 40) {
        width = (int32_t)Le32(h + 18);
        // A negative height marks rows stored from the top down, so the magnitude is the size.
        height = std::labs((int32_t)Le32(h + 22));
    } else
        return false;
    return width > 0 && height > 0;
}

} // namespace

MVImage::MVImage(unsigned short bitmapId, int source) : m_bitmapId(bitmapId)
{
    MVString path;
    if (source != 1 || !MVFindBitmapPath(bitmapId, path))
        return;
    m_path = path.str();
    m_valid = ReadBitmapSize(m_path, m_width, m_height);
    if (m_valid)
        m_hDIB = (HBITMAP)LoadImageA(nullptr, m_path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
}

MVImage::~MVImage()
{
    if (m_hDIB)
        DeleteObject(m_hDIB);
}

MVImage::MVImage(const MVImage& whole, int index, long width)
    : m_bitmapId(whole.m_bitmapId), m_index(index), m_valid(true), m_width(width), m_height(whole.m_height),
      m_path(whole.m_path)
{
    // The image's own part of the whole bitmap, so that it can be drawn alone.
    int wholeWidth = 0, height = 0;
    std::vector<COLORREF> pixels;
    if (!whole.m_hDIB || !lx4::win32::GetBitmapPixels(whole.m_hDIB, wholeWidth, height, pixels))
        return;
    std::vector<COLORREF> part;
    part.reserve((size_t)width * (size_t)height);
    for (int y = 0; y < height; ++y)
        for (long x = index * width; x < (index + 1) * width && x < wholeWidth; ++x)
            part.push_back(pixels[(size_t)y * (size_t)wholeWidth + (size_t)x]);
    if ((long)part.size() == width * height)
        m_hDIB = lx4::win32::CreateBitmapFromPixels((int)width, height, part);
}

MVImageList::MVImageList(unsigned short bitmapId, int imageWidth) : m_bitmapId(bitmapId), m_imageWidth(imageWidth)
{
    if (imageWidth != 16 && imageWidth != 48)
        return;
    MVImage whole(bitmapId, 1);
    if (!whole.IsValid() || whole.GetWidth() < imageWidth)
        return;
    // A remainder narrower than one image is dropped: a width of 100 with images of 48 gives 2.
    int count = (int)(whole.GetWidth() / imageWidth);
    for (int i = 0; i < count; ++i)
        m_images.push_back(std::unique_ptr<MVImage>(new MVImage(whole, i, imageWidth)));
    m_valid = true;
}

const MVImage* MVImageList::GetImage(int index) const
{
    if (index < 0 || index >= (int)m_images.size())
        return nullptr;
    return m_images[index].get();
}
