/*
 * Gives MFC-style GDI classes on top of Qt, drawing into QImages. A CDC has a current image: a
 * window's back buffer for CPaintDC and CClientDC, the selected bitmap for a memory DC. Drawing
 * starts with Begin, which opens a QPainter on that image unless one is active; the painter then
 * stays open until End, or until another DC starts on the same image. g_painters records which
 * painter holds which image. Pens, brushes, fonts and colours are read at the moment of drawing,
 * while ApplyClip puts clip and origin on the painter.
 */
#include "ui/gdi.h"
#include "bridge.h"
#include "ui/text_layout.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace ui_detail;

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---------------------------------------------------------------- objects

CGdiObject::~CGdiObject() = default;

// m_hasObject decides, not the Qt data behind it: a second call finds the flag false and returns
// FALSE without calling Reset again.
BOOL CGdiObject::DeleteObject()
{
    if (!m_hasObject)
        return FALSE;
    Reset();
    m_hasObject = false;
    return TRUE;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

// A zero side becomes one pixel, since a QImage without area is null and cannot be painted on: 0
// by 20 gives 1 by 20. Negative sides fail and leave the old image in place. The new image is
// opaque black.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    if (width < 0 || height < 0)
        return FALSE;
    m_image = std::make_shared<QImage>(std::max(width, 1), std::max(height, 1),
                                       QImage::Format_ARGB32_Premultiplied);
    m_image->fill(QColor(0, 0, 0));
    m_hasObject = true;
    return TRUE;
}

// Same size rules as CreateCompatibleBitmap, but the pixels start fully transparent, so what is
// drawn later carries its own alpha.
BOOL CBitmap::CreateBitmap32(int width, int height)
{
    if (width < 0 || height < 0)
        return FALSE;
    m_image = std::make_shared<QImage>(std::max(width, 1), std::max(height, 1),
                                       QImage::Format_ARGB32_Premultiplied);
    m_image->fill(Qt::transparent);
    m_hasObject = true;
    return TRUE;
}

BOOL CBitmap::Attach(const QImage& image)
{
    if (image.isNull())
        return FALSE;
    // Converting here means that the bitmap has the same premultiplied format whichever of the
    // three ways it was made.
    m_image = std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    m_hasObject = true;
    return TRUE;
}

CSize CBitmap::GetSize() const
{
    return m_image ? CSize(m_image->width(), m_image->height()) : CSize();
}

int CBitmap::GetBitmap(BITMAP_INFO* info) const
{
    if (!m_image || !info)
        return 0;
    info->bmWidth = m_image->width();
    info->bmHeight = m_image->height();
    // True for each bitmap because the creating methods use one 32-bit format.
    info->bmBitsPixel = 32;
    return int(sizeof(BITMAP_INFO));
}

// The pointer is borrowed. It is null before creation and after Reset, and creating the bitmap
// again replaces the image it points to.
QImage* CBitmap::GetImage() const
{
    return m_image.get();
}
void CBitmap::Reset()
{
    m_image.reset();
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    m_colour = colour;
    // Needed when a hollow brush is created again as a solid one; otherwise the drawing calls
    // would go on skipping it.
    m_hollow = false;
    m_hasObject = true;
    return TRUE;
}

BOOL CBrush::CreateHollowBrush()
{
    m_hollow = true;
    m_hasObject = true;
    return TRUE;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    m_style = style;
    // Widths of zero or less mean a pen of one pixel. LineTo uses this width; the outlines of
    // rectangles, rounded rectangles and ellipses are one pixel wide regardless.
    m_width = std::max(1, width);
    m_colour = colour;
    m_hasObject = true;
    return TRUE;
}

CFont::CFont() = default;
CFont::~CFont() = default;

// An installed family is used as it is, apart from Tahoma, which goes to the table even when
// installed. Other names are looked up there in lower case, so the table's keys must be lower case
// too. A name found in neither place gives Liberation Sans.
std::u16string CFont::SubstituteFace(const std::u16string& face)
{
    struct Sub
    {
        const char16_t* face;
        const char16_t* installed;
    };
    // Metric-compatible stand-ins for the faces skins and templates name.
    static const Sub subs[] = {
        {u"tahoma", u"Liberation Sans"},        {u"microsoft sans serif", u"Liberation Sans"},
        {u"ms shell dlg", u"Liberation Sans"},  {u"ms shell dlg 2", u"Liberation Sans"},
        {u"ms sans serif", u"Liberation Sans"}, {u"arial", u"Liberation Sans"},
        {u"segoe ui", u"Liberation Sans"},      {u"helvetica", u"Liberation Sans"},
        {u"verdana", u"DejaVu Sans"},           {u"times new roman", u"Liberation Serif"},
        {u"courier new", u"Liberation Mono"},   {u"", u"Liberation Sans"},
    };
    QString q = ToQ(face).trimmed();
    if (!q.isEmpty() && QFontDatabase::hasFamily(q) && q.compare(u"Tahoma", Qt::CaseInsensitive) != 0)
        return FromQ(q);
    QString lower = q.toLower();
    for (const Sub& s : subs)
        if (lower == ToQ(s.face))
            return s.installed;
    return u"Liberation Sans";
}

// The unnamed parameters are ignored, so text cannot be rotated through this call. The rest goes
// through CreateFontIndirect, which holds the one set of rules for height, weight and face.
BOOL CFont::CreateFont(int height, int width, int, int, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE, BYTE, BYTE quality, BYTE, LPCTSTR faceName)
{
    LOGFONT_DATA lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfQuality = quality;
    lf.lfFaceName = faceName ? faceName : u"";
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT_DATA* lf)
{
    if (!lf)
        return FALSE;
    // The request is kept unchanged, so GetLogFont gives back the face name and height asked for
    // and not the substituted face or the computed pixel size.
    m_lf = *lf;
    auto f = std::make_unique<QFont>(ToQ(SubstituteFace(lf->lfFaceName)));
    f->setStyleStrategy(lf->lfQuality == 3 ? QFont::NoAntialias : QFont::PreferDefault);
    f->setHintingPreference(QFont::PreferNoHinting);
    // Zero or less means normal weight; other values are held to 100 to 900, so 950 becomes 900.
    int weight = lf->lfWeight <= 0 ? FW_NORMAL : std::clamp(int(lf->lfWeight), 100, 900);
    f->setWeight(QFont::Weight(weight));
    f->setItalic(lf->lfItalic);
    f->setUnderline(lf->lfUnderline);
    f->setStrikeOut(lf->lfStrikeOut);
    // Negative heights are the character height; positive ones the cell height; 0 the default size.
    int h = lf->lfHeight == 0 ? -11 : int(lf->lfHeight);
    if (h < 0)
        f->setPixelSize(-h);
    else
    {
        f->setPixelSize(h);
        int cell = QFontMetrics(*f).height();
        // The font is first tried at h pixels and then scaled by h / cell, so that its full line
        // height comes out near h. For h = 20 and a measured height of 23, 20 * 20 / 23 is 17.4,
        // which gives 17 pixels. The lower limit of 1 keeps the pixel size valid for tiny heights.
        if (cell > 0 && cell != h)
            f->setPixelSize(std::max(1, int(std::lround(double(h) * h / cell))));
    }
    m_font = std::move(f);
    m_hasObject = true;
    return TRUE;
}

// The size is in tenths of a point: 90, or 9 points, gives 90 * 96 / 720 = 12, so lfHeight is -12
// and the font gets 12 pixels.
BOOL CFont::CreatePointFont(int pointSizeTenths, LPCTSTR faceName)
{
    LOGFONT_DATA lf;
    // Points at 96 pixels per inch, as the character height.
    lf.lfHeight = -MulDiv(pointSizeTenths, 96, 720);
    lf.lfFaceName = faceName ? faceName : u"";
    return CreateFontIndirect(&lf);
}

// Returns 0 and leaves lf alone once the font is deleted, although m_lf still holds the last
// request.
int CFont::GetLogFont(LOGFONT_DATA* lf) const
{
    if (!lf || !m_hasObject)
        return 0;
    *lf = m_lf;
    return 1;
}

// A font that was not created, or was deleted, still gives a usable 11 pixel face, so drawing and
// measuring need no null check. The reference to a created font lasts until it is deleted or
// created again.
const QFont& CFont::GetQFont() const
{
    static const QFont fallback = []
    {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(11);
        return f;
    }();
    return m_font ? *m_font : fallback;
}

void CFont::Reset()
{
    m_font.reset();
}

CRgn::CRgn() = default;
CRgn::~CRgn() = default;

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    // Corners may come in any order; normalizing swaps them so that width and height are not
    // negative.
    rc.NormalizeRect();
    m_region = std::make_unique<QRegion>(ToQRect(rc));
    m_hasObject = true;
    return TRUE;
}

// The shape is painted into a mask and the mask becomes the region, so the region consists of
// whole pixels. With corners 0,0 and 10,10 the mask is 9 by 9 and covers 0 to 8 in both
// directions.
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    // Win32 rounded regions stop one pixel short of right and bottom.
    int width = rc.Width() - 1, height = rc.Height() - 1;
    if (width <= 0 || height <= 0)
    {
        // Too small a rectangle still makes a valid region that contains nothing, so the caller
        // sees success and can combine it with others.
        m_region = std::make_unique<QRegion>();
        m_hasObject = true;
        return TRUE;
    }
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the mask is read below.
        QPainter p(&mask);
        // Without smoothing a pixel is either fully covered or untouched, which leaves no
        // half-transparent edge for the alpha mask to decide on.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        QPainterPath path;
        // w and h are the full width and height of the corner ellipse, while Qt wants radii, hence
        // the halves. Limiting them to the shape's size keeps the two corners on a side from
        // overlapping.
        path.addRoundedRect(QRectF(0, 0, width, height), std::min(w, width) / 2.0, std::min(h, height) / 2.0);
        p.drawPath(path);
    }
    QRegion region(QBitmap::fromImage(mask.createAlphaMask()));
    // The mask was drawn from 0,0, so the region has to be moved to where the rectangle lies.
    region.translate(rc.left, rc.top);
    m_region = std::make_unique<QRegion>(region);
    m_hasObject = true;
    return TRUE;
}

BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    m_region = std::make_unique<QRegion>(ToQRect(rc), QRegion::Ellipse);
    m_hasObject = true;
    return TRUE;
}

// Collects each row's runs of non-black pixels as rectangles one pixel high: a row of black, red,
// red, black gives one rectangle at x = 1 with width 2. Alpha is masked out and plays no part. An
// all-black bitmap gives an empty region and still returns TRUE; one without an image returns
// FALSE.
BOOL CRgn::CreateFromNonBlackPixels(const CBitmap& bitmap)
{
    const QImage* img = bitmap.GetImage();
    if (!img)
        return FALSE;
    const QImage rgb = img->convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    std::vector<QRect> rects;
    for (int y = 0; y < rgb.height(); ++y)
    {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        while (x < rgb.width())
        {
            while (x < rgb.width() && (row[x] & 0xFFFFFF) == 0)
                ++x;
            int start = x;
            while (x < rgb.width() && (row[x] & 0xFFFFFF) != 0)
                ++x;
            if (x > start)
                rects.emplace_back(start, y, x - start, 1);
        }
    }
    // setRects needs rectangles sorted by row and then by x, without overlap. The scan yields them
    // in that order, and at least one black pixel separates two runs in a row, so they can be
    // passed on as they are.
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    m_region = std::make_unique<QRegion>(region);
    m_hasObject = true;
    return TRUE;
}

namespace
{
int RegionKind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace

// With RGN_COPY, b is not used and may be null; the other modes need both regions. On error this
// region keeps its old content.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    if (!a || !a->m_region || (mode != RGN_COPY && (!b || !b->m_region)))
        return RGN_ERROR;
    QRegion r;
    switch (mode)
    {
    case RGN_AND:
        r = a->m_region->intersected(*b->m_region);
        break;
    case RGN_OR:
        r = a->m_region->united(*b->m_region);
        break;
    case RGN_XOR:
        r = a->m_region->xored(*b->m_region);
        break;
    case RGN_DIFF:
        r = a->m_region->subtracted(*b->m_region);
        break;
    case RGN_COPY:
        r = *a->m_region;
        break;
    default:
        return RGN_ERROR;
    }
    // The result is built in r first, so this region may itself be one of the operands.
    m_region = std::make_unique<QRegion>(r);
    m_hasObject = true;
    return RegionKind(r);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return m_region && m_region->contains(QPoint(x, y));
}

int CRgn::GetRgnBox(LPRECT rect) const
{
    if (!m_region || !rect)
        return RGN_ERROR;
    *rect = m_region->isEmpty() ? CRect() : FromQRect(m_region->boundingRect());
    return RegionKind(*m_region);
}

int CRgn::OffsetRgn(int dx, int dy)
{
    if (!m_region)
        return RGN_ERROR;
    m_region->translate(dx, dy);
    return RegionKind(*m_region);
}

BOOL CRgn::EqualRgn(const CRgn* other) const
{
    return other && m_region && other->m_region && *m_region == *other->m_region;
}

// Stands in an empty region when none was created, so callers can use the reference without a
// check.
const QRegion& CRgn::GetQRegion() const
{
    static const QRegion empty;
    return m_region ? *m_region : empty;
}

void CRgn::SetQRegion(const QRegion& r)
{
    m_region = std::make_unique<QRegion>(r);
    m_hasObject = true;
}

void CRgn::Reset()
{
    m_region.reset();
}

// ---------------------------------------------------------------- cursors, icons, colours

namespace
{
// An HCURSOR is the address of one of the static records below, so there is nothing to free.
// SetCursor casts the handle back, so it must be given null or a handle that came from LoadCursor.
struct CursorRecord
{
    Qt::CursorShape shape;
};
CursorRecord g_arrow{Qt::ArrowCursor}, g_wait{Qt::WaitCursor}, g_hand{Qt::PointingHandCursor};
HCURSOR g_current = reinterpret_cast<HCURSOR>(&g_arrow);
} // namespace

HCURSOR LoadCursor(void*, LPCTSTR id)
{
    // The id is a small integer carried in the pointer, as with Win32 resource ids; it is compared
    // as a number and not read as text.
    switch (reinterpret_cast<std::uintptr_t>(id))
    {
    case IDC_HAND_ID:
        return reinterpret_cast<HCURSOR>(&g_hand);
    case IDC_WAIT_ID:
        return reinterpret_cast<HCURSOR>(&g_wait);
    case IDC_ARROW_ID:
        return reinterpret_cast<HCURSOR>(&g_arrow);
    default:
        return nullptr;
    }
}

// A null cursor is stored and returned by the next call, but the window keeps the shape it has.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_current;
    g_current = cursor;
    // The shape goes to the window under the mouse, as the last mouse message found it.
    QWidget* w = MouseWidget();
    // widgetAt needs a running application, so without one just the stored handle changes.
    if (!w && QCoreApplication::instance())
        w = QApplication::widgetAt(QCursor::pos());
    if (cursor && w)
        w->setCursor(reinterpret_cast<CursorRecord*>(cursor)->shape);
    return old;
}

HCURSOR GetCursor()
{
    return g_current;
}

HICON LoadIconFromFile(LPCTSTR path)
{
    QString p = ToQ(path).replace(u'\\', u'/');
    QImage img(p);
    if (img.isNull())
        return nullptr;
    // The handle owns this image, and DestroyIcon must be called to free it. The HICON functions
    // here cast it straight back to a QImage.
    return reinterpret_cast<HICON>(new QImage(img.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
}

// Deleting null does nothing, and FALSE then tells the caller that there was no icon.
BOOL DestroyIcon(HICON icon)
{
    delete reinterpret_cast<QImage*>(icon);
    return icon != nullptr;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, void*, UINT)
{
    CDC* target = CDC::FromHandle(dc);
    return target ? target->DrawIcon(x, y, icon, cx, cy) : FALSE;
}

// Fixed colours, independent of the desktop theme, so drawing looks the same on each machine. An
// index not listed gives black.
COLORREF GetSysColor(int index)
{
    switch (index)
    {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        return RGB(0, 0, 0);
    }
}

// ---------------------------------------------------------------- CDC

class CDC::State
{
public:
    QPainter painter;
    // Kept in image pixels, without the viewport origin. No value means unclipped, while an empty
    // region means that nothing is visible.
    std::optional<QRegion> clip;
    // The one-pixel image that a memory DC draws on while no bitmap is selected, so that m_image
    // is not null then.
    QImage stock{1, 1, QImage::Format_ARGB32_Premultiplied};
    // The selected bitmap and the pen position are not part of a saved state, so RestoreDC leaves
    // both as they are. Font, brush and pen are plain pointers and must still exist when the state
    // is restored.
    struct Saved
    {
        std::optional<QRegion> clip;
        CPoint origin;
        COLORREF text, bk;
        int bkMode, stretch;
        CFont* font;
        CBrush* brush;
        CPen* pen;
    };
    std::vector<Saved> saved;
};

CDC::CDC() : m_state(std::make_unique<State>())
{
    m_state->stock.fill(Qt::black);
}

// The painter must leave g_painters before it is destroyed with m_state; otherwise the next DC on
// the same image would end a painter that no longer exists.
CDC::~CDC()
{
    End();
}

// The DC does not own the image, which must outlive its use here. The old painter ends first,
// since it is tied to the old image; a new one begins at the next drawing call.
void CDC::AttachImage(QImage* image)
{
    End();
    m_image = image;
    m_attached = image != nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    End();
    // Marks the DC as one that accepts bitmaps; SelectObject refuses them on other DCs.
    m_memory = true;
    m_attached = true;
    m_bitmap = nullptr;
    m_image = &m_state->stock;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    // Has to come before the image reference is dropped, because the painter may still be open on
    // those pixels.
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
// An entry lasts while its painter is active: Begin adds it, End and EndPaintingOn take it out.
std::unordered_map<const QPaintDevice*, QPainter*> g_painters;
} // namespace

// The DC that loses its painter is not told. It finds the painter inactive at its next Begin,
// which sets clip and origin again from the DC's own fields, so its drawing state survives.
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

// Does nothing while the painter is active. It can also leave the painter inactive, with no image
// or when Qt refuses to begin, which is why drawing calls test isActive afterwards.
void CDC::Begin()
{
    QPainter& p = m_state->painter;
    if (p.isActive() || !m_image || m_image->isNull())
        return;
    // Called before the lock is taken below, because it locks the same mutex and a std::mutex
    // cannot be locked twice by one thread.
    EndPaintingOn(m_image);
    if (!p.begin(m_image))
        return;
    {
        std::lock_guard lock(g_paintersLock);
        g_painters[m_image] = &p;
    }
    // A freshly begun painter has Qt's defaults, so the DC's clip and origin must be put on it
    // before anything is drawn.
    ApplyClip();
}

void CDC::End()
{
    if (!m_state || !m_state->painter.isActive())
        return;
    QPainter& p = m_state->painter;
    {
        std::lock_guard lock(g_paintersLock);
        auto it = g_painters.find(p.device());
        // The entry is removed only if it is this DC's own; one that belongs to another DC has to
        // stay.
        if (it != g_painters.end() && it->second == &p)
            g_painters.erase(it);
    }
    p.end();
}

// The order matters: the clip is in image pixels and must be set while the transform is reset,
// with the origin following. With origin 10,0 and a clip over x 0 to 19, translating first would
// put the clip at 10 to 29. With no active painter nothing happens, since Begin calls this again.
void CDC::ApplyClip()
{
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return;
    p.resetTransform();
    if (m_state->clip)
        p.setClipRegion(*m_state->clip);
    else
        p.setClipping(false);
    p.translate(m_origin.x, m_origin.y);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Returns the level counted from 1, which is the number RestoreDC takes to come back to this
// state.
int CDC::SaveDC()
{
    m_state->saved.push_back(
        {m_state->clip, m_origin, m_textColour, m_bkColour, m_bkMode, m_stretchMode, m_font, m_brush, m_pen});
    return int(m_state->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    auto& stack = m_state->saved;
    // A positive number is a level from SaveDC, a negative one counts back from the newest. With
    // three saved states, -1 and 3 both give index 2, while 0 gives -1 and fails.
    int index = saved < 0 ? int(stack.size()) + saved : saved - 1;
    if (index < 0 || index >= int(stack.size()))
        return FALSE;
    // Copied, because the resize below destroys this entry together with the newer ones above it.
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

// Returns null when no bitmap was selected before. Passing that null back later, as callers do to
// restore a DC, puts the stock image in place again.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    if (!m_memory)
        return nullptr;
    CBitmap* old = m_bitmap;
    End();
    if (bitmap && bitmap->GetImage())
    {
        m_bitmap = bitmap;
        // Holds a share of the pixels, so deleting the CBitmap while it is selected does not leave
        // the painter without an image.
        m_selectedImage = bitmap->GetSharedImage();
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

// The DC stores the plain pointer and reads it when it draws, so the font must outlive its
// selection. The same holds for brushes and pens. Null is allowed and means the defaults: the
// fallback font, a white brush, a black pen.
CFont* CDC::SelectObject(CFont* font)
{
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

// Picks the overload by the object's real type. Null and types that cannot be selected here, such
// as regions, change nothing and return null.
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
        // Must agree with the 96 in CreatePointFont, or fonts that callers size from this value
        // would differ from those made there.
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

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    if (!rect || !brush || brush->IsNull() || brush->IsHollow())
        return;
    FillSolidRect(rect, brush->GetColor());
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF colour)
{
    if (!rect)
        return;
    CRect r(*rect);
    r.NormalizeRect();
    Begin();
    if (!m_state->painter.isActive() || r.IsRectEmpty())
        return;
    // Source mode overwrites the pixels, alpha included, instead of blending with them. The
    // painter stays open after this call, so the mode has to go back to SourceOver for the calls
    // that rely on it.
    m_state->painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_state->painter.fillRect(ToQRect(r), ToQColor(colour));
    m_state->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, colour);
}

// Draws four strips one pixel thick inside the rectangle. Right and bottom are exclusive, hence
// the - 1: from 0 to 10 the lines lie at 0 and 9.
void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    if (!rect || !brush || brush->IsNull() || brush->IsHollow())
        return;
    CRect r(*rect);
    if (r.IsRectEmpty())
        return;
    COLORREF c = brush->GetColor();
    FillSolidRect(r.left, r.top, r.Width(), 1, c);
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, c);
    FillSolidRect(r.left, r.top, 1, r.Height(), c);
    FillSolidRect(r.right - 1, r.top, 1, r.Height(), c);
}

void CDC::DrawFocusRect(LPCRECT rect)
{
    if (!rect)
        return;
    CRect r(*rect);
    Begin();
    if (!m_state->painter.isActive() || r.IsRectEmpty())
        return;
    // Every other pixel of the frame inverted, so drawing it twice removes it.
    QPainter& p = m_state->painter;
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    auto dot = [&](int x, int y) { p.fillRect(QRect(x, y, 1, 1), QColor(255, 255, 255)); };
    for (int x = r.left; x < r.right; x += 2)
    {
        dot(x, r.top);
        // A rectangle one pixel high has the same row as top and bottom; inverting it twice would
        // erase the dots just drawn. The check on the right side below does the same for a width
        // of one.
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    // Leaves out the first and last row, whose corner dots the loop above has already handled;
    // inverting a corner again would remove it.
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        if (((y - r.top) & 1) == 0)
        {
            dot(r.left, y);
            if (r.right - 1 > r.left)
                dot(r.right - 1, y);
        }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect)
        Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft,
                   bottomRight);
}

// The top and left lines stop one pixel short, so the top right and bottom left corners take the
// bottomRight colour. At 10 by 10 the top line covers x 0 to 8 and the right line fills x = 9 from
// y 0 to 9.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

// Fills first and then draws the frame over the edge of the fill. Without a brush the fill is
// white and without a pen the frame is black.
BOOL CDC::Rectangle(LPCRECT rect)
{
    if (!rect)
        return FALSE;
    CRect r(*rect);
    r.NormalizeRect();
    const bool hollow = m_brush && m_brush->IsHollow();
    COLORREF fill = m_brush && !m_brush->IsNull() ? m_brush->GetColor() : RGB(255, 255, 255);
    if (!hollow)
        FillSolidRect(&r, fill);
    if (!m_pen || m_pen->m_style != PS_NULL)
    {
        CBrush edge(m_pen ? m_pen->m_colour : RGB(0, 0, 0));
        FrameRect(&r, &edge);
    }
    return TRUE;
}

namespace
{
// Shapes draw their outline with the selected pen (black without one) and fill with the selected brush
// (white without one).
void UseShapePenAndBrush(QPainter& p, const CPen* pen, const CBrush* brush)
{
    p.setPen(pen && pen->m_style == PS_NULL ? QPen(Qt::NoPen) : QPen(ToQColor(pen ? pen->m_colour : 0)));
    p.setBrush(brush && brush->IsHollow() ? QBrush(Qt::NoBrush)
                                          : QBrush(ToQColor(brush ? brush->GetColor() : RGB(255, 255, 255))));
}
} // namespace

BOOL CDC::RoundRect(LPCRECT rect, POINT ellipse)
{
    if (!rect)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    CRect r(*rect);
    UseShapePenAndBrush(p, m_pen, m_brush);
    // Qt's one-pixel outline reaches one pixel past the right and bottom of the given rectangle,
    // so both sides are reduced by one: a width of 10 is passed as 9 and covers pixels 0 to 9. The
    // ellipse sizes are halved into radii.
    p.drawRoundedRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1), ellipse.x / 2.0, ellipse.y / 2.0);
    return TRUE;
}

BOOL CDC::Ellipse(LPCRECT rect)
{
    if (!rect)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    CRect r(*rect);
    UseShapePenAndBrush(p, m_pen, m_brush);
    p.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    return TRUE;
}

// Draws nothing. The position is kept without the viewport origin, and the next LineTo starts from
// it.
CPoint CDC::MoveTo(int x, int y)
{
    CPoint old = m_penPos;
    m_penPos = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    if (!m_pen || m_pen->m_style != PS_NULL)
    {
        QPen pen(ToQColor(m_pen ? m_pen->m_colour : 0));
        pen.setWidth(m_pen ? m_pen->m_width : 1);
        if (m_pen && m_pen->m_style == PS_DOT)
            pen.setStyle(Qt::DotLine);
        else if (m_pen && m_pen->m_style == PS_DASH)
            pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        // The end point is not drawn, as in GDI.
        int dx = x - m_penPos.x, dy = y - m_penPos.y;
        // Steps back one pixel against the direction of travel: from x = 0 to 10 the last pixel is
        // 9, from 10 to 0 it is 1. The straight lines below use it, and one of no length draws
        // nothing.
        int ex = x - (dx > 0) + (dx < 0), ey = y - (dy > 0) + (dy < 0);
        if (dx == 0 || dy == 0)
        {
            if (dx != 0 || dy != 0)
                p.drawLine(m_penPos.x, m_penPos.y, ex, ey);
        }
        else
            p.drawLine(QPointF(m_penPos.x, m_penPos.y), QPointF(x, y));
    }
    // The position moves on even with a PS_NULL pen, so a following LineTo starts at the right
    // place.
    m_penPos = CPoint(x, y);
    return TRUE;
}

void CDC::GradientFill(LPCRECT rect, COLORREF from, COLORREF to, BOOL vertical)
{
    if (!rect)
        return;
    CRect r(*rect);
    r.NormalizeRect();
    const int steps = vertical ? r.Height() : r.Width();
    if (steps <= 0 || r.IsRectEmpty())
        return;
    // Dividing by steps - 1 makes the last strip reach the end colour exactly: from 0 to 100 in
    // five steps gives 0, 25, 50, 75, 100. A single step takes the start colour and avoids a
    // division by zero.
    auto mix = [&](int a, int b, int i) { return steps == 1 ? a : a + (b - a) * i / (steps - 1); };
    for (int i = 0; i < steps; ++i)
    {
        COLORREF c = RGB(mix(GetRValue(from), GetRValue(to), i), mix(GetGValue(from), GetGValue(to), i),
                         mix(GetBValue(from), GetBValue(to), i));
        if (vertical)
            FillSolidRect(r.left, r.top + i, r.Width(), 1, c);
        else
            FillSolidRect(r.left + i, r.top, 1, r.Height(), c);
    }
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    FillSolidRect(x, y, 1, 1, colour);
    return colour;
}

// Reads the image directly, without a painter, so it has to add the origin and test the clip
// itself. A point outside the image or the clip gives CLR_INVALID.
COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_image)
        return CLR_INVALID;
    const int dx = x + m_origin.x, dy = y + m_origin.y;
    if (dx < 0 || dy < 0 || dx >= m_image->width() || dy >= m_image->height())
        return CLR_INVALID;
    if (m_state->clip && !m_state->clip->contains(QPoint(dx, dy)))
        return CLR_INVALID;
    return FromQColor(m_image->pixelColor(dx, dy));
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush)
{
    if (!region || !brush || brush->IsNull())
        return FALSE;
    // A region iterates as rectangles that do not overlap. Each goes through FillRect, so the DC's
    // origin and clip apply to it as well.
    for (const QRect& r : region->GetQRegion())
    {
        CRect rc = FromQRect(r);
        FillRect(&rc, brush);
    }
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    // These three operations use no source, so src may be null for them.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY)
    {
        COLORREF c = rop == BLACKNESS ? RGB(0, 0, 0)
                     : rop == WHITENESS
                         ? RGB(255, 255, 255)
                         : (m_brush && !m_brush->IsNull() ? m_brush->GetColor() : RGB(255, 255, 255));
        FillSolidRect(x, y, width, height, c);
        return TRUE;
    }
    return StretchBlt(x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop)
{
    if (!src || !src->m_image || !m_image || width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return FALSE;
    // The source's viewport origin applies to its coordinates too.
    QRect from(xSrc + src->m_origin.x, ySrc + src->m_origin.y, srcWidth, srcHeight);
    QImage copy;
    const QImage* source = src->m_image;
    if (source == m_image)
    {
        // Drawing an image onto itself could read pixels that were already overwritten, for
        // instance when scrolling. The source area is copied out first, and since the copy starts
        // at 0,0 the source rectangle moves there too.
        copy = m_image->copy(from.normalized());
        from.moveTo(0, 0);
        source = &copy;
    }
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    switch (rop)
    {
    case SRCAND:
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case SRCPAINT:
        p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    // Other operation codes are treated as a plain copy, which takes over the source's alpha
    // instead of blending with it.
    default:
        p.setCompositionMode(QPainter::CompositionMode_Source);
        break;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_stretchMode == HALFTONE);
    p.drawImage(QRect(x, y, width, height), *source, from);
    // Hint and mode are put back because the painter stays open and the next drawing call would
    // inherit them.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, BYTE constantAlpha)
{
    if (!src || !src->m_image || !m_image)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    // The constant alpha multiplies the alpha in the source pixels: 255 leaves them as they are, 0
    // draws nothing, 51 gives a fifth of their strength. Smoothing is turned on only when the
    // sizes differ.
    p.setOpacity(constantAlpha / 255.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, srcWidth != width || srcHeight != height);
    p.drawImage(QRect(x, y, width, height), *src->m_image,
                QRect(xSrc + src->m_origin.x, ySrc + src->m_origin.y, srcWidth, srcHeight));
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}

BOOL CDC::DrawImagePart(const QImage& src, const RECT& from, const RECT& to, BYTE alpha, bool smooth)
{
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    p.setOpacity(alpha / 255.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(ToQRect(to), src, ToQRect(from));
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}

int CDC::SetStretchBltMode(int mode)
{
    int old = m_stretchMode;
    m_stretchMode = mode;
    return old;
}

// A width or height of zero or less means the icon's own size in that direction.
BOOL CDC::DrawIcon(int x, int y, HICON icon, int cx, int cy)
{
    auto* img = reinterpret_cast<QImage*>(icon);
    if (!img)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(x, y, cx > 0 ? cx : img->width(), cy > 0 ? cy : img->height()), *img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}

namespace
{
// Stands for "no clip" where a real region is needed to compute with. Without an image it is
// empty.
QRegion WholeDevice(const QImage* img)
{
    return img ? QRegion(0, 0, img->width(), img->height()) : QRegion();
}
} // namespace

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    // The arguments are relative to the viewport origin, but the clip is kept in image pixels, so
    // the origin is added: with origin 10,0, x 0 to 20 becomes 10 to 30.
    QRegion rect(ToQRect(CRect(l + m_origin.x, t + m_origin.y, r + m_origin.x, b + m_origin.y)));
    m_state->clip = m_state->clip ? m_state->clip->intersected(rect) : rect.intersected(WholeDevice(m_image));
    ApplyClip();
    return RegionKind(*m_state->clip);
}

int CDC::ExcludeClipRect(int l, int t, int r, int b)
{
    QRegion rect(ToQRect(CRect(l + m_origin.x, t + m_origin.y, r + m_origin.x, b + m_origin.y)));
    // Subtracting needs something to subtract from, so an unclipped DC starts from its whole
    // image.
    m_state->clip = (m_state->clip ? *m_state->clip : WholeDevice(m_image)).subtracted(rect);
    ApplyClip();
    return RegionKind(*m_state->clip);
}

// The region is taken in image pixels as it stands; the origin is not added. It is copied, so
// later changes to the CRgn do not affect the DC. Null removes the clip.
int CDC::SelectClipRgn(CRgn* region)
{
    if (!region)
        m_state->clip.reset();
    else
        m_state->clip = region->GetQRegion();
    ApplyClip();
    return m_state->clip ? RegionKind(*m_state->clip) : SIMPLEREGION;
}

int CDC::SelectClipRgn(CRgn* region, int mode)
{
    if (mode == RGN_COPY || !region)
        return mode == RGN_COPY || !region ? SelectClipRgn(region) : RGN_ERROR;
    const QRegion current = m_state->clip ? *m_state->clip : WholeDevice(m_image);
    const QRegion& r = region->GetQRegion();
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
        // Leaves the current clip as it was.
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
    // Back from image pixels to the caller's coordinates, the reverse of IntersectClipRect: with
    // origin 10,0, 10 to 30 is reported as 0 to 20.
    box.OffsetRect(-m_origin.x, -m_origin.y);
    *rect = box;
    return RegionKind(r);
}

BOOL CDC::PtVisible(int x, int y) const
{
    QPoint d(x + m_origin.x, y + m_origin.y);
    return m_state->clip ? m_state->clip->contains(d) : WholeDevice(m_image).contains(d);
}

// Takes effect from the next text call; text already drawn keeps its colour.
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

namespace
{
// With no font selected, the empty CFont supplies the fallback face, so measuring and drawing use
// the same one.
const QFont& FontOf(const CFont* f)
{
    static const CFont none;
    return f ? f->GetQFont() : none.GetQFont();
}
} // namespace

// A negative count reads up to the terminating zero; otherwise count characters must be there to
// read. Null text has no width but still gets the font's height.
CSize CDC::GetTextExtent(LPCTSTR text, int count) const
{
    QFontMetrics fm(FontOf(m_font));
    QString q = text ? (count < 0 ? ToQ(text) : QString::fromUtf16(text, count)) : QString();
    return CSize(fm.horizontalAdvance(q), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm)
        return FALSE;
    QFontMetrics fm(FontOf(m_font));
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    // The part of the line height beyond the font size: a height of 14 at 11 pixels gives 3. It
    // relies on fonts being set in pixels, as they are here, since pixelSize gives -1 for one set
    // in points.
    tm->tmInternalLeading = std::max(0, fm.height() - FontOf(m_font).pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count)
{
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive() || !text)
        return FALSE;
    QString q = count < 0 ? ToQ(text) : QString::fromUtf16(text, count);
    QFontMetrics fm(FontOf(m_font));
    // The background must be painted before the text, which it would otherwise cover.
    if (m_bkMode == OPAQUE)
        FillSolidRect(x, y, fm.horizontalAdvance(q), fm.height(), m_bkColour);
    p.setFont(FontOf(m_font));
    p.setPen(ToQColor(m_textColour));
    // The caller's y is the top of the text, while Qt draws from the baseline, so the ascent is
    // added.
    p.drawText(QPoint(x, y + fm.ascent()), q);
    return TRUE;
}

// LayoutText splits the text into lines, and the code below places and draws them one by one.
// Layout and drawing share the same font metrics, so the widths used for breaking match those on
// the image.
int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format)
{
    if (!text || !rect)
        return 0;
    std::u16string s = count < 0 ? std::u16string(text) : std::u16string(text, std::size_t(count));
    const QFont& font = FontOf(m_font);
    QFontMetrics fm(font);
    ui_text::MEASURE measure = [&fm](std::u16string_view run)
    { return fm.horizontalAdvance(QString::fromUtf16(run.data(), qsizetype(run.size()))); };
    CRect r(*rect);
    ui_text::LAYOUT layout = ui_text::LayoutText(s, r.Width(), format, measure);
    const int lineHeight = fm.height();
    const int total = int(layout.lines.size()) * lineHeight;
    // Measuring returns before Begin, so it works on a DC without an image. Left and top of the
    // rectangle stay as they are.
    if (format & DT_CALCRECT)
    {
        // Word-broken text keeps its rectangle's width unless a word is wider; the height fits the lines.
        const int width = layout.widest;
        rect->right = rect->left + width;
        rect->bottom = rect->top + total;
        return total;
    }
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return total;
    int y = r.top;
    // Vertical alignment counts for single-line text alone. In a rectangle 20 high with a line of
    // 14, centring starts 3 pixels below the top and bottom alignment 6.
    if (format & DT_SINGLELINE)
    {
        if (format & DT_VCENTER)
            y = r.top + (r.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = r.bottom - lineHeight;
    }
    // Paired with the restore at the end, which takes away the text's own clip and leaves the DC's
    // clip and origin on the painter.
    p.save();
    if (!(format & DT_NOCLIP))
        p.setClipRect(ToQRect(r), Qt::IntersectClip);
    p.setFont(font);
    p.setPen(ToQColor(m_textColour));
    for (const ui_text::LINE& line : layout.lines)
    {
        QString q = ToQ(line.text);
        if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && line.width > r.Width())
        {
            q = fm.elidedText(q, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, r.Width());
        }
        // Measured again after shortening, so that centred and right-aligned text is placed by
        // what is really drawn.
        int w = fm.horizontalAdvance(q);
        int x = r.left;
        if (format & DT_CENTER)
            x = r.left + (r.Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = r.right - w;
        if (m_bkMode == OPAQUE)
            p.fillRect(QRect(x, y, w, lineHeight), ToQColor(m_bkColour));
        p.drawText(QPoint(x, y + fm.ascent()), q);
        y += lineHeight;
    }
    p.restore();
    // For centred or bottom-aligned single lines the result runs from the rectangle's top to the
    // bottom of the text: 3 + 14 = 17 in the example above. Otherwise it is the height of the
    // lines.
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? (y - r.top) : total;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    CPoint old = m_origin;
    m_origin = CPoint(x, y);
    // Moves the coordinates for later drawing, while the clip stays on the same image pixels.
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
    AttachImage(&BackBuffer(wnd));
    // The paint rectangle is the whole client area, so a handler that relies on it redraws
    // everything.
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
    // The same buffer that CPaintDC draws on, so both kinds of DC may be open on one window and
    // take turns with the painter.
    AttachImage(&BackBuffer(wnd));
}

CClientDC::~CClientDC()
{
    End();
}
