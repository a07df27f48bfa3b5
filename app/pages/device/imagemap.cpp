/*
 * Shows a map whose regions are found and coloured through a hidden mask picture. Load reads the
 * pictures and AddHotspot ties mask colours to region ids; the first paint then fixes the geometry
 * and starts a timer that colours one region a tick, after which a second timer glides the view to
 * its target. Zooming by wheel or program only sets m_targetRect and lets that timer move
 * m_viewRect, while dragging and resizing set both at once. Mouse handlers turn a client point
 * into a mask pixel and so into an id for the parent. m_viewRect and the two scales describe one
 * view and must change together.
 */
#include "pages/device/imagemap.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "baselib/debugtools/assert.h"
#include "controls/pellora_tooltip.h"
#include "controls/skin_values.h"
#include "pages/device/map_lines.h"
#include "pages/device/map_looks.h"
#include "shell/main_support.h"
#include "ui/qt_interop.h"
#include "ui/wnd.h"

namespace
{
constexpr COLORREF kInvalid = 0xFFFFFFFF;
constexpr COLORREF kWhite = 0xFFFFFF;
// The window layer does not name the middle button's message.
constexpr UINT kMButtonDown = 0x0207;

// round(v): v + 0.5 truncated toward zero.
int Round(double v)
{
    // The truncation makes negative values differ: 2.7 gives 3, but -2.7 gives -2.
    return int(v + 0.5);
}

bool Same(const CRect& a, const CRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

QRgb ToQRgb(COLORREF c)
{
    // COLORREF keeps red in the lowest byte, QRgb keeps blue there, so the channels are taken
    // apart and packed anew: the sea's 0x201F23 is the pixel 0xFF231F20.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQRgb(QRgb c)
{
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

UINT Registered(const char16_t* name)
{
    return RegisterWindowMessage(name);
}

// Moves one edge a third of the way to its target, or all of it once a third is 0.
int Step(int from, int to)
{
    // From 0 to 10 the edge runs 3, 5, 6, 7, 8, 10. The last jump lands exactly on the target,
    // which lets OnTimer end the animation by comparing rectangles for equality.
    const int third = (to - from) / 3;
    return third != 0 ? from + third : to;
}
} // namespace

UINT MapMessageSelected()
{
    // Registering the same name again gives the same id, so sender and receiver agree on it; the
    // static saves the repeated call.
    static const UINT id = Registered(u"WM_HSSELECTED");
    return id;
}
UINT MapMessageSelected2()
{
    static const UINT id = Registered(u"WM_HSSELECTED2");
    return id;
}
UINT MapMessageSelected3()
{
    static const UINT id = Registered(u"WM_HSSELECTED3");
    return id;
}
UINT MapMessageHovered()
{
    static const UINT id = Registered(u"WM_HSHOVERED");
    return id;
}

namespace
{
// Coasts and borders, one device-independent pixel wide: the coast in the
// palette's grey, borders white (fainter inside a region).
constexpr QRgb kCoastColour = 0xFF9AA5B1;
constexpr QRgb kBorderColour = 0xFFFFFFFF;
constexpr double kLineWidth = 1.0;

// The lines file beside a mask "<name>.png": "<name>.lines".
QString LinesPathOf(const QString& maskPath)
{
    // A mask of another type gives an empty name, which cannot be opened, so the map is drawn
    // without lines.
    return maskPath.endsWith(".png", Qt::CaseInsensitive) ? maskPath.chopped(4) + ".lines" : QString();
}
} // namespace

struct CImagemap::PICTURES
{
    // Load converts both pictures to 32 bits a pixel; Recolour relies on that when it reads their
    // rows as QRgb.
    QImage mask;
    QImage picture;
    // lines and lineBounds run in parallel: entry n of one belongs to entry n of the other.
    std::vector<MAP_LINE> lines;
    std::vector<QRectF> lineBounds;
    // The lines drawn for the last view, kept while the view stays (hover repaints often).
    QImage overlay;
    // View, size and pixel ratio together say what the overlay was drawn for; a change in one of
    // them makes it stale.
    QRect overlayView;
    QSize overlaySize;
    qreal overlayRatio = 0;
};


IMPLEMENT_DYNAMIC(CImagemap, CStatic)

BEGIN_MESSAGE_MAP(CImagemap, CStatic)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
UI_MOUSE_ENTRY(kMButtonDown, OnMButtonDown)
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_MOUSEWHEEL()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CImagemap::CImagemap() : m_pictures(std::make_unique<PICTURES>())
{
    // Without the support object the defaults set in the class stay in force.
    if (g_pMainSupport != nullptr)
    {
        m_zoomMax = g_pMainSupport->GetConfigDouble("params", "map_zoom_max", 0.7);
        m_zoomStep = g_pMainSupport->GetConfigDouble("params", "map_zoom_step", 0.001);
        m_rolloverOffset = g_pMainSupport->GetConfigInt("params", "map_rollover_coloroffset", 20);
    }
    // A default-made iterator may not be compared, so it starts at the end, which means nothing to
    // colour.
    m_colouringPos = m_hotspots.end();
}

// Defined here because unique_ptr needs the complete PICTURES to delete it.
CImagemap::~CImagemap()
{
    if (IsWindow())
    {
        KillTimer(TIMER_ZOOM);
        KillTimer(TIMER_COLOURING);
    }
}

bool CImagemap::Load(const std::u16string& maskPath, const std::u16string& picturePath, uint32_t version)
{
    m_version = version;
    m_maskPath = maskPath;
    // A new pair replaces the old one whole: hotspots, colours and drawing set-up.
    m_hotspots.clear();
    m_hotspotStates.clear();
    m_hotspotColours.clear();
    m_colourToHotspot.clear();
    m_maskColours.clear();
    // The owner may free its records after a new load, so no pointer to one may stay behind.
    m_hovered = nullptr;
    m_lastHoverId = -1;
    // Clearing the map made an iterator to an element invalid; the colouring timer would otherwise
    // use it.
    m_colouringPos = m_hotspots.end();
    if (m_ready && IsWindow())
    {
        KillTimer(TIMER_COLOURING);
        KillTimer(TIMER_ZOOM);
    }
    // Sends the next Draw through FirstPaint again.
    m_ready = false;
    m_animating = false;
    m_colouring = false;

    const QString mask = QString::fromStdU16String(maskPath);
    const QString picture = QString::fromStdU16String(picturePath);
    // A name without ".png" leaves the format to Qt's own detection, and a failed read then
    // returns false without the assertion.
    const bool png = maskPath.find(u".png") != std::u16string::npos;
    QImage maskImage(mask, png ? "PNG" : nullptr);
    if (maskImage.isNull())
        return png ? (ASSERT_AS(false, "0"), false) : false;
    m_pictures->mask = maskImage.convertToFormat(QImage::Format_RGB32);
    QImage pictureImage(picture, png ? "PNG" : nullptr);
    if (pictureImage.isNull())
        return png ? (ASSERT_AS(false, "0"), false) : false;
    m_pictures->picture = pictureImage.convertToFormat(QImage::Format_RGB32);
    // The size comes from the mask alone. The shown picture must have the same size, as Recolour
    // uses one x and y for both.
    m_picW = m_pictures->mask.width();
    m_picH = m_pictures->mask.height();
    // The lines are optional: a skin's own pictures come without them and show as they are.
    m_pictures->lines.clear();
    m_pictures->lineBounds.clear();
    m_pictures->overlay = QImage();
    QFile lines(LinesPathOf(mask));
    if (lines.open(QIODevice::ReadOnly) && ParseMapLines(lines.readAll().toStdString(), m_pictures->lines))
    {
        for (const MAP_LINE& line : m_pictures->lines)
        {
            // Needs at least one point; xy holds x and y in turn.
            QRectF bounds(line.xy[0], line.xy[1], 0, 0);
            // Qt leaves an empty rectangle out of a union, so each point gets a tiny extent. It
            // also gives a level or upright line some thickness, without which the intersection
            // test in DrawLines would miss it.
            for (size_t i = 0; i + 1 < line.xy.size(); i += 2)
                bounds |= QRectF(line.xy[i], line.xy[i + 1], 0.01, 0.01);
            m_pictures->lineBounds.push_back(bounds);
        }
    }
    if (IsWindow())
        Invalidate(TRUE);
    return true;
}

void CImagemap::SetStateColour(int32_t state, COLORREF colour)
{
    // Only stored: regions already coloured keep their look until they are next recoloured.
    m_stateColours[state] = colour;
}

void CImagemap::AddHotspot(HOTSPOT* hotspot)
{
    if (hotspot == nullptr)
        return;
    // A second record with the same id takes the place of the first.
    m_hotspots[hotspot->id] = hotspot;
    m_hotspotColours[hotspot->id] = hotspot->maskColour;
    m_colourToHotspot[hotspot->maskColour] = hotspot->id;
    m_hotspotStates[hotspot->id] = hotspot->state;
    m_maskColours.insert(
        RGB(GetBValue(hotspot->maskColour), GetGValue(hotspot->maskColour), GetRValue(hotspot->maskColour)));
    // Back to the first region, so that a colouring run under way also reaches the new one; those
    // already done are simply filled again.
    m_colouringPos = m_hotspots.begin();
}

void CImagemap::SetRegionState(int32_t id, int32_t state)
{
    auto it = m_hotspots.find(id);
    if (it == m_hotspots.end())
        return;
    // Writes into the owner's record too, since the map holds only a pointer to it.
    it->second->state = state;
    m_hotspotStates[id] = state;
    // Refreshes the fitted rectangle but not the target, so a change of state does not move the
    // view.
    ComputeFitRect(false);
    // Before the first paint the new state is enough, as the colouring run will read it.
    // Afterwards the region is filled here, also for state 0, which that run skips.
    if (m_ready)
    {
        Recolour(*it->second, StateColour(state));
        Invalidate(TRUE);
    }
}

std::set<int32_t> CImagemap::GetShownStates() const
{
    std::set<int32_t> states;
    for (const auto& [id, state] : m_hotspotStates)
    {
        // State 0 counts as well: regions with states 2, 0 and 2 give the set {0, 2}.
        if (m_hotspots.count(id) != 0)
            states.insert(state);
    }
    return states;
}

COLORREF CImagemap::StateColour(int32_t state) const
{
    auto it = m_stateColours.find(state);
    // A state without a colour of its own is shown white.
    return it != m_stateColours.end() ? it->second : kWhite;
}

COLORREF CImagemap::RolloverColour(COLORREF colour) const
{
    // Each channel wraps round below the offset.
    auto channel = [this](int value) { return BYTE((value - m_rolloverOffset) & 0xFF); };
    // With an offset of 20, white becomes a grey of 235, while a channel of 10 becomes 246.
    return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

CPoint CImagemap::ToPicture(CPoint client) const
{
    // Undoes the drawing: at scale 0.5 with the view starting at 100, client x 50 is picture x
    // 200. The result may lie outside the picture, so callers test or clamp what they make of it.
    return CPoint(Round(client.x / m_scaleX) + m_viewRect.left, Round(client.y / m_scaleY) + m_viewRect.top);
}

int CImagemap::HitTest(CPoint client) const
{
    const CPoint p = ToPicture(client);
    const QImage& mask = m_pictures->mask;
    // FromQRgb fills only the lower three bytes, so no real pixel can equal kInvalid.
    const COLORREF pixel = mask.valid(p.x, p.y) ? FromQRgb(mask.pixel(p.x, p.y)) : kInvalid;
    if (pixel == kInvalid || pixel == kWhite)
        return -1;
    if (pixel == kSeaColour)
        return 0;
    auto it = m_colourToHotspot.find(pixel);
    return it != m_colourToHotspot.end() ? it->second : 0;
}

COLORREF CImagemap::GetPicturePixel(int x, int y) const
{
    const QImage& picture = m_pictures->picture;
    return picture.valid(x, y) ? FromQRgb(picture.pixel(x, y)) : kInvalid;
}

void CImagemap::Recolour(const HOTSPOT& hotspot, COLORREF colour)
{
    QImage& picture = m_pictures->picture;
    const QImage& mask = m_pictures->mask;
    // The top byte is masked off here and in the loop, so only the three colour channels decide
    // whether a pixel belongs to the region.
    const QRgb region = ToQRgb(hotspot.maskColour) & 0xFFFFFF;
    const QRgb fill = ToQRgb(colour);
    // Hatched: diagonal stripes kHatch pixels wide, the gaps the colour halfway to white.
    constexpr int kHatch = 6;
    const bool hatched = MapStateHatched(hotspot.state);
    const QRgb pale = qRgb((qRed(fill) + 255) / 2, (qGreen(fill) + 255) / 2, (qBlue(fill) + 255) / 2);
    // The bounds come from the hotspot's record; cutting them to the picture keeps the row
    // pointers below within their rows. Right and bottom are exclusive.
    const int left = std::max<int>(0, hotspot.bounds.left);
    const int top = std::max<int>(0, hotspot.bounds.top);
    const int right = std::min<int>(m_picW, hotspot.bounds.right);
    const int bottom = std::min<int>(m_picH, hotspot.bounds.bottom);
    for (int y = top; y < bottom; ++y)
    {
        // The const access avoids the copy QImage may make of shared data before a write.
        const QRgb* from = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = left; x < right; ++x)
        {
            // Sums x + y from 0 to 5 take the fill, 6 to 11 the pale colour, then it repeats.
            // Picture coordinates keep the stripes in place when a region is recoloured and in
            // line between neighbours.
            if ((from[x] & 0xFFFFFF) == region)
                to[x] = !hatched || (x + y) / kHatch % 2 == 0 ? fill : pale;
        }
    }
}

// Finds the box around the regions with a state other than 0 and widens it to the shape of the
// client area, so that the map fills the control undistorted where the picture has room for it.
void CImagemap::ComputeFitRect(bool setTarget)
{
    // Starts inside out, so the first region's bounds replace all four edges.
    CRect r(m_picW, m_picH, 0, 0);
    bool any = false;
    for (const auto& [id, hotspot] : m_hotspots)
    {
        if (hotspot->state == 0)
            continue;
        any = true;
        r.left = std::min<int>(r.left, hotspot->bounds.left);
        r.top = std::min<int>(r.top, hotspot->bounds.top);
        r.right = std::max<int>(r.right, hotspot->bounds.right);
        r.bottom = std::max<int>(r.bottom, hotspot->bounds.bottom);
    }
    if (!any)
        r = CRect(0, 0, m_picW, m_picH);
    const int cw = m_clientRect.Width();
    const int ch = m_clientRect.Height();
    // With nothing to measure, the earlier rectangles stay as they are.
    if (cw <= 0 || ch <= 0 || r.Width() <= 0 || r.Height() <= 0)
        return;
    const double rw = r.Width();
    const double rh = r.Height();
    if (rw / rh > double(cw) / ch)
    {
        const double h = rw * ch / cw;
        // Half of the added height goes above, but not beyond the picture's top. A box 400 by 100
        // at top 200 in a 200 by 100 client needs height 200 and gets top 150, bottom 350; from
        // top 30 it would run from 0 to 200.
        r.top -= std::min<int>(r.top, Round((h - rh) / 2));
        r.bottom = r.top + Round(h);
    }
    else
    {
        const double w = rh * cw / ch;
        r.left -= std::min<int>(r.left, Round((w - rw) / 2));
        r.right = r.left + Round(w);
    }
    // Shifting first keeps the size; the trimming below only cuts what is larger than the picture,
    // and then the shape is no longer the client's.
    if (r.right > m_picW)
        r.OffsetRect(-(r.right - m_picW), 0);
    if (r.bottom > m_picH)
        r.OffsetRect(0, -(r.bottom - m_picH));
    r.left = std::max<int>(r.left, 0);
    r.top = std::max<int>(r.top, 0);
    r.right = std::min<int>(r.right, m_picW);
    r.bottom = std::min<int>(r.bottom, m_picH);
    if (setTarget)
        m_targetRect = r;
    m_fitScale = double(cw) / r.Width();
    m_fitRect = r;
}

CRect CImagemap::Clamp(CRect r) const
{
    // Once a rectangle is too large in one direction it takes the whole picture's size in both.
    // The shifts below then keep the size, and so the zoom: in a picture 1000 wide, -30 to 170
    // becomes 0 to 200.
    if (r.Width() > m_picW || r.Height() > m_picH)
        r = CRect(r.left, r.top, r.left + m_picW, r.top + m_picH);
    if (r.right > m_picW)
        r.OffsetRect(m_picW - r.right, 0);
    if (r.left < 0)
        r.OffsetRect(-r.left, 0);
    if (r.bottom > m_picH)
        r.OffsetRect(0, m_picH - r.bottom);
    if (r.top < 0)
        r.OffsetRect(0, -r.top);
    return r;
}

void CImagemap::StartZoomAnimation()
{
    // Set even without a window, so FinishAnimations can run the steps by hand. Button handlers
    // ignore clicks while it is set.
    m_animating = true;
    if (IsWindow())
        SetTimer(TIMER_ZOOM, 20, nullptr);
}

void CImagemap::ZoomTo(double scale, POINT* point, bool fitColoured, bool wholeMap)
{
    const int cw = m_clientRect.Width();
    const int ch = m_clientRect.Height();
    // The modes exclude each other in this order: a scale other than 0, then the coloured regions,
    // then the whole map.
    if (scale != 0.0)
    {
        if (cw <= 0 || point == nullptr)
            return;
        // The width of picture seen at that scale: a client 800 wide at 0.5 shows 1600 picture
        // pixels.
        const double vw = cw / scale;
        const double vh = vw * ch / cw;
        const CPoint p = ToPicture(*point);
        // The caller's point is changed: it comes back in picture coordinates.
        point->x = p.x;
        point->y = p.y;
        CRect target;
        target.left = p.x - Round(vw / 2);
        target.right = target.left + Round(vw);
        target.top = p.y - Round(vh / 2);
        target.bottom = target.top + Round(vh);
        // Kept inside the picture, as the wheel keeps its targets.
        m_targetRect = Clamp(target);
        StartZoomAnimation();
        if (IsWindow())
            Invalidate(TRUE);
    }
    else if (fitColoured)
    {
        // Sets the target without starting the timer; the animation that follows the colouring run
        // takes it up.
        ComputeFitRect(true);
    }
    else if (wholeMap)
    {
        m_targetRect = CRect(0, 0, m_picW, m_picH);
        StartZoomAnimation();
    }
}

// A page laid out again after the first painting (its window resized): the map fits its new size.
void CImagemap::OnSize(UINT type, int cx, int cy)
{
    CStatic::OnSize(type, cx, cy);
    // Before the first paint there is nothing to adjust, as FirstPaint reads the size itself.
    if (!m_ready || cx <= 0 || cy <= 0 || (cx == m_clientRect.Width() && cy == m_clientRect.Height()))
        return;
    m_clientRect = CRect(0, 0, cx, cy);
    ComputeFitRect(true);
    // Jumps instead of gliding; a zoom timer still pending finds view and target equal and ends.
    m_viewRect = m_targetRect;
    if (m_viewRect.Width() > 0 && m_viewRect.Height() > 0)
    {
        m_scaleX = double(cx) / m_viewRect.Width();
        m_scaleY = double(cy) / m_viewRect.Height();
    }
    Invalidate(TRUE);
}

// --- painting --------------------------------------------------------------------------

void CImagemap::FirstPaint()
{
    GetClientRect(&m_clientRect);
    m_clientRect.NormalizeRect();
    m_ready = true;
    // The target is the coloured part while the view set next is the whole picture, so the map
    // opens in full and glides to its regions once they are coloured.
    ComputeFitRect(true);
    m_viewRect = CRect(0, 0, m_picW, m_picH);
    if (m_clientRect.Width() > 0 && m_picW > 0)
    {
        m_scaleX = double(m_clientRect.Width()) / m_picW;
        m_scaleY = double(m_clientRect.Height()) / m_picH;
    }
    m_colouringPos = m_hotspots.begin();
    m_colouring = true;
    // One region every 20 ms: a hundred regions take about two seconds, during which the window
    // stays responsive.
    SetTimer(TIMER_COLOURING, 20, nullptr);
}

void CImagemap::Draw(CDC& dc)
{
    // m_painted is set by OnPaint, so a DrawItem that comes before it draws nothing.
    if (m_maskPath.empty() || !m_painted)
        return;
    if (!m_ready)
        FirstPaint();
    if (m_clientRect.Width() <= 0 || m_pictures->picture.isNull())
        return;
    ui_qt::DrawImagePart(dc, m_pictures->picture, m_viewRect, m_clientRect, 255, true);
    // Lines lie over the fills, and the frame comes last so that it covers both at the edge.
    DrawLines(dc);
    const COLORREF frame = SkinColor("map_frame", RGB(119, 176, 191));
    dc.Draw3dRect(&m_clientRect, frame, frame);
    CRect outer = m_clientRect;
    outer.InflateRect(1, 1);
    dc.Draw3dRect(&outer, kWhite, kWhite);
}

void CImagemap::DrawLines(CDC& dc)
{
    PICTURES& p = *m_pictures;
    if (p.lines.empty() || m_viewRect.Width() <= 0 || m_viewRect.Height() <= 0)
        return;
    // Drawn at the target's own resolution, so a line stays sharp at 2x.
    const QImage* target = ui_qt::ImageOf(dc);
    const QWidget* widget = ui_qt::WidgetOf(this);
    // The target image's ratio counts first, then the widget's, then 1.
    const qreal ratio = target != nullptr ? target->devicePixelRatio()
                        : widget != nullptr ? widget->devicePixelRatioF()
                                            : 1.0;
    const QSize size(m_clientRect.Width(), m_clientRect.Height());
    const QRect view(m_viewRect.left, m_viewRect.top, m_viewRect.Width(), m_viewRect.Height());
    const bool moving = m_animating || (m_dragging && m_dragged);
    if (moving && !p.overlay.isNull() && p.overlaySize == size && p.overlayRatio == ratio && p.overlayView != view)
    {
        // While the view moves, the last lines follow it scaled; they are drawn sharp again
        // once it stops (a wide pen at 2x costs tens of milliseconds a frame).
        const double kx = double(size.width()) / view.width(), ky = double(size.height()) / view.height();
        const QRect& was = p.overlayView;
        // Places the old view within the new one: with the old left edge at 100, the new one at 40
        // and kx 0.5, the old lines start 30 pixels in.
        const int left = m_clientRect.left + Round((was.left() - view.left()) * kx);
        const int top = m_clientRect.top + Round((was.top() - view.top()) * ky);
        ui_qt::DrawImagePart(dc, p.overlay, CRect(0, 0, p.overlay.width(), p.overlay.height()),
                             CRect(left, top, left + Round(was.width() * kx), top + Round(was.height() * ky)), 255,
                             true);
        return;
    }
    // Recolouring a region changes none of these four, so hovering reuses the overlay.
    if (p.overlay.isNull() || p.overlayView != view || p.overlaySize != size || p.overlayRatio != ratio)
    {
        // Rounded up so that a fractional ratio loses no edge: 801 at 1.25 needs 1002 pixels.
        p.overlay = QImage(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
                           QImage::Format_ARGB32_Premultiplied);
        p.overlay.fill(Qt::transparent);
        p.overlayView = view;
        p.overlaySize = size;
        p.overlayRatio = ratio;
        const double sx = double(size.width()) / view.width();
        const double sy = double(size.height()) / view.height();
        // One picture pixel more on each side keeps lines that run just along the edge.
        const QRectF seen(view.left() - 1, view.top() - 1, view.width() + 2, view.height() + 2);
        // In the overlay's own pixels, one polyline at a time: a pen wider than a pixel
        // strokes many short lines far faster than one path of them all.
        const double dx = sx * ratio, dy = sy * ratio;
        // Lives in this block so that it has finished with the overlay before the image is drawn
        // below.
        QPainter painter(&p.overlay);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        // The order decides what lies on top: the faint borders first, the coasts last.
        const struct
        {
            MAP_LINE_KIND kind;
            QRgb colour;
            double opacity;
        } passes[] = {{MAP_LINE_BORDER, kBorderColour, 0.6},
                      {MAP_LINE_REGION_BORDER, kBorderColour, 1.0},
                      {MAP_LINE_COAST, kCoastColour, 1.0}};
        QPolygonF polyline;
        for (const auto& pass : passes)
        {
            painter.setOpacity(pass.opacity);
            painter.setPen(QPen(QColor::fromRgba(pass.colour), kLineWidth * ratio, Qt::SolidLine, Qt::FlatCap,
                                Qt::BevelJoin));
            for (size_t n = 0; n < p.lines.size(); ++n)
            {
                const MAP_LINE& line = p.lines[n];
                if (line.kind != pass.kind || !seen.intersects(p.lineBounds[n]))
                    continue;
                polyline.clear();
                // The bound skips a last x that has no y.
                for (size_t i = 0; i + 1 < line.xy.size(); i += 2)
                    polyline << QPointF((line.xy[i] - view.left()) * dx, (line.xy[i + 1] - view.top()) * dy);
                painter.drawPolyline(polyline);
            }
        }
    }
    ui_qt::DrawImagePart(dc, p.overlay, CRect(0, 0, p.overlay.width(), p.overlay.height()), m_clientRect, 255,
                         false);
}

void CImagemap::OnPaint()
{
    CPaintDC dc(this);
    // Must come before Draw, which does nothing until it is set.
    m_painted = true;
    Draw(dc);
}

void CImagemap::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (CDC* dc = CDC::FromHandle(dis->hDC))
        Draw(*dc);
}

// --- timers ------------------------------------------------------------------------------

void CImagemap::OnTimer(UINT_PTR id)
{
    if (id == TIMER_COLOURING)
    {
        if (m_colouringPos != m_hotspots.end())
        {
            HOTSPOT* hotspot = m_colouringPos->second;
            // State 0 keeps the colour the picture came with.
            if (hotspot->state != 0)
                Recolour(*hotspot, StateColour(hotspot->state));
            ++m_colouringPos;
            return;
        }
        // The ticks before this one ask for no repaint; the colours are shown together at the end,
        // unless something else repaints earlier.
        Invalidate(TRUE);
        KillTimer(TIMER_COLOURING);
        m_colouring = false;
        StartZoomAnimation();
        return;
    }
    if (id != TIMER_ZOOM)
        return;
    // Used as a one-shot: it is set again below only while the view is still on its way.
    KillTimer(TIMER_ZOOM);
    const int cw = m_clientRect.Width();
    const int ch = m_clientRect.Height();
    if (cw <= 0)
        return;
    if (!Same(m_viewRect, m_targetRect))
    {
        m_viewRect =
            CRect(Step(m_viewRect.left, m_targetRect.left), Step(m_viewRect.top, m_targetRect.top),
                  Step(m_viewRect.right, m_targetRect.right), Step(m_viewRect.bottom, m_targetRect.bottom));
        if (m_viewRect.Width() > 0 && m_viewRect.Height() > 0)
        {
            m_scaleX = double(cw) / m_viewRect.Width();
            m_scaleY = double(ch) / m_viewRect.Height();
        }
        Invalidate(TRUE);
        SetTimer(TIMER_ZOOM, 20, nullptr);
        return;
    }
    if (m_viewRect.Width() > 0 && m_viewRect.Height() > 0)
    {
        m_scaleX = double(cw) / m_viewRect.Width();
        m_scaleY = double(ch) / m_viewRect.Height();
    }
    // Cleared before the last repaint, so DrawLines draws the lines anew instead of scaling the
    // old overlay.
    m_animating = false;
    Invalidate(TRUE);
}

void CImagemap::FinishAnimations()
{
    // Colouring goes first because its last tick starts the zoom. The counters end the loops when
    // a tick makes no progress, as with a client area of no width.
    for (int guard = 0; m_colouring && guard < 100000; ++guard)
        OnTimer(TIMER_COLOURING);
    for (int guard = 0; m_animating && guard < 10000; ++guard)
        OnTimer(TIMER_ZOOM);
}

// --- mouse ------------------------------------------------------------------------------

void CImagemap::Send(UINT message, int id, CPoint point)
{
    POINT p{point.x, point.y};
    // Passing through intptr_t extends the sign, so -1 still reads as -1 when the parent turns the
    // parameter back into an int. SendMessage returns only after the handler has, so a local point
    // is enough.
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, WPARAM(intptr_t(id)), LPARAM(&p));
}

BOOL CImagemap::OnMouseWheel(UINT flags, short delta, CPoint screenPoint)
{
    const int cw = m_clientRect.Width();
    const int ch = m_clientRect.Height();
    if (!m_ready || cw <= 0 || ch <= 0 || m_picW <= 0 || m_picH <= 0)
        return TRUE;
    // A notch of 120 at step 0.001 adds 0.12 to the scale shown now, even in the middle of an
    // animation.
    double z = m_scaleX + delta * m_zoomStep;
    const double fit = std::min(double(cw) / m_picW, double(ch) / m_picH);
    // The lower limit shows the whole picture. On a large control it can exceed m_zoomMax, which
    // then wins.
    z = std::min(m_zoomMax, std::max(fit, z));
    CPoint c = screenPoint;
    ScreenToClient(&c);
    const CPoint p = ToPicture(c);
    const double vw = cw / z;
    const double vh = vw * ch / cw;
    CRect target;
    // Keeps the picture point under the mouse in place: with a client 800 wide, scale 0.5, mouse
    // at 200 over picture x 1000, the left edge becomes 600, and 600 + 200 / 0.5 is 1000 again.
    target.left = p.x - Round(c.x * vw / cw);
    target.right = target.left + Round(vw);
    target.top = p.y - Round(c.y * vh / ch);
    target.bottom = target.top + Round(vh);
    m_targetRect = Clamp(target);
    StartZoomAnimation();
    return TRUE;
}

void CImagemap::OnLButtonDown(UINT flags, CPoint point)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(PLM_HIDETOOLTIP, 0, 0);
    if (m_ready && !m_animating)
    {
        m_dragging = true;
        m_dragged = false;
        m_dragPoint = point;
    }
}

void CImagemap::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_ready || m_animating)
        return;
    // A press and release without movement is a click; sea and outside are not reported for this
    // button.
    if (!m_dragged)
    {
        const int id = HitTest(point);
        if (id > 0)
            Send(MapMessageSelected(), id, point);
    }
    else
    {
        Invalidate(TRUE); // the lines, scaled while dragging, drawn sharp again
    }
    m_dragging = false;
    m_dragged = false;
}

void CImagemap::OnRButtonUp(UINT flags, CPoint point)
{
    // Unlike the other buttons, this one also reports 0 for the sea and -1 for outside.
    if (m_ready && !m_animating)
        Send(MapMessageSelected2(), HitTest(point), point);
}

void CImagemap::OnMButtonDown(UINT flags, CPoint point)
{
    if (!m_ready || m_animating)
        return;
    const int id = HitTest(point);
    if (id > 0)
        Send(MapMessageSelected3(), id, point);
}

void CImagemap::MouseLeft(CPoint point)
{
    if (m_hovered != nullptr)
    {
        // The rollover colour is undone from the region's state, so this must come before
        // m_hovered is cleared.
        if (m_ready)
            Recolour(*m_hovered, StateColour(m_hovered->state));
        Invalidate(TRUE);
    }
    m_dragging = false;
    m_dragged = false;
    m_lastHoverId = -1;
    m_hovered = nullptr;
    Send(MapMessageHovered(), -1, point);
    m_mouseInside = false;
}

LRESULT CImagemap::OnMouseLeave(WPARAM, LPARAM)
{
    // A move outside the client area may have reported the leave already; the flag prevents a
    // second report.
    if (m_mouseInside)
        MouseLeft(CPoint(-1, -1));
    return 0;
}

void CImagemap::OnMouseMove(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(point))
    {
        MouseLeft(point);
        return;
    }
    m_mouseInside = true;
    if (!m_ready)
        return;
    if (m_dragging)
    {
        // Mouse pixels become picture pixels: at scale 0.5 a move of 10 shifts the view by 20,
        // against the mouse's direction.
        const int dx = int((m_dragPoint.x - point.x) / m_scaleX);
        const int dy = int((m_dragPoint.y - point.y) / m_scaleY);
        CRect moved = m_viewRect;
        moved.OffsetRect(dx, dy);
        moved = Clamp(moved);
        if (!Same(moved, m_viewRect))
            m_dragged = true;
        // A pull against the picture's edge moves nothing but still counts as dragging, so its
        // release is no click.
        if (dx != 0 || dy != 0)
            m_dragged = true;
        m_viewRect = moved;
        // The target follows, or the next animation would pull the view back.
        m_targetRect = moved;
        m_dragPoint = point;
        Invalidate(TRUE);
        return;
    }
    const int id = HitTest(point);
    // Over the sea the last region stays highlighted and the parent hears nothing, until another
    // region or the outside is reached.
    if (id == 0)
        return;
    auto it = m_hotspots.find(id);
    HOTSPOT* hotspot = it != m_hotspots.end() ? it->second : nullptr;
    if (hotspot != m_hovered)
    {
        if (m_hovered != nullptr)
        {
            // The old region gets its state colour back before the new one is tinted.
            Recolour(*m_hovered, StateColour(m_hovered->state));
            Invalidate(TRUE);
        }
        m_hovered = hotspot;
    }
    if (id != m_lastHoverId)
    {
        // Sent once per change of id, and before the tint, which therefore uses a state the parent
        // may set while handling it.
        Send(MapMessageHovered(), id, point);
        if (hotspot != nullptr)
        {
            Recolour(*hotspot, RolloverColour(StateColour(hotspot->state)));
            Invalidate(TRUE);
        }
        m_lastHoverId = id;
    }
}
