// The objects a device context selects: bitmaps, brushes, pens and fonts.
#include "bridge.h"
#include "ui/gdi.h"

#include <QFont>
#include <QFontDatabase>

#include <map>
#include <mutex>

using namespace ui_detail;

// Holds the state behind each drawing object: a shared 32-bit image for a bitmap, plain colour and
// style values for a brush or pen, and a configured QFont for a font. A successful create call
// replaces what the object held and sets m_hasObject, which DeleteObject() and GetLogFont() test
// before doing anything. Fonts take the longest path: CreateFont() and CreatePointFont() fill a
// LOGFONT_DATA and pass it to CreateFontIndirect(), which picks a face through SubstituteFace()
// and converts height and weight to Qt's terms.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)

CGdiObject::~CGdiObject() = default;

// Returns FALSE when nothing is held, so a second call in a row fails harmlessly; the object can
// be created again afterwards.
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

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    if (width < 0 || height < 0)
        return FALSE;
    // A zero side becomes 1, since a QImage with no area is null and cannot be drawn on: 0 x 20
    // gives a 1 x 20 image, and GetSize() reports that. A new image is allocated, so another
    // holder of the old pointer keeps its pixels.
    m_image = std::make_shared<QImage>(std::max(width, 1), std::max(height, 1),
                                       QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialised. This fill is opaque black, while CreateBitmap32()
    // starts with zero alpha.
    m_image->fill(QColor(0, 0, 0));
    m_hasObject = true;
    return TRUE;
}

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
    // Matches the ARGB32 format both create methods use.
    info->bmBitsPixel = 32;
    return int(sizeof(BITMAP_INFO));
}

void CBitmap::Reset()
{
    m_image.reset();
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    m_colour = colour;
    m_hollow = false;
    m_hasObject = true;
    return TRUE;
}

BOOL CBrush::CreateHollowBrush()
{
    // m_colour keeps its earlier value; CreateSolidBrush() clears the hollow flag again when the
    // brush is reused.
    m_hollow = true;
    m_hasObject = true;
    return TRUE;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    m_style = style;
    // Zero and negative widths become one pixel.
    m_width = std::max(1, width);
    m_colour = colour;
    m_hasObject = true;
    return TRUE;
}

CFont::CFont() = default;
CFont::~CFont() = default;

namespace
{
// Whether the font list holds family. Qt answers each question with a font match and a copy of the whole
// family list (about 0.3 ms), and the start alone asks for the same three faces twenty times; the list is
// the system's, read once, and the program adds no fonts of its own, so each answer is kept.
bool HasFontFamily(const QString& family)
{
    static std::mutex lock;
    static std::map<QString, bool> known;
    // Held across the Qt query too, so threads asking for the same new face cause one lookup.
    // Absent families are remembered as well.
    std::lock_guard<std::mutex> hold(lock);
    auto found = known.find(family);
    if (found == known.end())
        found = known.emplace(family, QFontDatabase::hasFamily(family)).first;
    return found->second;
}
} // namespace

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
    // An installed face is used under its own name, except Tahoma, which goes to the table even
    // when present.
    if (!q.isEmpty() && HasFontFamily(q) && q.compare(u"Tahoma", Qt::CaseInsensitive) != 0)
        return FromQ(q);
    QString lower = q.toLower();
    // Whole names only: "Arial" matches in any case, but "Arial Black", if not installed, drops to
    // the final default.
    for (const Sub& s : subs)
        if (lower == ToQ(s.face))
            return s.installed;
    return u"Liberation Sans";
}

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
    // Kept as requested, so GetLogFont() returns the original face, height and weight, not the
    // substituted or clamped ones.
    m_lf = *lf;
    auto f = std::make_unique<QFont>(ToQ(SubstituteFace(lf->lfFaceName)));
    f->setStyleStrategy(lf->lfQuality == 3 ? QFont::NoAntialias : QFont::PreferDefault);
    f->setHintingPreference(QFont::PreferNoHinting);
    // Zero or less means normal; otherwise 50 becomes 100 and 1000 becomes 900.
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
        // Measures the font at h pixels, then scales by the ratio: for h = 20 and a measured cell
        // of 23, 20 * 20 / 23 rounds to 17.
        f->setPixelSize(h);
        int cell = QFontMetrics(*f).height();
        if (cell > 0 && cell != h)
            f->setPixelSize(std::max(1, int(std::lround(double(h) * h / cell))));
    }
    m_font = std::move(f);
    m_hasObject = true;
    return TRUE;
}

// 90 tenths (9 points) gives 90 * 96 / 720 = 12, stored as -12 and so set as 12 pixels. Zero falls
// to the default height.
BOOL CFont::CreatePointFont(int pointSizeTenths, LPCTSTR faceName)
{
    LOGFONT_DATA lf;
    // Points at 96 pixels per inch, as the character height.
    lf.lfHeight = -MulDiv(pointSizeTenths, 96, 720);
    lf.lfFaceName = faceName ? faceName : u"";
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT_DATA* lf) const
{
    // m_lf outlives DeleteObject(), so the flag, not the data, tells whether a font exists.
    if (!lf || !m_hasObject)
        return 0;
    *lf = m_lf;
    return 1;
}

void CFont::Reset()
{
    m_font.reset();
}
