/*
 * Checks that a window painting its own caption gets that band drawn over its client picture.
 * CaptionWnd fills the client area white, then draws a 20-pixel band and an icon through a window
 * DC; the test grabs the widget and samples one pixel of each.
 */
#include "ui_test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace
{
// A top-level window that draws its own caption band over its client picture.
class CaptionWnd : public CWnd
{
public:
    int ncPaints = 0;

protected:
    BOOL OnEraseBkgnd(CDC* dc)
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(255, 255, 255));
        return TRUE;
    }
    void OnNcPaint()
    {
        ++ncPaints;
        CWindowDC dc(this);
        CRect r;
        GetWindowRect(&r);
        // A window DC starts at the window's own corner, so the band begins at 0,0 and only the
        // width of the screen rectangle is used.
        dc.FillSolidRect(0, 0, r.Width(), 20, RGB(10, 40, 80));
        HICON icon = LoadIconFromFile(iconPath.c_str());
        DrawIconEx(dc.GetSafeHdc(), 2, 2, icon, 16, 16, 0, nullptr, DI_NORMAL);
        // The icon is loaded anew on every paint, so skipping this would leak one each time.
        DestroyIcon(icon);
    }
    DECLARE_MESSAGE_MAP()

public:
    std::u16string iconPath;
};

BEGIN_MESSAGE_MAP(CaptionWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
END_MESSAGE_MAP()

class Frame : public UiTest
{
};
} // namespace

TEST_F(Frame, ClientDrawnCaptionPaintsOverTheClientPicture)
{
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(QColor(0, 200, 0));
    const QString iconFile = QDir::temp().filePath(QStringLiteral("quorvex_ui_icon.png"));
    ASSERT_TRUE(icon.save(iconFile));

    CaptionWnd wnd;
    // Set before CreateEx, because a window created visible may paint at once.
    wnd.iconPath =
        std::u16string(reinterpret_cast<const char16_t*>(iconFile.utf16()), std::size_t(iconFile.size()));
    ASSERT_TRUE(wnd.CreateEx(0, u"Frame", u"caption", WS_POPUP | WS_VISIBLE | WS_CAPTION,
                             CRect(0, 0, 120, 80), nullptr, 0));
    QImage shot = ui_qt::WidgetOf(&wnd)->grab().toImage();
    EXPECT_GT(wnd.ncPaints, 0);
    EXPECT_EQ(QColor(10, 40, 80), shot.pixelColor(60, 5));
    EXPECT_EQ(QColor(0, 200, 0), shot.pixelColor(10, 10)); // the icon, scaled to 16 x 16
    EXPECT_EQ(QColor(255, 255, 255), shot.pixelColor(60, 50));
    QFile::remove(iconFile);
}
