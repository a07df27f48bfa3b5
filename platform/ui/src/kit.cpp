/*
 * Loads picture files and paints controls with them, as strips of equal frames or as nine-slice
 * pieces, and supplies gradients and default drawing for bars, tabs and popups. File loads meet in
 * LoadImageFile, whose cache hands out decoded images that the strips and renderers keep and paint
 * through DrawPart. The visual managers work from the colours in globalData instead. One manager
 * is current at a time: SetDefaultManager replaces it, after which the colours are refreshed and
 * the new manager is told, while GetInstance creates a plain one if none exists.
 */
#include "ui/kit.h"
#include "bridge.h"

#include <QCache>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cstring>
#include <mutex>

#include <sys/stat.h>

using namespace ui_detail;

IMPLEMENT_DYNAMIC(CBCGPToolBarImages, CObject)
IMPLEMENT_DYNAMIC(CBCGPControlRenderer, CObject)
IMPLEMENT_DYNCREATE(CBCGPVisualManager, CCmdTarget)
IMPLEMENT_DYNCREATE(CBCGPWinXPVisualManager, CBCGPVisualManager)
IMPLEMENT_DYNCREATE(CBCGPVisualManagerXP, CBCGPWinXPVisualManager)

// ---------------------------------------------------------------- image files

namespace
{
QString NativePath(LPCTSTR path)
{
    return ToQ(path).replace(u'\\', u'/');
}

std::uint32_t Le32(const QByteArray& b, int at)
{
    // Four bytes, lowest first: 36 00 00 00 in hex reads as 54. A read past the end gives 0, which
    // looks like a real value, so callers check the data size first.
    if (at < 0 || at + 4 > b.size())
        return 0;
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// 32-bit BMPs carry alpha in their fourth byte, which Qt's reader drops; read those here.
QImage ReadBmp32(const QByteArray& data)
{
    // A BMP starts with a 14-byte file header and an info header of at least 40 bytes. With 54
    // bytes present, each fixed offset read below lies inside the data.
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M')
        return QImage();
    const std::uint32_t offset = Le32(data, 10);
    const int width = int(Le32(data, 18));
    const int rawHeight = int(Le32(data, 22));
    const int bpp = int(std::uint8_t(data[28])) | (int(std::uint8_t(data[29])) << 8);
    const std::uint32_t compression = Le32(data, 30);
    // The limits come before any arithmetic on the sizes: they keep the negation of rawHeight from
    // overflowing and hold the pixel total to 32768 * 32768 * 4 bytes, which needs the 64-bit sum
    // below. A file turned down here is left to Qt's reader by DecodeImageFile.
    if (bpp != 32 || (compression != 0 && compression != 3) || width <= 0 || rawHeight == 0 ||
        width > 32768 || rawHeight > 32768 || rawHeight < -32768)
        return QImage();
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    const qint64 need = qint64(offset) + qint64(width) * height * 4;
    if (need > data.size())
        return QImage();
    QImage img(width, height, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y)
    {
        // A positive height means the rows are stored bottom up, so with three rows output row 0
        // comes from stored row 2. A negative height means they are stored top down and are read
        // in order.
        const int srcRow = rawHeight < 0 ? y : height - 1 - y;
        const auto* src =
            reinterpret_cast<const std::uint8_t*>(data.constData()) + offset + qint64(srcRow) * width * 4;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
        {
            dst[x] = qRgba(src[4 * x + 2], src[4 * x + 1], src[4 * x], src[4 * x + 3]);
            anyAlpha = anyAlpha || src[4 * x + 3] != 0;
        }
    }
    // An all-zero alpha byte means the file has no alpha: the pixels are opaque.
    if (!anyAlpha)
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    return img;
}

// An uncompressed BMP whose pixel rows end before the header says.
bool BmpTruncated(const QByteArray& data)
{
    // Data without the BM mark is not judged here and passes on to the other readers; a BMP too
    // short for its headers counts as truncated.
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M')
        return false;
    if (data.size() < 54)
        return true;
    // Going through qint32 keeps the sign, and widening to 64 bits lets std::abs handle even the
    // most negative height.
    const qint64 width = qint32(Le32(data, 18)), height = qint32(Le32(data, 22));
    const int bpp = int(std::uint8_t(data[28])) | (int(std::uint8_t(data[29])) << 8);
    const std::uint32_t compression = Le32(data, 30);
    if (compression != 0 && compression != 3)
        return false;
    // BMP rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, and (240 +
    // 31) / 32 * 4 gives 32 bytes rather than 30.
    const qint64 rowBytes = ((std::abs(width) * bpp + 31) / 32) * 4;
    return qint64(Le32(data, 10)) + rowBytes * std::abs(height) > data.size();
}

QImage DecodeImageFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    QByteArray data = f.readAll();
    if (BmpTruncated(data))
        return QImage(); // refused rather than shown half garbage
    // Anything other than a 32-bit BMP gives a null image here and falls through to Qt's own
    // format detection.
    QImage img = ReadBmp32(data);
    if (img.isNull())
        img.loadFromData(data);
    if (img.isNull())
        return QImage();
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The windows load the same pictures many times over (one button face under
// every button, each frame piece per window): a picture is decoded once and
// its pixels shared (a QImage copies them only when written), for as long as
// its file keeps its inode, size and time. The budget bounds what the cache
// alone keeps alive; the least recently loaded pictures go first.
class ImageFileCache
{
public:
    // The lock is released while decoding, so a slow file does not hold up hits on others. Two
    // threads that miss on the same path may both decode it, and the later insert replaces the
    // earlier. Failures are not cached, so the next call tries the file again.
    QImage Load(const QString& path)
    {
        struct stat info = {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return QImage();
        // The stamp is taken before the file is read. If the file changes in between, the entry
        // carries the older stamp and the next load, finding a different one, decodes again.
        const Stamp stamp{info.st_ino, info.st_dev, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        const QString key = QFileInfo(path).absoluteFilePath();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The image is copied out while the lock is held, because an insert from another
            // thread may delete the entry. The lookup also marks the entry as recently used.
            if (Entry* entry = m_entries.object(key); entry != nullptr && entry->stamp == stamp)
                return entry->image;
        }
        QImage image = DecodeImageFile(path);
        if (image.isNull())
            return image;
        std::lock_guard<std::mutex> hold(m_lock);
        // Cost is counted in KiB with a floor of 1: an 8 by 8 picture has 256 bytes, which would
        // round to 0 and escape the budget. A 1200 by 1000 picture costs 4687, over the budget of
        // 4096, so QCache deletes its entry at once and the caller still gets the image.
        const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        m_entries.insert(key, new Entry{stamp, image}, cost);
        return image;
    }

private:
    // Inode and device are compared too, so a file swapped for another of equal size and time is
    // still noticed.
    struct Stamp
    {
        ino_t inode;
        dev_t device;
        off_t size;
        time_t seconds;
        long nanoseconds;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry
    {
        Stamp stamp;
        QImage image;
    };
    static constexpr qsizetype kBudgetKib = 4 * 1024;
    std::mutex m_lock;
    QCache<QString, Entry> m_entries{kBudgetKib};
};

QImage LoadImageFile(LPCTSTR path)
{
    if (!path || !*path)
        return QImage();
    static ImageFileCache cache;
    return cache.Load(NativePath(path));
}

void DrawPart(CDC* dc, const QImage& src, QRect from, QRect to, BYTE alpha)
{
    if (from.isEmpty() || to.isEmpty() || !dc || !ui_qt::ImageOf(*dc))
        return;
    ui_qt::DrawImagePart(*dc, src, FromQRect(from), FromQRect(to), alpha);
}
} // namespace

BOOL CImageFile::Load(LPCTSTR path, CBitmap& out)
{
    QImage img = LoadImageFile(path);
    if (img.isNull())
        return FALSE;
    // The old bitmap is released only after the load has succeeded, so a failed load leaves it as
    // it was.
    out.DeleteObject();
    return ui_qt::AttachImage(out, img);
}

BOOL CImageFile::Preload(LPCTSTR path, int maxPixels)
{
    if (!path || !*path)
        return FALSE;
    // The reader can usually tell the size from the header, so an oversized picture is refused
    // without decoding its pixels. A format that reports no size is refused as well. The product
    // is taken in 64 bits so that large dimensions cannot wrap below the limit.
    const QSize size = QImageReader(NativePath(path)).size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return FALSE;
    return !LoadImageFile(path).isNull();
}

BOOL CImageFile::Save(const CBitmap& bitmap, LPCTSTR path)
{
    const QImage* img = ui_qt::ImageOf(bitmap);
    return img && img->save(NativePath(path), "PNG");
}

// ---------------------------------------------------------------- image strips

CBCGPToolBarImages::CBCGPToolBarImages() = default;
CBCGPToolBarImages::~CBCGPToolBarImages() = default;

BOOL CBCGPToolBarImages::Load(LPCTSTR path)
{
    // Clearing first means a failed load leaves the strip empty rather than showing the previous
    // picture.
    Clear();
    QImage img = LoadImageFile(path);
    if (img.isNull())
        return FALSE;
    m_image = std::make_unique<QImage>(img);
    // The whole picture is one frame until SetImageSize is called. Each Load resets this, so the
    // frame size has to be set after loading, not before.
    m_frame = CSize(img.width(), img.height());
    return TRUE;
}

void CBCGPToolBarImages::SetImageSize(SIZE frame)
{
    m_frame = CSize(std::max(0, int(frame.cx)), std::max(0, int(frame.cy)));
}

CSize CBCGPToolBarImages::GetBitmapSize() const
{
    return m_image ? CSize(m_image->width(), m_image->height()) : CSize();
}

int CBCGPToolBarImages::GetCount() const
{
    if (!m_image || m_frame.cx <= 0)
        return 0;
    // Only whole frames count: a 100-pixel strip with 16-pixel frames has 6, and the last 4 pixels
    // are unreachable.
    return m_image->width() / m_frame.cx;
}

BOOL CBCGPToolBarImages::IsValid() const
{
    return m_image != nullptr;
}

void CBCGPToolBarImages::Clear()
{
    m_image.reset();
    m_frame = CSize();
}

BOOL CBCGPToolBarImages::CopyTo(CBCGPToolBarImages& dest) const
{
    if (&dest == this)
        return TRUE;
    dest.Clear();
    if (m_image)
        dest.m_image = std::make_unique<QImage>(*m_image);
    dest.m_frame = m_frame;
    dest.m_bIsDrawOnGlass = m_bIsDrawOnGlass;
    return TRUE;
}

BOOL CBCGPToolBarImages::DrawEx(CDC* dc, CRect rect, int index, ImageAlignHorz horz, ImageAlignVert vert,
                                CRect srcRect, BYTE alpha)
{
    if (!m_image || !dc || index < 0 || index >= GetCount() || m_frame.cy <= 0)
        return FALSE;
    QRect frame(index * m_frame.cx, 0, m_frame.cx, std::min<int>(m_frame.cy, m_image->height()));
    QRect from = frame;
    // srcRect is relative to the frame, not to the strip. Clipping it to the frame keeps pixels of
    // the neighbouring frames out.
    if (!srcRect.IsRectEmpty())
        from = QRect(frame.x() + srcRect.left, frame.y() + srcRect.top, srcRect.Width(), srcRect.Height())
                   .intersected(frame);
    if (from.isEmpty())
        return FALSE;
    int x = rect.left, w = from.width(), y = rect.top, h = from.height();
    switch (horz)
    {
    case ImageAlignHorzCenter:
        x = rect.left + (rect.Width() - w) / 2;
        break;
    case ImageAlignHorzRight:
        x = rect.right - w;
        break;
    case ImageAlignHorzStretch:
        w = rect.Width();
        break;
    default:
        break;
    }
    switch (vert)
    {
    case ImageAlignVertCenter:
        y = rect.top + (rect.Height() - h) / 2;
        break;
    case ImageAlignVertBottom:
        y = rect.bottom - h;
        break;
    case ImageAlignVertStretch:
        h = rect.Height();
        break;
    default:
        break;
    }
    // The frame never spills out of its rectangle.
    QRect to(x, y, w, h);
    QRect visible = to.intersected(ToQRect(rect));
    // Being wholly outside the target counts as success, since there is nothing to paint.
    if (visible.isEmpty())
        return TRUE;
    if (visible != to)
    {
        // Cuts the source by the same share as the target. A 32-pixel frame centred in a 20-pixel
        // rectangle starts 6 pixels left of it, so the source starts 6 pixels in and is 20 wide.
        // The scale matters when an axis is stretched, and the minimum of 1 keeps a strongly
        // shrunk source from vanishing.
        const double sx = double(from.width()) / to.width(), sy = double(from.height()) / to.height();
        QRect cut(from.x() + int((visible.x() - to.x()) * sx), from.y() + int((visible.y() - to.y()) * sy),
                  std::max(1, int(visible.width() * sx)), std::max(1, int(visible.height() * sy)));
        from = cut.intersected(frame);
        to = visible;
    }
    DrawPart(dc, *m_image, from, to, alpha);
    return TRUE;
}

// ---------------------------------------------------------------- nine-slice renderer

CBCGPControlRenderer::CBCGPControlRenderer() = default;
CBCGPControlRenderer::~CBCGPControlRenderer() = default;

BOOL CBCGPControlRenderer::Create(const CBCGPControlRendererParams& params, BOOL)
{
    CleanUp();
    QImage img = LoadImageFile(params.m_strBmpResID.c_str());
    if (img.isNull())
        return FALSE;
    m_params = params;
    // An empty image rectangle stands for the whole picture, which then holds a single state at
    // index 0.
    if (m_params.m_rectImage.IsRectEmpty())
        m_params.m_rectImage = CRect(0, 0, img.width(), img.height());
    m_image = std::make_unique<QImage>(img);
    return TRUE;
}

void CBCGPControlRenderer::CleanUp()
{
    m_image.reset();
    m_params = CBCGPControlRendererParams();
}

BOOL CBCGPControlRenderer::CopyTo(CBCGPControlRenderer& dest) const
{
    if (&dest == this)
        return TRUE;
    dest.CleanUp();
    dest.m_params = m_params;
    if (m_image)
        dest.m_image = std::make_unique<QImage>(*m_image);
    return TRUE;
}

void CBCGPControlRenderer::Draw(CDC* dc, CRect rect, UINT index, BYTE alpha)
{
    if (!m_image || !dc || rect.IsRectEmpty())
        return;
    CRect src = m_params.m_rectImage;
    // States are stacked downwards, each as high as the image rectangle: with a height of 20,
    // index 2 starts 40 pixels lower. An index past the picture leaves an empty frame and draws
    // nothing.
    src.OffsetRect(0, int(index) * src.Height());
    QRect frame = ToQRect(src).intersected(m_image->rect());
    if (frame.isEmpty())
        return;
    // Corner sizes shrink in proportion when the target is smaller than both corners together.
    auto cuts = [](int a, int b, int target, int out[4])
    {
        int da = a, db = b;
        if (a + b > target && a + b > 0)
        {
            da = target * a / (a + b);
            // The second corner takes what the first leaves, so rounding opens no gap. Corners of
            // 6 and 3 in a target of 6 become 6 * 6 / 9 = 4 and 2, giving edges 0, 4, 4, 6; the
            // middle piece is empty and DrawPart skips it.
            db = target - da;
        }
        out[0] = 0, out[1] = da, out[2] = target - db, out[3] = target;
    };
    const CRect& c = m_params.m_rectCorners;
    // Source edges keep the full corner sizes even when the target corners shrink, so a small
    // target shows scaled corners, not cropped ones.
    int sx[4] = {0, c.left, frame.width() - c.right, frame.width()};
    int sy[4] = {0, c.top, frame.height() - c.bottom, frame.height()};
    int dx[4], dy[4];
    cuts(c.left, c.right, rect.Width(), dx);
    cuts(c.top, c.bottom, rect.Height(), dy);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            QRect from(frame.x() + sx[col], frame.y() + sy[row], sx[col + 1] - sx[col],
                       sy[row + 1] - sy[row]);
            QRect to(rect.left + dx[col], rect.top + dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            DrawPart(dc, *m_image, from, to, alpha);
        }
}

// ---------------------------------------------------------------- draw manager

void CBCGPDrawManager::FillGradient(CRect rect, COLORREF start, COLORREF finish, BOOL bHorz, int startFlat,
                                    int endFlat)
{
    rect.NormalizeRect();
    if (rect.IsRectEmpty())
        return;
    if (start == finish)
    {
        m_dc.FillSolidRect(&rect, start);
        return;
    }
    startFlat = std::clamp(startFlat, 0, 100);
    // The end band gets at most what the start band leaves, so the two cannot overlap: 70 and 50
    // become 70 and 30.
    endFlat = std::clamp(endFlat, 0, 100 - startFlat);
    if (bHorz)
    {
        // Bands run horizontally: the start colour at the bottom, the finish colour at the top.
        const int h = rect.Height();
        const int flatBottom = h * startFlat / 100, flatTop = h * endFlat / 100;
        if (flatBottom)
            m_dc.FillSolidRect(rect.left, rect.bottom - flatBottom, rect.Width(), flatBottom, start);
        if (flatTop)
            m_dc.FillSolidRect(rect.left, rect.top, rect.Width(), flatTop, finish);
        // The ramp fills what the flat bands leave: at height 50 with 20 and 10 percent, 10 rows
        // are flat at the bottom, 5 at the top, and 35 are blended. The colours are passed as
        // finish, then start, because the fill runs from the top.
        CRect ramp(rect.left, rect.top + flatTop, rect.right, rect.bottom - flatBottom);
        m_dc.GradientFill(&ramp, finish, start, TRUE);
    }
    else
    {
        const int w = rect.Width();
        const int flatLeft = w * startFlat / 100, flatRight = w * endFlat / 100;
        if (flatLeft)
            m_dc.FillSolidRect(rect.left, rect.top, flatLeft, rect.Height(), start);
        if (flatRight)
            m_dc.FillSolidRect(rect.right - flatRight, rect.top, flatRight, rect.Height(), finish);
        CRect ramp(rect.left + flatLeft, rect.top, rect.right - flatRight, rect.bottom);
        m_dc.GradientFill(&ramp, start, finish, FALSE);
    }
}

BOOL CBCGPDrawManager::DrawRect(CRect rect, COLORREF fill, COLORREF line)
{
    if (rect.IsRectEmpty())
        return FALSE;
    // A colour of -1 means none, for the fill and the line alike. The frame is drawn second so
    // that the fill does not cover it.
    if (fill != COLORREF(-1))
        m_dc.FillSolidRect(&rect, fill);
    if (line != COLORREF(-1))
    {
        CBrush b(line);
        m_dc.FrameRect(&rect, &b);
    }
    return TRUE;
}

BOOL CBCGPDrawManager::HighlightRect(CRect rect, int percent, COLORREF transparent, int tolerance, COLORREF)
{
    // A negative percent selects a slight brightening: at 105, a channel of 200 becomes 210, and
    // 250 would become 262 and is capped at 255.
    if (percent < 0)
        percent = 105;
    if (rect.IsRectEmpty())
        return FALSE;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
        {
            COLORREF c = m_dc.GetPixel(x, y);
            // GDI reports a point outside the drawable area with this value, so there is no pixel
            // to scale.
            if (c == 0xFFFFFFFF)
                continue;
            // A pixel is left alone only when all three channels lie within the tolerance of the
            // transparent colour.
            if (transparent != COLORREF(-1) && std::abs(GetRValue(c) - GetRValue(transparent)) <= tolerance &&
                std::abs(GetGValue(c) - GetGValue(transparent)) <= tolerance &&
                std::abs(GetBValue(c) - GetBValue(transparent)) <= tolerance)
                continue;
            auto scale = [percent](int v) { return std::min(255, v * percent / 100); };
            m_dc.SetPixel(x, y, RGB(scale(GetRValue(c)), scale(GetGValue(c)), scale(GetBValue(c))));
        }
    return TRUE;
}

// ---------------------------------------------------------------- global data

BCGPGLOBAL_DATA& GetGlobalData()
{
    // Built once, on the first call. The brush is made here so that it is usable before any
    // UpdateSysColors call.
    static BCGPGLOBAL_DATA data = []
    {
        BCGPGLOBAL_DATA d;
        d.brBarFace.CreateSolidBrush(d.clrBarFace);
        return d;
    }();
    return data;
}

BOOL BCGPGLOBAL_DATA::GetNonClientMetrics(LOGFONT& captionFont) const
{
    captionFont = LOGFONT();
    // By GDI convention a negative height gives the character height without the internal leading.
    // The metrics are fixed here and not read from the system.
    captionFont.lfHeight = -12;
    captionFont.lfWeight = FW_NORMAL;
    captionFont.lfFaceName = u"Tahoma";
    return TRUE;
}

void BCGPGLOBAL_DATA::UpdateSysColors()
{
    clrBarFace = clrBtnFace = GetSysColor(COLOR_BTNFACE);
    clrBarText = clrBtnText = GetSysColor(COLOR_BTNTEXT);
    clrBarShadow = GetSysColor(COLOR_BTNSHADOW);
    clrBarDkShadow = GetSysColor(COLOR_3DDKSHADOW);
    clrBarHilite = GetSysColor(COLOR_BTNHIGHLIGHT);
    clrBarLight = GetSysColor(COLOR_3DLIGHT);
    // A brush keeps the colour it was created with, so it has to be rebuilt whenever clrBarFace
    // changes.
    brBarFace.DeleteObject();
    brBarFace.CreateSolidBrush(clrBarFace);
}

// ---------------------------------------------------------------- visual managers

namespace
{
CBCGPVisualManager* g_manager = nullptr;
}

CBCGPVisualManager::CBCGPVisualManager(BOOL temporary) : m_bIsTemporary(temporary) {}

CBCGPVisualManager::~CBCGPVisualManager()
{
    // The check matters when a manager that is not the current one is destroyed: the current one
    // must stay registered.
    if (g_manager == this)
        g_manager = nullptr;
}

void CBCGPVisualManager::SetDefaultManager(const CRuntimeClass* rc)
{
    // A null class, or one that is not a visual manager, leaves the current manager in place. On
    // success the old manager is deleted, so pointers obtained from GetInstance before this call
    // must not be used afterwards.
    CObject* obj = rc ? rc->CreateObject() : nullptr;
    auto* manager = dynamic_cast<CBCGPVisualManager*>(obj);
    if (!manager)
    {
        delete obj;
        return;
    }
    delete g_manager;
    g_manager = manager;
    // The shared colours are refreshed before the manager is notified, so an override of
    // OnUpdateSystemColors sees the new values.
    globalData.UpdateSysColors();
    manager->OnUpdateSystemColors();
}

CBCGPVisualManager* CBCGPVisualManager::GetInstance()
{
    if (!g_manager)
    {
        // This path does not refresh globalData; the fallback manager draws with whatever colours
        // are there already.
        g_manager = new CBCGPVisualManager(TRUE);
        g_manager->OnUpdateSystemColors();
    }
    return g_manager;
}

void CBCGPVisualManager::DestroyInstance()
{
    delete g_manager;
    g_manager = nullptr;
}

void CBCGPVisualManager::OnUpdateSystemColors() {}

void CBCGPVisualManager::OnFillBarBackground(CDC* dc, CBCGPBaseControlBar*, CRect rectClient, CRect, BOOL)
{
    dc->FillSolidRect(&rectClient, globalData.clrBarFace);
}

// Draws nothing and leaves the rectangle unchanged, so by default a border takes no space from the
// bar.
void CBCGPVisualManager::OnDrawBarBorder(CDC*, CBCGPBaseControlBar*, CRect&) {}

void CBCGPVisualManager::OnDrawComboBorder(CDC* dc, CRect rect, BOOL, BOOL, BOOL, CBCGPToolbarComboBoxButton*)
{
    // Shadow on the top and left with highlight on the bottom and right makes the box look sunken.
    dc->Draw3dRect(&rect, globalData.clrBarShadow, globalData.clrBarHilite);
}

COLORREF CBCGPVisualManager::GetTabTextColor(const CBCGPBaseTabWnd*, int, BOOL)
{
    return globalData.clrBarText;
}

void CBCGPVisualManager::OnEraseTabsArea(CDC* dc, CRect rect, const CBCGPBaseTabWnd*)
{
    dc->FillSolidRect(&rect, globalData.clrBarFace);
}

void CBCGPVisualManager::OnDrawSplitterBorder(CDC* dc, CBCGPSplitterWnd*, CRect rect)
{
    dc->Draw3dRect(&rect, globalData.clrBarShadow, globalData.clrBarHilite);
}

void CBCGPVisualManager::OnDrawFocusRect(CDC* dc, CRect rect)
{
    if (dc)
        dc->DrawFocusRect(&rect);
}

void CBCGPVisualManager::OnDrawCheckBox(CDC* dc, CRect rect, BOOL highlighted, BOOL checked, BOOL enabled)
{
    dc->FillSolidRect(&rect, enabled ? RGB(255, 255, 255) : globalData.clrBarFace);
    CBrush frame(highlighted ? globalData.clrHotText : globalData.clrBarDkShadow);
    dc->FrameRect(&rect, &frame);
    if (checked)
    {
        CRect mark(rect);
        // The mark is a filled square, not a tick: a 13 by 13 box leaves a 7 by 7 mark.
        mark.DeflateRect(3, 3);
        dc->FillSolidRect(&mark, enabled ? globalData.clrBarText : globalData.clrBarShadow);
    }
}

void CBCGPVisualManager::OnFillPopupWindowBackground(CDC* dc, CRect rect)
{
    dc->FillSolidRect(&rect, globalData.clrBarFace);
}

COLORREF CBCGPVisualManager::OnDrawPopupWindowCaption(CDC* dc, CRect rectCaption, CBCGPPopupWindow*)
{
    dc->FillSolidRect(&rectCaption, globalData.clrBarShadow);
    // The caption text is not drawn here; its colour is returned to the caller.
    return globalData.clrBarText;
}

BOOL CBCGPVisualManager::OnFillDialog(CDC* dc, CWnd*, CRect rect)
{
    dc->FillSolidRect(&rect, globalData.clrBtnFace);
    return TRUE;
}

COLORREF CBCGPVisualManager::GetURLLinkColor(CBCGPURLLinkButton*, BOOL hover)
{
    return hover ? globalData.clrHotText : RGB(0, 0, 255);
}

void CBCGPVisualManager::OnDrawRibbonProgressBar(CDC* dc, CBCGPRibbonProgressBar*, CRect rectProgress,
                                                 CRect rectChunk, BOOL)
{
    // The look of the common progress control: window colour, highlight, a light frame.
    dc->FillSolidRect(&rectProgress, GetSysColor(COLOR_WINDOW));
    dc->FillSolidRect(&rectChunk, GetSysColor(COLOR_HIGHLIGHT));
    // The frame comes last because the chunk may reach the edge and would paint over it.
    dc->Draw3dRect(&rectProgress, RGB(188, 188, 188), RGB(188, 188, 188));
}

void CBCGPVisualManagerXP::OnDrawSplitterBorder(CDC* dc, CBCGPSplitterWnd*, CRect rect)
{
    // The same colour on both sides gives a flat outline in place of the base class's sunken one.
    dc->Draw3dRect(&rect, globalData.clrBarShadow, globalData.clrBarShadow);
}

COLORREF CBCGPVisualManagerXP::OnDrawPopupWindowCaption(CDC* dc, CRect rectCaption, CBCGPPopupWindow*)
{
    CBCGPDrawManager dm(*dc);
    // With TRUE the blend runs vertically: the shadow colour at the bottom, the bar face at the
    // top.
    dm.FillGradient(rectCaption, globalData.clrBarShadow, globalData.clrBarFace, TRUE);
    return globalData.clrBarText;
}
