/*
 * Paints one frame of a picture strip over a copy of what lies behind the control, putting both
 * together in a memory bitmap so that the screen receives one finished blit. SetImage loads the
 * strip and fits the window to one frame; the timer then moves the frame index on and asks for a
 * repaint without an erase. The background copy made by the first paint serves those repaints
 * until StopAnimation, the destructor or an erase in transparent mode drops it.
 */
#include "controls/pellora_image_static.h"

#include <algorithm>

#include "controls/parent_background.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"

IMPLEMENT_DYNAMIC(CPelloraImageStatic, CStatic)

BEGIN_MESSAGE_MAP(CPelloraImageStatic, CStatic)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPelloraImageStatic::CPelloraImageStatic()
    : m_clrBackground(SkinColor("dialog_background", RGB(240, 251, 255)))
{
}

CPelloraImageStatic::~CPelloraImageStatic()
{
    if (IsWindow())
        KillTimer(kAnimationTimer);
    ReleaseCache();
}

void CPelloraImageStatic::SetImage(int frameCount, const std::u16string& imagePath, bool centre)
{
    if (imagePath.empty())
        return;
    // A count of zero or less becomes 1, so frames - 1 below is a valid index.
    const int frames = std::max(1, frameCount);
    LoadSkinStrip(m_strip, imagePath, frames);
    m_nFrameCount = frames;
    // A shorter strip must not leave the index past its end: index 7 with a new strip of 4 frames
    // becomes 3.
    m_nFrameIndex = std::min(m_nFrameIndex, frames - 1);
    m_bHasImage = true;
    if (!IsWindow())
        return;
    const CSize frame = m_strip.GetImageSize();
    CRect r;
    GetWindowRect(&r);
    // MoveWindow takes a child's position in the parent's client coordinates, while GetWindowRect
    // gave screen ones.
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&r);
    int x = r.left;
    int y = r.top;
    if (centre)
    {
        // A 100-pixel control and a 40-pixel frame shift the left edge by 30; a larger frame gives
        // a negative shift, which keeps the centre too.
        x += (r.Width() - frame.cx) / 2;
        y += (r.Height() - frame.cy) / 2;
    }
    MoveWindow(x, y, frame.cx, frame.cy);
}

void CPelloraImageStatic::StartAnimation(UINT interval)
{
    SetTimer(kAnimationTimer, interval);
}

void CPelloraImageStatic::StopAnimation()
{
    KillTimer(kAnimationTimer);
    m_nFrameIndex = 0;
    Invalidate(TRUE);
    ReleaseCache();
}

void CPelloraImageStatic::SetBackgroundColor(COLORREF colour, bool transparent)
{
    m_clrBackground = colour;
    m_bTransparent = transparent;
}

void CPelloraImageStatic::OnTimer(UINT_PTR id)
{
    if (id != kAnimationTimer)
        return;
    // With 4 frames the index runs 0, 1, 2, 3, 0; before SetImage the count is 0 and the index
    // stays at 0.
    if (++m_nFrameIndex >= m_nFrameCount)
        m_nFrameIndex = 0;
    // No erase here: in transparent mode OnEraseBkgnd would drop the cached background at every
    // step.
    Invalidate(FALSE);
}

BOOL CPelloraImageStatic::OnEraseBkgnd(CDC* dc)
{
    if (m_bTransparent)
        ReleaseCache();
    else if (dc)
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, m_clrBackground);
    }
    return BOOL(Default());
}

void CPelloraImageStatic::ReleaseCache()
{
    if (!m_pBackgroundCache)
        return;
    // GDI does not delete a bitmap that is still selected into a device context, so the previous
    // one goes back in first.
    m_pBackgroundCache->SelectObject(m_pPreviousBitmap);
    m_pBackgroundCache.reset();
    m_cacheBitmap.DeleteObject();
    m_pPreviousBitmap = nullptr;
}

void CPelloraImageStatic::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc)
        return;
    const CRect item(dis->rcItem);
    CRect client;
    GetClientRect(&client);
    if (!m_pBackgroundCache)
    {
        m_pBackgroundCache = std::make_unique<CDC>();
        m_pBackgroundCache->CreateCompatibleDC(dc);
        m_cacheBitmap.CreateCompatibleBitmap(dc, client.Width(), client.Height());
        m_pPreviousBitmap = m_pBackgroundCache->SelectObject(&m_cacheBitmap);
        // A skinned parent hands over its own background; any other shows what it painted there.
        CVisualManager* vm = dynamic_cast<CVisualManager*>(GetVisualManager());
        if (!vm || !vm->DrawParentBackground(this, m_pBackgroundCache.get()))
            CopyPixelsUnder(this, dc, client, m_pBackgroundCache.get());
    }

    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateBitmap32(item.Width(), item.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.SetBkMode(TRANSPARENT);
    mem.FillSolidRect(0, 0, item.Width(), item.Height(), m_clrBackground);
    mem.BitBlt(0, 0, client.Width(), client.Height(), m_pBackgroundCache.get(), 0, 0, SRCCOPY);
    if (m_bHasImage && m_strip.IsValid())
    {
        const CSize frame = m_strip.GetImageSize();
        // Stretched along an axis where the control is larger than the frame, else placed at its start.
        const int horz = item.Width() > frame.cx ? CBCGPToolBarImages::ImageAlignHorzStretch
                                                 : CBCGPToolBarImages::ImageAlignHorzLeft;
        const int vert = item.Height() > frame.cy ? CBCGPToolBarImages::ImageAlignVertStretch
                                                  : CBCGPToolBarImages::ImageAlignVertTop;
        m_strip.DrawEx(&mem, CRect(0, 0, item.Width(), item.Height()), m_nFrameIndex, horz, vert);
    }
    dc->BitBlt(item.left, item.top, item.Width(), item.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}
