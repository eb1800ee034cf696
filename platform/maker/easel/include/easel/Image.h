// MVImage and MVImageList: bitmaps of the resource modules, found by number, for
// pictures, picture buttons and the items of lists and trees.
#pragma once

#include <plinth/MVTypes.h>
#include <win32/types.h>

#include <memory>
#include <string>
#include <vector>

class MVImage {
public:
    // source 1: the bitmap of that number in the loaded resource modules (the only
    // source there is; any other makes an image that did not load).
    MVImage(unsigned short bitmapId, int source);
    MVImage(const MVImage&) = delete;
    MVImage& operator=(const MVImage&) = delete;
    virtual ~MVImage();

    // FALSE when the bitmap was not found or is not a bitmap file.
    MVBool IsValid() const { return m_valid; }
    unsigned short GetBitmapId() const { return m_bitmapId; }
    // Index within its image list, -1 for a whole bitmap.
    int GetIndex() const { return m_index; }
    long GetWidth() const { return m_width; }
    long GetHeight() const { return m_height; }
    const std::string& GetPath() const { return m_path; }
    // The image's own bitmap (its part of the whole for an image of a list), owned by
    // the image; null when the image did not load.
    HBITMAP GetHDIB() const { return m_hDIB; }

private:
    friend class MVImageList;
    MVImage(const MVImage& whole, int index, long width);

    unsigned short m_bitmapId;
    int m_index = -1;
    bool m_valid = false;
    long m_width = 0;
    long m_height = 0;
    std::string m_path;
    HBITMAP m_hDIB = nullptr;
};

class MVImageList {
public:
    // The bitmap cut into images of imageWidth pixels (16 or 48), left to right.
    MVImageList(unsigned short bitmapId, int imageWidth);
    virtual ~MVImageList() = default;

    MVBool IsValid() const { return m_valid; }
    unsigned short GetBitmapId() const { return m_bitmapId; }
    int GetImageWidth() const { return m_imageWidth; }
    int GetImageCount() const { return (int)m_images.size(); }
    // The image at index, owned by the list; null outside the list.
    const MVImage* GetImage(int index) const;

private:
    unsigned short m_bitmapId;
    int m_imageWidth;
    bool m_valid = false;
    std::vector<std::unique_ptr<MVImage>> m_images;
};
