/*
 * Covers the kit's picture strips, nine-slice renderer, draw and visual managers, image loading
 * and collections. The image tests write small pictures with known pixels into a temporary
 * directory, load them through the class under test and probe the result at frame, corner and row
 * borders. SkinManager stands in for an application's skin and fills dialogs with a colour that is
 * easy to recognise. A test that installs it must destroy the instance at its end, or later tests
 * would paint through it.
 */
#include "temp_dir.h"
#include "ui_test_support.h"

#include <QFile>
#include <QImage>

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kWhite = RGB(255, 255, 255);

struct MemoryDC
{
    MemoryDC(int w, int h)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, kWhite);
    }
    // Declared before dc and so destroyed after it. The DC is gone by the time the bitmap goes,
    // which is why the constructor need not keep the earlier selection.
    CBitmap bitmap;
    CDC dc;
};

class Kit : public UiTest
{
protected:
    // A strip of three 4 x 6 frames: red, green, blue; the blue one half transparent.
    std::u16string WriteStrip()
    {
        // ARGB32 has room for the alpha of the third frame, and PNG keeps it in the file.
        QImage img(12, 6, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x)
                img.setPixel(x, y,
                             x < 4   ? qRgba(255, 0, 0, 255)
                             : x < 8 ? qRgba(0, 255, 0, 255)
                                     : qRgba(0, 0, 255, 128));
        QString path = QString::fromStdString(dir.String()) + QStringLiteral("/strip.png");
        img.save(path);
        return ui_detail_path(path);
    }
    // A 9 x 9 nine-slice source: corners red (3 x 3), edges green, centre blue.
    std::u16string WriteNine()
    {
        QImage img(9, 9, QImage::Format_ARGB32);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
            {
                // Columns and rows 0 to 2 and 6 to 8 are the outer bands. A pixel in both bands is
                // a corner, in one an edge, in none the centre: (7,1) is red, (4,1) green and
                // (4,4) blue.
                bool edgeX = x < 3 || x >= 6, edgeY = y < 3 || y >= 6;
                img.setPixel(x, y,
                             edgeX && edgeY     ? qRgb(255, 0, 0)
                             : (edgeX || edgeY) ? qRgb(0, 255, 0)
                                                : qRgb(0, 0, 255));
            }
        QString path = QString::fromStdString(dir.String()) + QStringLiteral("/nine.bmp");
        img.save(path, "BMP");
        return ui_detail_path(path);
    }
    static std::u16string ui_detail_path(const QString& p)
    {
        // QString already stores UTF-16, so the units are copied as they are. The length is passed
        // along and the result owns its text after p has gone.
        return std::u16string(reinterpret_cast<const char16_t*>(p.utf16()), std::size_t(p.size()));
    }
    TempDir dir{"ui-kit"};
};

class SkinManager : public CBCGPVisualManagerXP
{
    // Lets the manager be created from its runtime class, which is all that SetDefaultManager
    // receives.
    DECLARE_DYNCREATE(SkinManager)
public:
    // Static because the tests do not create the manager themselves. It is not reset between
    // tests, so the expected count of 1 relies on no earlier test in the same process having
    // installed this class.
    static int updates;
    void OnUpdateSystemColors() override { ++updates; }
    // TRUE reports the background as painted, which keeps the default fill from covering the
    // colour.
    BOOL OnFillDialog(CDC* dc, CWnd*, CRect rect) override
    {
        dc->FillSolidRect(&rect, RGB(1, 2, 3));
        return TRUE;
    }
};
int SkinManager::updates = 0;
IMPLEMENT_DYNCREATE(SkinManager, CBCGPVisualManagerXP)
} // namespace

TEST_F(Kit, StripCutsFramesAndDrawsOneAligned)
{
    CBCGPToolBarImages strip;
    ASSERT_TRUE(strip.LoadStr(WriteStrip().c_str()));
    EXPECT_EQ(CSize(12, 6), strip.GetBitmapSize());
    // The strip does not know its frame width until told: 12 / 3 gives 4 pixels, and the 12 pixel
    // wide picture then counts as three frames.
    strip.SetImageSize(CSize(12 / 3, 6));
    EXPECT_EQ(3, strip.GetCount());

    MemoryDC m(20, 20);
    // Frame 1 (green), right and bottom aligned in (0,0)-(10,10): it covers (6,4)-(10,10).
    ASSERT_TRUE(strip.DrawEx(&m.dc, CRect(0, 0, 10, 10), 1, CBCGPToolBarImages::ImageAlignHorzRight,
                             CBCGPToolBarImages::ImageAlignVertBottom));
    EXPECT_EQ(kGreen, m.dc.GetPixel(6, 4));
    EXPECT_EQ(kGreen, m.dc.GetPixel(9, 9));
    EXPECT_EQ(kWhite, m.dc.GetPixel(5, 9));
    // Stretched both ways over (10,10)-(20,20); no other frame's pixels leak in.
    strip.DrawEx(&m.dc, CRect(10, 10, 20, 20), 0, 3, 3);
    // Both far corners must be pure red. Scaling that sampled beyond x = 3 of the strip would mix
    // in the green of the next frame.
    EXPECT_EQ(kRed, m.dc.GetPixel(10, 10));
    EXPECT_EQ(kRed, m.dc.GetPixel(19, 19));
    // Half-transparent frame 2 blends with white.
    strip.DrawEx(&m.dc, CRect(0, 12, 4, 18), 2, 0, 0);
    COLORREF blend = m.dc.GetPixel(1, 13);
    // Blue at alpha 128 over white leaves 255 * 127 / 255 = 127 of the red channel. The blue
    // channel is 255 in both colours and so stays full.
    EXPECT_NEAR(GetRValue(blend), 127, 3);
    EXPECT_EQ(255, GetBValue(blend));
    // Frames are numbered 0 to 2, so index 3 is refused.
    EXPECT_FALSE(strip.DrawEx(&m.dc, CRect(0, 0, 4, 4), 3, 0, 0));

    CBCGPToolBarImages copy;
    strip.CopyTo(copy);
    EXPECT_EQ(3, copy.GetCount());
    // Clearing the source shows that the copy has its own picture and size.
    strip.Clear();
    EXPECT_FALSE(strip.IsValid());
    EXPECT_EQ(CSize(0, 0), strip.GetImageSize());
    EXPECT_TRUE(copy.IsValid());
    // A missing file leaves the strip empty.
    EXPECT_FALSE(copy.LoadStr(u"no\\such\\file.png"));
    // A failed load must not leave the earlier three frames in place.
    EXPECT_EQ(0, copy.GetCount());
}

TEST_F(Kit, NineSliceKeepsCornersAndStretchesTheRest)
{
    CBCGPControlRenderer renderer;
    // The empty first rectangle selects the whole picture, which is why the height reads back as
    // 9. In the second one the numbers are margins of 3 pixels per side, not coordinates.
    CBCGPControlRendererParams params(WriteNine().c_str(), CRect(), CRect(3, 3, 3, 3));
    ASSERT_TRUE(renderer.Create(params));
    EXPECT_EQ(9, renderer.GetParams().m_rectImage.Height());
    MemoryDC m(60, 30);
    renderer.Draw(&m.dc, CRect(0, 0, 60, 30));
    // Corners keep their 3 pixels, so on a 60 x 30 target they begin at x = 57 and y = 27 on the
    // far sides. The probes sit on both sides of these borders: (2,2) is the last corner pixel,
    // (3,3) the first of the centre and (56,26) its last.
    struct Probe
    {
        int x, y;
        COLORREF c;
    } probes[] = {{0, 0, kRed},    {2, 2, kRed},    {57, 27, kRed},  {59, 29, kRed},
                  {3, 0, kGreen},  {56, 2, kGreen}, {0, 15, kGreen}, {59, 3, kGreen},
                  {30, 15, kBlue}, {3, 3, kBlue},   {56, 26, kBlue}};
    for (const Probe& p : probes)
        EXPECT_EQ(p.c, m.dc.GetPixel(p.x, p.y)) << p.x << "," << p.y;

    CBCGPControlRenderer copy;
    renderer.CopyTo(copy);
    // The copy has to stay usable after the original has let go of its picture.
    renderer.CleanUp();
    EXPECT_FALSE(renderer.IsValid());
    EXPECT_TRUE(copy.IsValid());
    CBCGPControlRenderer missing;
    EXPECT_FALSE(missing.Create(CBCGPControlRendererParams(u"", CRect(), CRect())));
}

TEST_F(Kit, HighlightScalesColours)
{
    MemoryDC m(4, 4);
    m.dc.FillSolidRect(0, 0, 4, 4, RGB(100, 200, 250));
    CBCGPDrawManager dm(m.dc);
    dm.HighlightRect(CRect(0, 0, 2, 4), 95);
    dm.HighlightRect(CRect(2, 0, 4, 4), 105);
    // 95 percent of 250 is 237.5, cut down to 237. At 105 percent it would be 262.5, which is
    // capped at 255 and must not wrap around.
    EXPECT_EQ(RGB(95, 190, 237), m.dc.GetPixel(0, 0));
    EXPECT_EQ(RGB(105, 210, 255), m.dc.GetPixel(3, 3));
    // COLORREF(-1) means no fill: only the outline is drawn, and (2,2) keeps its earlier colour.
    dm.DrawRect(CRect(0, 0, 4, 4), COLORREF(-1), kRed);
    EXPECT_EQ(kRed, m.dc.GetPixel(0, 0));
    EXPECT_EQ(RGB(105, 210, 255), m.dc.GetPixel(2, 2));
}

TEST_F(Kit, DefaultManagerIsReplacedAndDialogsPaintThroughIt)
{
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(SkinManager));
    CBCGPVisualManager* vm = CBCGPVisualManager::GetInstance();
    EXPECT_TRUE(vm->IsKindOf(RUNTIME_CLASS(SkinManager)));
    EXPECT_TRUE(vm->IsKindOf(RUNTIME_CLASS(CBCGPVisualManager)));
    // IsKindOf follows the runtime class records and dynamic_cast the C++ type; both have to agree
    // on the object that was created by class.
    EXPECT_NE(nullptr, dynamic_cast<SkinManager*>(vm));
    EXPECT_EQ(1, SkinManager::updates);
    EXPECT_STREQ("SkinManager", vm->GetRuntimeClass()->m_lpszClassName);

    DIALOG_TEMPLATE t;
    t.id = 9301;
    t.cx = 40;
    t.cy = 16;
    // Create finds the template by its number, so it has to be registered first.
    RegisterDialogTemplate(t);
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(9301, nullptr));
    dlg.ShowWindow(SW_SHOW);
    QImage shot = ui_qt::WidgetOf(&dlg)->grab().toImage();
    EXPECT_EQ(QColor(1, 2, 3), shot.pixelColor(5, 5));
    dlg.DestroyWindow();
    CBCGPVisualManager::DestroyInstance();
    // Asking again after DestroyInstance must not bring the skin back.
    EXPECT_FALSE(CBCGPVisualManager::GetInstance()->IsKindOf(RUNTIME_CLASS(SkinManager)));
}

namespace
{
// A bottom-up 32-bit BMP (BI_RGB) whose fourth byte is alpha.
QByteArray Bmp32(int w, int h, const std::vector<std::uint32_t>& bgraTopDown)
{
    // The headers take 14 + 40 = 54 bytes. Pixels of four bytes need no padding at the row ends,
    // so the size is exact, and fields not set below stay zero, BI_RGB among them.
    QByteArray b(54 + w * h * 4, '\0');
    auto put32 = [&](int at, std::uint32_t v)
    {
        // Writes the low byte first, as BMP requires. A pixel 0xAARRGGBB therefore ends up as
        // blue, green, red, alpha.
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    // A positive height marks the rows as stored from the bottom up. With h = 2, the top row y = 0
    // goes to stored row 1 and its first pixel to byte 54 + 2 * 4 = 62.
    put32(22, std::uint32_t(h));
    b[26] = 1;
    b[28] = 32;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put32(54 + ((h - 1 - y) * w + x) * 4, bgraTopDown[std::size_t(y * w + x)]);
    return b;
}
} // namespace

TEST_F(Kit, BitmapFilesKeepTheirAlphaAndBadFilesAreRefused)
{
    // The file object closes as the lambda returns, so the bytes are on disk before the caller
    // loads the returned path.
    auto write = [&](const QString& name, const QByteArray& bytes)
    {
        QFile f(QString::fromStdString(dir.String()) + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return ui_detail_path(f.fileName());
    };
    // Top row: opaque red, half-transparent blue; bottom row: transparent, opaque green.
    const std::u16string alpha =
        write(QStringLiteral("alpha.bmp"), Bmp32(2, 2, {0xFFFF0000u, 0x800000FFu, 0x00000000u, 0xFF00FF00u}));
    CBitmap bmp;
    ASSERT_TRUE(CImageFile::Load(alpha.c_str(), bmp));
    const QImage* img = ui_qt::ImageOf(bmp);
    EXPECT_EQ(QColor(255, 0, 0, 255), img->pixelColor(0, 0));
    EXPECT_EQ(128, img->pixelColor(1, 0).alpha());
    // A transparent pixel stays transparent here because other pixels of the file do carry alpha.
    EXPECT_EQ(0, img->pixelColor(0, 1).alpha());
    EXPECT_EQ(QColor(0, 255, 0, 255), img->pixelColor(1, 1));

    // With every alpha byte zero the file has no alpha: the pixels are opaque.
    const std::u16string noAlpha = write(QStringLiteral("plain.bmp"), Bmp32(1, 1, {0x00123456u}));
    ASSERT_TRUE(CImageFile::Load(noAlpha.c_str(), bmp));
    EXPECT_EQ(QColor(0x12, 0x34, 0x56, 255), ui_qt::ImageOf(bmp)->pixelColor(0, 0));

    // A full file would have 54 + 64 * 64 * 4 = 16438 bytes. The first 300 keep both headers valid
    // while nearly all pixels are missing, so a check of the header alone is not enough.
    QByteArray truncated = Bmp32(64, 64, std::vector<std::uint32_t>(64 * 64, 0xFFFFFFFFu)).left(300);
    const char16_t* bad[] = {nullptr, u"", u"missing.png"};
    for (const char16_t* p : bad)
        EXPECT_FALSE(CImageFile::Load(p, bmp));
    EXPECT_FALSE(CImageFile::Load(write(QStringLiteral("cut.bmp"), truncated).c_str(), bmp));
    EXPECT_FALSE(
        CImageFile::Load(write(QStringLiteral("junk.png"), QByteArray("not an image")).c_str(), bmp));
    CBCGPToolBarImages strip;
    EXPECT_FALSE(strip.Load(write(QStringLiteral("cut2.bmp"), truncated).c_str()));
    EXPECT_FALSE(strip.IsValid());
}

// Pictures are decoded once and shared: what one holder draws stays its own,
// and a file written anew is read anew.
TEST_F(Kit, SharedPicturesStayTheirFilesContent)
{
    const QString path = QString::fromStdString(dir.String()) + QStringLiteral("/face.png");
    // ASSERT_TRUE returns from the lambda only, and needs it to return void; the test itself goes
    // on.
    auto save = [&](int width, QRgb colour)
    {
        QImage img(width, 1, QImage::Format_ARGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(path));
    };
    save(1, qRgb(255, 0, 0));
    CBitmap drawn;
    ASSERT_TRUE(CImageFile::Load(ui_detail_path(path).c_str(), drawn));
    {
        // The scope ends the DC before the bitmap is inspected.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&drawn);
        dc.FillSolidRect(0, 0, 1, 1, kBlue);
    }
    EXPECT_EQ(QColor(0, 0, 255), ui_qt::ImageOf(drawn)->pixelColor(0, 0));
    CBitmap again;
    ASSERT_TRUE(CImageFile::Load(ui_detail_path(path).c_str(), again));
    // The blue drawn into the first bitmap must not have reached the shared picture, so a second
    // load is red again.
    EXPECT_EQ(QColor(255, 0, 0), ui_qt::ImageOf(again)->pixelColor(0, 0));

    // Width and colour change together, so an outdated picture gives itself away by its size as
    // well as its pixels.
    save(2, qRgb(0, 255, 0));
    CBCGPToolBarImages strip;
    ASSERT_TRUE(strip.Load(ui_detail_path(path).c_str()));
    EXPECT_EQ(2, strip.GetBitmapSize().cx);
    ASSERT_TRUE(CImageFile::Load(ui_detail_path(path).c_str(), again));
    // Column 1 exists only in the newly written file.
    EXPECT_EQ(QColor(0, 255, 0), ui_qt::ImageOf(again)->pixelColor(1, 0));
    // Read ahead only up to the size asked for.
    EXPECT_FALSE(CImageFile::Preload(ui_detail_path(path).c_str(), 1));
    EXPECT_TRUE(CImageFile::Preload(ui_detail_path(path).c_str(), 2));
    // Once the file is gone, the picture decoded earlier must not be served in its place.
    QFile::remove(path);
    EXPECT_FALSE(CImageFile::Load(ui_detail_path(path).c_str(), again));
    EXPECT_FALSE(CImageFile::Preload(ui_detail_path(path).c_str(), 100));
}

TEST_F(Kit, FormViewWithTheKitStylePaintsThroughTheManager)
{
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(SkinManager));
    DIALOG_TEMPLATE t;
    t.id = 9302;
    t.cx = 40;
    t.cy = 16;
    t.style = WS_CHILD;
    t.items = {{1, u"Button", u"OK", 2, 2, 20, 10, WS_CHILD | WS_VISIBLE}};
    RegisterDialogTemplate(t);
    auto frame = MakeTopWindow(100, 60);
    // Created with new and not deleted here, because the view frees itself when its window is
    // destroyed.
    auto* view = new CBCGPFormView(9302);
    // Switched on before Create, so the first paint already goes through the manager.
    view->EnableVisualManagerStyle(TRUE);
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 60), frame.get(), 1));
    EXPECT_NE(nullptr, dynamic_cast<CButton*>(view->GetDlgItem(1)));
    QImage shot = ui_qt::WidgetOf(frame.get())->grab().toImage();
    // The point is well away from the button in the top-left corner and shows the view's own
    // background.
    EXPECT_EQ(QColor(1, 2, 3), shot.pixelColor(90, 50));
    view->DestroyWindow(); // a view ends with its window
    CBCGPVisualManager::DestroyInstance();
}

TEST(Collections, ListKeepsOrderAndMapLooksUp)
{
    CObject a, b;
    CObList list;
    list.AddTail(&a);
    list.AddTail(&b);
    // GetNext returns the element at pos and moves pos on. After the last one pos is 0, and a
    // further call gives null.
    POSITION_T pos = list.GetHeadPosition();
    EXPECT_EQ(&a, list.GetNext(pos));
    EXPECT_EQ(&b, list.GetNext(pos));
    EXPECT_EQ(0u, pos);
    EXPECT_EQ(nullptr, list.GetNext(pos));

    CMap<HWND, HWND, BOOL, BOOL> active(10);
    // The address serves only as a distinct key; no window stands behind it.
    HWND h = reinterpret_cast<HWND>(&a);
    // A value no lookup would store, which shows that a miss leaves the output untouched.
    BOOL value = 7;
    EXPECT_FALSE(active.Lookup(h, value));
    EXPECT_EQ(7, value);
    active.SetAt(h, TRUE);
    EXPECT_TRUE(active.Lookup(h, value));
    EXPECT_EQ(TRUE, value);
    EXPECT_TRUE(active.RemoveKey(h));
    EXPECT_EQ(0, active.GetCount());
}
