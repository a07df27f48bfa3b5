// Labels over a skinned parent and animated pictures.
#include <QImage>
#include <QWidget>

#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/visual_manager.h"
#include "controls_fixture.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui/qt_interop.h"

namespace
{
// Checks what labels and pictures leave on the screen when they sit on a parent with a painted
// background. The page hands out a cached DC filled with one known colour, so a pixel that differs
// from it must have been drawn by a control. The tests change a label's text or a picture's frame,
// grab the page into an image and compare pixels, or read the state back from the control.
// Animation is driven mostly by timer messages sent directly, with one short run on the real
// timer.
constexpr COLORREF kPage = RGB(236, 240, 244);

// A page that keeps its painted background in a cache, as the window bases do.
class SkinnedPage : public controls_test::RecordingParent, public ISkinnedWindow
{
public:
    Kind GetSkinnedKind() const override { return kModalDialog; }
    CDC* GetBackgroundDC(BOOL, CDC*, CRect) override
    {
        // The cache takes its size from the client area at the first call and keeps it, so the
        // window must exist by then and must not grow later.
        if (!m_dc.GetSafeHdc())
        {
            CRect r;
            GetClientRect(&r);
            m_dc.CreateCompatibleDC(nullptr);
            m_bitmap.CreateCompatibleBitmap(&m_dc, r.Width(), r.Height());
            m_dc.SelectObject(&m_bitmap);
            m_dc.FillSolidRect(&r, kPage);
        }
        return &m_dc;
    }

private:
    CDC m_dc;
    CBitmap m_bitmap;
};

class Labels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        controls_test::Start();
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }
    void SetUp() override { ASSERT_TRUE(page.Make(400, 200)); }
    // Grabbing renders the page with its children at once, so no event loop has to run between a
    // change and its check.
    QImage Shot() { return ui_qt::WidgetOf(&page)->grab().toImage(); }
    SkinnedPage page;
};

// Whether any pixel of the rectangle differs from the page's background.
bool Marked(const QImage& img, const CRect& r)
{
    // The right and bottom edges are exclusive, as in CRect. The comparison is exact, so even one
    // faintly blended pixel counts as a mark.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (img.pixelColor(x, y) != QColor(GetRValue(kPage), GetGValue(kPage), GetBValue(kPage)))
                return true;
    return false;
}

// A strip of frames, each filled with its own colour.
std::u16string WriteStrip(const std::filesystem::path& dir, int frames, int w, int h)
{
    QImage img(frames * w, h, QImage::Format_ARGB32);
    // Frames lie side by side, frame f starting at x = f * w. Its red part is 20 * f, so frame 1
    // has 20 and frame 7 has 140; beyond 12 frames the value would pass 255.
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixelColor(f * w + x, y, QColor(20 * f, 100, 200));
    const std::filesystem::path path = dir / "strip.png";
    img.save(QString::fromStdString(path.string()));
    return path.u16string();
}
} // namespace

TEST_F(Labels, AShorterTextLeavesNoTraceOfTheLongerOne)
{
    CPelloraLabel label;
    ASSERT_TRUE(label.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(10, 10, 390, 40), &page, 1124));
    const COLORREF ink = RGB(31, 41, 51);
    label.GetTextRenderer()->SetStyle(g_SkinResources->infofont, nullptr, &ink,
                                      CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kMiddle, 0, 0,
                                      0x0F);
    label.SetText(CString(u"A long description of what the update brings"), 1);
    // The tail starts at x = 80, past the end of the short text but well within the long one.
    const CRect tail(80, 10, 390, 40);
    // Shows that the long text really reaches the tail; otherwise the later check would pass
    // without proving anything.
    EXPECT_TRUE(Marked(Shot(), tail));
    label.SetText(CString(u"Short"), 1);
    const QImage after = Shot();
    EXPECT_FALSE(Marked(after, tail)) << "the old text's end shows through";
    // A label that drew nothing at all would also leave a clean tail, so the short text must be
    // visible.
    EXPECT_TRUE(Marked(after, CRect(10, 10, 60, 40)));
}

TEST_F(Labels, TextModesDecideWhatIsTranslated)
{
    const std::u16string key = u"ROOTSW_POSTINSTALL_INSTRUCTION";
    const std::u16string translated = CMainAppControl::TranslateText(key);
    // The cases can tell key and translation apart only if the two differ, so a key without a
    // translation ends the test.
    ASSERT_NE(key, translated);
    struct Case
    {
        std::u16string text;
        int mode;
        std::u16string shown;
    };
    // Mode 0 takes the whole text as a key. Mode 1 shows a bare key unchanged and translates only
    // what stands between {: and :}.
    const Case cases[] = {
        {key, 0, translated},
        {key, 1, key},
        {u"{:" + key + u":}", 1, translated},
    };
    for (const Case& c : cases)
    {
        CPelloraLabel label;
        label.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(10, 10, 390, 40), &page, 1124);
        label.SetText(c.text, c.mode);
        // The paint comes first so that the display text is read after the label has been drawn.
        Shot();
        EXPECT_EQ(c.shown, label.GetTextRenderer()->GetDisplayText()) << c.mode;
    }
}

TEST_F(Labels, PicturesStepThroughTheirFramesAndStopAtTheFirst)
{
    TempDir dir("quorvex-picture");
    CPelloraImageStatic picture;
    ASSERT_TRUE(
        picture.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(50, 60, 150, 100), &page, 1133));
    picture.SetImage(8, WriteStrip(dir.Path(), 8, 32, 32), true);
    CRect r;
    // The rectangle comes in screen coordinates and is turned into page coordinates for the
    // comparison. The spare room is (100 - 32) / 2 = 34 across and (40 - 32) / 2 = 4 down, giving
    // 50 + 34 = 84 and 60 + 4 = 64.
    picture.GetWindowRect(&r);
    page.ScreenToClient(&r);
    EXPECT_EQ(CRect(84, 64, 116, 96), r) << "a 32 x 32 frame centred on the 100 x 40 control";

    std::vector<int> seen;
    // Sent messages are handled before SendMessage returns, so each tick moves exactly one frame
    // and no clock is involved. With eight frames the eighth tick returns to 0 and the ninth
    // reaches 1.
    for (int i = 0; i < 9; ++i)
    {
        picture.SendMessage(WM_TIMER, CPelloraImageStatic::kAnimationTimer, 0);
        seen.push_back(picture.GetFrameIndex());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}), seen);
    picture.SendMessage(WM_TIMER, 7, 0);
    EXPECT_EQ(1, picture.GetFrameIndex()) << "other timers are not the animation";
    const QImage frame1 = Shot();
    // The point (100, 80) is the centre of the placed frame, and red 20 identifies frame 1.
    EXPECT_EQ(QColor(20, 100, 200), frame1.pixelColor(100, 80));

    picture.StartAnimation(5);
    EXPECT_TRUE(controls_test::RunUntil([&] { return picture.GetFrameIndex() != 1; }));
    picture.StopAnimation();
    // Stopping does not freeze the current frame but goes back to the first, whose red part is 0.
    EXPECT_EQ(0, picture.GetFrameIndex());
    EXPECT_EQ(QColor(0, 100, 200), Shot().pixelColor(100, 80));

    // An empty path leaves the picture as it is.
    picture.SetImage(4, u"", false);
    EXPECT_EQ(8, picture.GetFrameCount());
}
