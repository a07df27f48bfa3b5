// Image lists: equally sized images cut from bitmaps, drawn by index (tab icons).
#pragma once

#include "ui/gdi.h"

#include <memory>

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

enum : UINT
{
    ILC_MASK = 0x0001,
    ILC_COLOR = 0x0000,
    ILC_COLOR4 = 0x0004,
    ILC_COLOR8 = 0x0008,
    ILC_COLOR16 = 0x0010,
    ILC_COLOR24 = 0x0018,
    ILC_COLOR32 = 0x0020,
};

enum : UINT
{
    ILD_NORMAL = 0x0000,
    ILD_TRANSPARENT = 0x0001,
};

class CImageList : public CObject
{
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList();
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Images of cx x cy; only ILC_COLOR32 keeps the bitmaps' alpha, other depths draw them opaque.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    // Cuts the bitmap into images of the list's width from the left (a last narrower slice is dropped);
    // returns the index of the first, -1 when nothing was added.
    int Add(CBitmap* bitmap, CBitmap* mask = nullptr);
    int GetImageCount() const;
    CSize GetImageSize() const { return m_size; }
    UINT GetFlags() const { return m_flags; }
    BOOL Draw(CDC* dc, int image, POINT pt, UINT style = ILD_NORMAL) const;
    // The handle stays the same while this object lives, across DeleteImageList and Create.
    HIMAGELIST GetSafeHandle() const;
    static CImageList* FromHandle(HIMAGELIST list);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    CSize m_size;
    UINT m_flags = 0;
    bool m_created = false;
};
