// The visual manager's services: parent backgrounds under skinned controls, the background texture,
// the dialog frame, solid fills and the screen metrics.
#include "controls/visual_manager.h"

#include "controls/visual_manager_skin.h"
#include "ui/shell.h"

#include <cstdlib>

using namespace vm_skin;

void CVisualManager::FillSolidRect(CDC* dc, COLORREF colour, CRect rect)
{
    if (!dc)
        return;
    CBrush brush(colour);
    dc->FillRect(&rect, &brush);
}

bool CVisualManager::HasBackgroundTexture()
{
    return Frames("background_texture") >= 1 && m_imgBackgroundTexture.IsValid();
}

bool CVisualManager::DrawBackgroundTexture(CDC* dc, CWnd* wnd, CRect rect)
{
    if (!dc || !HasBackgroundTexture())
        return false;
    const CSize tile = m_imgBackgroundTexture.GetImageSize();
    if (tile.cx <= 0 || tile.cy <= 0)
        return false;
    // Tiles line up with the main window's client origin, so neighbouring windows join seamlessly.
    CPoint origin(rect.left, rect.top);
    CWnd* main = AfxGetMainWnd();
    if (wnd && main && wnd != main)
        wnd->MapWindowPoints(main, &origin, 1);
    const int dx = ((origin.x % tile.cx) + tile.cx) % tile.cx;
    const int dy = ((origin.y % tile.cy) + tile.cy) % tile.cy;
    for (int x = rect.left - dx; x < rect.right; x += tile.cx)
        for (int y = rect.top - dy; y < rect.bottom; y += tile.cy)
            m_imgBackgroundTexture.Draw(dc, CRect(x, y, x + tile.cx, y + tile.cy), 0);
    return true;
}

CDC* CVisualManager::GetParentBackgroundDC(BOOL force, CDC* dc, CWnd* wnd, CRect rect, void*, int, int)
{
    auto* skinned = dynamic_cast<ISkinnedWindow*>(wnd);
    if (!skinned)
        return nullptr;
    switch (skinned->GetSkinnedKind())
    {
    case ISkinnedWindow::kPageView:
    case ISkinnedWindow::kModalDialog:
    case ISkinnedWindow::kPropertyPage:
        return skinned->GetBackgroundDC(force, dc, rect);
    default:
        return nullptr;
    }
}

bool CVisualManager::DrawParentBackground(CWnd* control, CDC* dc)
{
    if (!control || !dc)
        return false;
    CWnd* parent = control->GetParent();
    if (!parent)
        return false;
    CRect rect;
    control->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    CDC* parentDC = parent->GetDC();
    if (!parentDC)
        return false;
    // The parent's background covers its whole client area; the control's part is copied out of it. Asked
    // with the control's own rectangle, a control reaching past the parent would rebuild it that small.
    CRect client;
    parent->GetClientRect(&client);
    CDC* background = GetParentBackgroundDC(FALSE, parentDC, parent, client);
    if (background)
        dc->BitBlt(0, 0, rect.Width(), rect.Height(), background, rect.left, rect.top, SRCCOPY);
    parent->ReleaseDC(parentDC);
    return background != nullptr;
}

void CVisualManager::DrawDialogFrame(CDC* dc, const CRect* rect)
{
    if (!dc || !rect)
        return;
    const int W = rect->Width(), H = rect->Height();
    const CSize tl = m_imgDlgFrame[kDlgTopLeft].GetImageSize();
    const CSize t = m_imgDlgFrame[kDlgTop].GetImageSize();
    const CSize tr = m_imgDlgFrame[kDlgTopRight].GetImageSize();
    const CSize l = m_imgDlgFrame[kDlgLeft].GetImageSize();
    const CSize r = m_imgDlgFrame[kDlgRight].GetImageSize();
    const CSize bl = m_imgDlgFrame[kDlgBottomLeft].GetImageSize();
    // The bottom row takes its column widths from the top corners and its height from the bottom-left
    // piece; it is drawn over the side pieces, which run to the bottom.
    m_imgDlgFrame[kDlgTopLeft].Draw(dc, CRect(0, 0, tl.cx, tl.cy), 0);
    m_imgDlgFrame[kDlgTop].Draw(dc, CRect(tl.cx, 0, W - tr.cx, t.cy), 0);
    m_imgDlgFrame[kDlgTopRight].Draw(dc, CRect(W - tr.cx, 0, W, tr.cy), 0);
    m_imgDlgFrame[kDlgLeft].Draw(dc, CRect(0, tl.cy, l.cx, H), 0);
    m_imgDlgFrame[kDlgRight].Draw(dc, CRect(W - r.cx, tr.cy, W, H), 0);
    m_imgDlgFrame[kDlgBottomLeft].Draw(dc, CRect(0, H - bl.cy, tl.cx, H), 0);
    m_imgDlgFrame[kDlgBottom].Draw(dc, CRect(tl.cx, H - bl.cy, W - tr.cx, H), 0);
    m_imgDlgFrame[kDlgBottomRight].Draw(dc, CRect(W - tr.cx, H - bl.cy, W, H), 0);
}

namespace
{
BOOL KeepLargestMonitor(HMONITOR, HDC, LPRECT monitor, LPARAM data)
{
    auto* manager = reinterpret_cast<CVisualManager*>(data);
    if (manager && monitor)
        CVisualManager::MeasureMonitor(manager->m_rectScreen, *monitor);
    return TRUE;
}
} // namespace

void CVisualManager::MeasureMonitor(CRect& screen, const RECT& monitor)
{
    const int width = std::abs(int(monitor.right - monitor.left));
    const int height = std::abs(int(monitor.bottom - monitor.top));
    // Either dimension larger takes both from this monitor.
    if (width > screen.Width() || height > screen.Height())
        screen = CRect(0, 0, width, height);
}

void CVisualManager::GetWorkingSize(CRect* out)
{
    if (m_rectScreen.Width() == 0)
        EnumDisplayMonitors(nullptr, nullptr, &KeepLargestMonitor, reinterpret_cast<LPARAM>(this));
    if (!out)
        return;
    if (m_rectScreen.Width() < kWorkingWidth || m_rectScreen.Height() < kWorkingHeight)
        *out = CRect(0, 0, m_rectScreen.Width(), m_rectScreen.Height());
    else
        *out = CRect(0, 0, kWorkingWidth, kWorkingHeight);
}

bool CVisualManager::IsSmallScreen()
{
    CRect size;
    GetWorkingSize(&size);
    return size.Height() < kWorkingHeight;
}

int& CVisualManager::ScreenDpi()
{
    static int dpi = 0;
    return dpi;
}

int CVisualManager::ScaleForDpi(int& value, bool toDevice)
{
    int& dpi = ScreenDpi();
    if (dpi == 0)
        dpi = GetScreenDpiX();
    if (dpi != 96 && dpi != 0)
        value = toDevice ? value * dpi / 96 : value * 96 / dpi;
    return value;
}
