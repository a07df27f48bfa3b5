/*
 * Cuts bitmaps into frames of one width and keeps each as its own premultiplied image, painted
 * later by index at its own size. Create fixes the frame size and must succeed before Add takes
 * anything; DeleteImageList drops the frames and makes Create possible again. A handle is the
 * list's own address, looked up among the live lists before it is used.
 */
#include "ui/image_list.h"

#include "ui/qt_interop.h"

#include <QImage>

#include <unordered_set>
#include <vector>

IMPLEMENT_DYNAMIC(CImageList, CObject)

struct CImageList::Impl
{
    std::vector<QImage> images;
};

namespace
{
// Live image lists: a handle kept by a window after its list ended finds nothing. UI thread only.
std::unordered_set<const CImageList*>& Live()
{
    static std::unordered_set<const CImageList*> live;
    return live;
}
} // namespace

CImageList::CImageList() : m_impl(std::make_unique<Impl>())
{
    Live().insert(this);
}

CImageList::~CImageList()
{
    Live().erase(this);
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int, int)
{
    if (m_created || cx <= 0 || cy <= 0)
        return FALSE;
    m_size = CSize(cx, cy);
    m_flags = flags;
    m_impl->images.clear();
    m_created = true;
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    const bool was = m_created;
    m_impl->images.clear();
    m_created = false;
    m_size = CSize();
    m_flags = 0;
    return was;
}

int CImageList::Add(CBitmap* bitmap, CBitmap*)
{
    const QImage* src = bitmap ? ui_qt::ImageOf(*bitmap) : nullptr;
    if (!m_created || !src || src->isNull())
        return -1;
    const int first = GetImageCount();
    const bool alpha = (m_flags & 0x00FE) == ILC_COLOR32;
    // Only full-width frames are cut: a 50-pixel strip with 16-pixel frames gives three, at x = 0,
    // 16 and 32, and the last 2 pixels are dropped.
    for (int x = 0; x + m_size.cx <= src->width(); x += m_size.cx)
    {
        QImage slice = src->copy(x, 0, m_size.cx, std::min(m_size.cy, src->height()))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The detour through RGB32 discards the alpha, so the frame ends up opaque.
        if (!alpha)
            slice = slice.convertToFormat(QImage::Format_RGB32)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_impl->images.push_back(std::move(slice));
    }
    return GetImageCount() > first ? first : -1;
}

int CImageList::GetImageCount() const
{
    return int(m_impl->images.size());
}

BOOL CImageList::Draw(CDC* dc, int image, POINT pt, UINT) const
{
    if (!dc || image < 0 || image >= GetImageCount())
        return FALSE;
    const QImage& img = m_impl->images[size_t(image)];
    const CRect from(0, 0, img.width(), img.height());
    const CRect to(CPoint(pt.x, pt.y), CSize(img.width(), img.height()));
    return ui_qt::DrawImagePart(*dc, img, from, to, 255);
}

HIMAGELIST CImageList::GetSafeHandle() const
{
    return m_created ? reinterpret_cast<HIMAGELIST>(const_cast<CImageList*>(this)) : nullptr;
}

CImageList* CImageList::FromHandle(HIMAGELIST list)
{
    // Until Live() confirms the address it is only compared, not followed, so a handle to a
    // destroyed list is not dereferenced here.
    auto* p = reinterpret_cast<CImageList*>(list);
    return Live().count(p) && p->m_created ? p : nullptr;
}
