// Device contexts: the painter over an image, selection, saved states, clipping, colours, the viewport
// origin and the window DCs.
#include "bridge.h"
#include "dc_state.h"

#include <mutex>
#include <unordered_map>

using namespace ui_detail;

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

CDC::CDC() : m_state(std::make_unique<State>())
{
    // A new QImage has undefined pixels, so the stock image is filled before a memory DC can show
    // it.
    m_state->stock.fill(Qt::black);
}

CDC::~CDC()
{
    // The painter must leave the shared table before the state that holds it is destroyed.
    End();
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    End();
    m_memory = true;
    m_attached = true;
    m_bitmap = nullptr;
    // As in Win32, a new memory DC draws on a stock bitmap until another is selected. The DC
    // passed in is not consulted.
    m_image = &m_state->stock;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    End();
    m_selectedImage.reset();
    m_attached = false;
    m_image = nullptr;
    m_bitmap = nullptr;
    return TRUE;
}

namespace
{
// The DC painter on each image. An image takes one painter at a time, while Win32 lets several DCs draw on
// one window or bitmap: a DC that starts drawing ends the painter of the one before, which begins again
// at its own next drawing call.
std::mutex g_paintersLock;
// Holds a pointer to a painter that lives in a DC's state, so Begin adds the entry and End or
// EndPaintingOn must remove it.
std::unordered_map<const QPaintDevice*, QPainter*> g_painters;
} // namespace

void ui_detail::EndPaintingOn(const QImage* image)
{
    std::lock_guard lock(g_paintersLock);
    auto it = g_painters.find(image);
    if (it == g_painters.end())
        return;
    QPainter* other = it->second;
    g_painters.erase(it);
    if (other->isActive())
        other->end();
}

// Opens the painter on first need. It does nothing if one is active or there is no image to draw
// on.
void CDC::Begin()
{
    QPainter& p = m_state->painter;
    if (p.isActive() || !m_image || m_image->isNull())
        return;
    // Done before the lock below is taken: EndPaintingOn locks the same mutex, which is not
    // recursive.
    EndPaintingOn(m_image);
    if (!p.begin(m_image))
        return;
    {
        std::lock_guard lock(g_paintersLock);
        g_painters[m_image] = &p;
    }
    // A fresh painter has no clip or translation, so the DC's own are put back each time.
    ApplyClip();
}

void CDC::End()
{
    if (!m_state || !m_state->painter.isActive())
        return;
    QPainter& p = m_state->painter;
    {
        std::lock_guard lock(g_paintersLock);
        // The device is read before p.end(), which clears it. The entry goes just if it is still
        // this painter's, so another DC's entry stays.
        auto it = g_painters.find(p.device());
        if (it != g_painters.end() && it->second == &p)
            g_painters.erase(it);
    }
    p.end();
}

void CDC::ApplyClip()
{
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return;
    // The clip is kept in device pixels, so it is set without a transform and the origin is
    // applied after it. In the other order an origin of (10, 20) would shift the clip by that much
    // too.
    p.resetTransform();
    if (m_state->clip)
        p.setClipRegion(*m_state->clip);
    else
        p.setClipping(false);
    p.translate(m_origin.x, m_origin.y);
    p.setRenderHint(QPainter::Antialiasing, false);
}

int CDC::SaveDC()
{
    m_state->saved.push_back(
        {m_state->clip, m_origin, m_textColour, m_bkColour, m_bkMode, m_stretchMode, m_font, m_brush, m_pen});
    // Levels count from 1, so the first save returns 1.
    return int(m_state->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    auto& stack = m_state->saved;
    // After three saves, -1 gives index 2, the latest, and 2 gives index 1, which drops levels 2
    // and 3. Zero gives -1 and fails.
    int index = saved < 0 ? int(stack.size()) + saved : saved - 1;
    if (index < 0 || index >= int(stack.size()))
        return FALSE;
    // A copy, because the resize below destroys this entry.
    const State::Saved s = stack[std::size_t(index)];
    stack.resize(std::size_t(index));
    m_state->clip = s.clip;
    m_origin = s.origin;
    m_textColour = s.text;
    m_bkColour = s.bk;
    m_bkMode = s.bkMode;
    m_stretchMode = s.stretch;
    m_font = s.font;
    m_brush = s.brush;
    m_pen = s.pen;
    ApplyClip();
    return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    if (!m_memory)
        return nullptr;
    CBitmap* old = m_bitmap;
    // The painter must close before the image changes, or it would go on drawing on the old one,
    // which may be freed below.
    End();
    if (bitmap && ui_qt::ImageOf(*bitmap))
    {
        m_bitmap = bitmap;
        // m_selectedImage holds the image while it is selected; m_image is a plain pointer to it.
        m_selectedImage = ui_qt::SharedImageOf(*bitmap);
        m_image = m_selectedImage.get();
    }
    else
    {
        m_bitmap = nullptr;
        m_selectedImage.reset();
        m_image = &m_state->stock;
    }
    return old;
}

CFont* CDC::SelectObject(CFont* font)
{
    // Fonts, brushes and pens are kept as bare pointers that the DC does not own, so they must
    // outlive their selection.
    CFont* old = m_font;
    m_font = font;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* old = m_brush;
    m_brush = brush;
    return old;
}

CPen* CDC::SelectObject(CPen* pen)
{
    CPen* old = m_pen;
    m_pen = pen;
    return old;
}

// Finds the real type and calls the matching overload. Null fails the casts and returns null,
// changing nothing.
CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    if (auto* b = dynamic_cast<CBitmap*>(object))
        return SelectObject(b);
    if (auto* f = dynamic_cast<CFont*>(object))
        return SelectObject(f);
    if (auto* b = dynamic_cast<CBrush*>(object))
        return SelectObject(b);
    if (auto* p = dynamic_cast<CPen*>(object))
        return SelectObject(p);
    return nullptr;
}

int CDC::GetDeviceCaps(int index) const
{
    switch (index)
    {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return 32;
    case HORZRES:
        return m_image ? m_image->width() : 0;
    case VERTRES:
        return m_image ? m_image->height() : 0;
    default:
        return 0;
    }
}
namespace
{
QRegion WholeDevice(const QImage* img)
{
    return img ? QRegion(0, 0, img->width(), img->height()) : QRegion();
}
} // namespace

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    QRegion rect(ToQRect(CRect(l + m_origin.x, t + m_origin.y, r + m_origin.x, b + m_origin.y)));
    // Arguments are logical and the clip is in device pixels, hence the added origin. Without a
    // clip the whole image is the starting area.
    m_state->clip = m_state->clip ? m_state->clip->intersected(rect) : rect.intersected(WholeDevice(m_image));
    ApplyClip();
    return RegionKind(*m_state->clip);
}

int CDC::ExcludeClipRect(int l, int t, int r, int b)
{
    QRegion rect(ToQRect(CRect(l + m_origin.x, t + m_origin.y, r + m_origin.x, b + m_origin.y)));
    m_state->clip = (m_state->clip ? *m_state->clip : WholeDevice(m_image)).subtracted(rect);
    ApplyClip();
    return RegionKind(*m_state->clip);
}

int CDC::SelectClipRgn(CRgn* region)
{
    if (!region)
        m_state->clip.reset();
    else
        m_state->clip = ui_qt::RegionOf(*region);
    ApplyClip();
    return m_state->clip ? RegionKind(*m_state->clip) : SIMPLEREGION;
}

int CDC::SelectClipRgn(CRgn* region, int mode)
{
    // A null region removes the clip whatever the mode.
    if (mode == RGN_COPY || !region)
        return mode == RGN_COPY || !region ? SelectClipRgn(region) : RGN_ERROR;
    const QRegion current = m_state->clip ? *m_state->clip : WholeDevice(m_image);
    const QRegion& r = ui_qt::RegionOf(*region);
    switch (mode)
    {
    case RGN_AND:
        m_state->clip = current.intersected(r);
        break;
    case RGN_OR:
        // Without a clip everything is visible already.
        m_state->clip = m_state->clip ? current.united(r) : current;
        break;
    case RGN_XOR:
        m_state->clip = current.xored(r);
        break;
    case RGN_DIFF:
        m_state->clip = current.subtracted(r);
        break;
    default:
        return RGN_ERROR;
    }
    ApplyClip();
    return RegionKind(*m_state->clip);
}

int CDC::GetClipBox(LPRECT rect) const
{
    if (!rect)
        return RGN_ERROR;
    QRegion r = m_state->clip ? *m_state->clip : WholeDevice(m_image);
    CRect box = r.isEmpty() ? CRect() : FromQRect(r.boundingRect());
    // Back to logical coordinates: device box (10, 10, 60, 60) with origin (10, 10) reads as (0,
    // 0, 50, 50).
    box.OffsetRect(-m_origin.x, -m_origin.y);
    *rect = box;
    return RegionKind(r);
}

BOOL CDC::PtVisible(int x, int y) const
{
    QPoint d(x + m_origin.x, y + m_origin.y);
    return m_state->clip ? m_state->clip->contains(d) : WholeDevice(m_image).contains(d);
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    COLORREF old = m_textColour;
    m_textColour = colour;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    COLORREF old = m_bkColour;
    m_bkColour = colour;
    return old;
}

int CDC::SetBkMode(int mode)
{
    int old = m_bkMode;
    m_bkMode = mode;
    return old;
}
CPoint CDC::SetViewportOrg(int x, int y)
{
    CPoint old = m_origin;
    m_origin = CPoint(x, y);
    // Moves an open painter to the new origin at once; the clip stays where it was on the device.
    ApplyClip();
    return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    return SetViewportOrg(m_origin.x + dx, m_origin.y + dy);
}

// ---------------------------------------------------------------- window DCs

CPaintDC::CPaintDC(CWnd* wnd)
{
    m_pWnd = wnd;
    // Painting goes to the window's back buffer, and rcPaint is the whole client area, not a
    // smaller update area.
    ui_qt::AttachImage(*this, &BackBuffer(wnd));
    if (wnd)
        wnd->GetClientRect(&m_ps.rcPaint);
}

CPaintDC::~CPaintDC()
{
    End();
}

CClientDC::CClientDC(CWnd* wnd)
{
    m_pWnd = wnd;
    ui_qt::AttachImage(*this, &BackBuffer(wnd));
}

CClientDC::~CClientDC()
{
    End();
}
