// The navigation bar and its buttons: button sizes from their pictures
// (separators 1 x 25, no division by a frame count of 0), copies that keep
// the skinned class, the bar's layout, its background-only paint and the
// glass flag without desktop composition, the controller drained from the
// bar's timer, and nothing drawn under another visual manager. The bar is
// saved under build/screenshots/.
#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "handler_fixture.h"
#include "pages/framework/pellora_toolbar.h"
#include "temp_dir.h"
#include "ui_render.h"

using namespace handler_test;

namespace
{
// A clear strip of four frames of the size.
std::u16string WriteSizeStrip(const std::filesystem::path& dir, int width, int height)
{
    // The arguments are the size of one frame; the picture is four times as wide, so 50 x 30 gives
    // a file of 200 x 30.
    QImage strip(4 * width, height, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    // Only the width is in the name, so two strips of equal width but different height would share
    // one file in the same folder.
    const std::filesystem::path path = dir / ("size_" + std::to_string(width) + ".png");
    strip.save(QString::fromStdString(path.string()), "PNG");
    return path.u16string();
}

// A bar as the main window's bars are made: the skin's bar kind, buttons painted after the background.
class TestBar : public CPelloraToolbar, public ISkinnedWindow
{
public:
    Kind GetSkinnedKind() const override { return kTopToolbar; }
    int aeroMessages = 0;
    void DoPaint(CDC* dc) override
    {
        // The bar's own paint draws the background only. The buttons must come after it, or the
        // background would cover them.
        CPelloraToolbar::DoPaint(dc);
        for (int i = 0; i < GetCount(); ++i)
            GetButton(i)->OnDraw(dc, GetButton(i)->Rect(), nullptr, TRUE, FALSE, FALSE, TRUE, TRUE);
    }

protected:
    // Counts how often the bar is told of a change of the glass state; the layout test expects
    // none.
    LRESULT OnAero(WPARAM, LPARAM)
    {
        ++aeroMessages;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
// The message number is registered at run time, so it needs the map entry for registered messages
// and not ON_MESSAGE.
BEGIN_MESSAGE_MAP(TestBar, CPelloraToolbar)
ON_REGISTERED_MESSAGE(BCGM_ONSETCONTROLAERO, OnAero)
END_MESSAGE_MAP()

class Toolbar : public HandlerSuite
{
protected:
    // The base set-up would create a page, which these tests do not need. The page pointer stays
    // null, so Part() must not be called here.
    void SetUp() override {}
    void TearDown() override {}
    // Must stay declared before sizeStrip: members are initialised in this order, and the strip is
    // written into this folder.
    TempDir dir{"quorvex-toolbar"};
    const std::u16string sizeStrip = WriteSizeStrip(dir.Path(), 50, 30);
    const CString icon = CString(SkinImagePath("status_login").c_str());
};
} // namespace

TEST_F(Toolbar, ButtonsTakeTheirSizeFromTheirPictures)
{
    const CString strip(sizeStrip.c_str());
    // The size of the whole icon strip, not of one frame. With four frames it is 96 x 24, and the
    // case with a frame count of 2 and no size picture expects 48 x 24.
    const CSize iconBitmap(SkinImageFrames("status_login", 4) * 24, 24);
    struct Case
    {
        const char* what;
        int sizeFrames;
        CString sizePath;
        CString iconPath;
        bool separator;
        CSize size;
    } cases[] = {
        {"size picture of four frames", 4, strip, icon, false, CSize(50, 30)},
        {"icon strip divided by the size frames", 2, u"", icon, false, CSize(iconBitmap.cx / 2, 24)},
        {"a frame count of 0 reads as 1", 0, strip, u"", false, CSize(200, 30)},
        {"no pictures", 4, u"", u"", false, CSize(0, 0)},
        {"a separator, whatever its pictures", 4, strip, icon, true, CSize(1, 25)},
    };
    for (const Case& c : cases)
    {
        CPelloraToolbarButton button(100, c.sizeFrames, c.sizePath, 4, c.iconPath, u"Login", 0, 1);
        // The style is set after the constructor has taken the pictures, so the 1 x 25 must come
        // from the size calculation.
        if (c.separator)
            button.m_nStyle = TBBS_SEPARATOR;
        // The 23 x 22 passed in shows up in none of the expected sizes; without pictures the
        // result is 0 x 0.
        EXPECT_EQ(c.size, CSize(button.OnCalculateSize(nullptr, CSize(23, 22), TRUE))) << c.what;
    }

    // The skin's toolbar colours stand in for the marker; other colours stay.
    CPelloraToolbarButton skinColours(101, 4, strip, 4, icon, u"Help", 0, 1);
    EXPECT_EQ(SkinColor("toolbar_font", RGB(228, 247, 252)), skinColours.GetTextColour());
    EXPECT_EQ(SkinColor("toolbar_font_highlight", RGB(255, 115, 0)), skinColours.GetHighlightTextColour());
    CPelloraToolbarButton own(102, 4, strip, 4, icon, u"Help", 0, 1, RGB(1, 2, 3), RGB(4, 5, 6),
                              RGB(7, 8, 9));
    EXPECT_EQ(RGB(4, 5, 6), own.GetDisabledTextColour());
}

TEST_F(Toolbar, BarLaysOutSkinnedCopiesPaintsAndDrainsItsController)
{
    TestBar bar;
    ASSERT_TRUE(bar.Create(&Main(), WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, 0xE801));
    // The gripper was asked for in Create, so the bar itself must have removed it.
    EXPECT_FALSE(bar.GetBarStyle() & CBRS_GRIPPER);
    EXPECT_TRUE(bar.GetBarStyle() & CBRS_HIDE_INPLACE);
    EXPECT_EQ(DWORD(CBRS_ALIGN_TOP), bar.GetBarStyle() & CBRS_ALIGN_ANY);
    EXPECT_EQ(CRect(0, 0, 0, 0), bar.GetBorders());

    const CString strip(sizeStrip.c_str());
    for (const char* key : {"status_login", "status_connect"})
    {
        // Character 7 is the first one after "status_", so 'l' picks the login caption.
        CPelloraToolbarButton b(200, 4, strip, SkinImageFrames(key, 4), CString(SkinImagePath(key).c_str()),
                                key[7] == 'l' ? u"Login" : u"Connect", 0, 1);
        b.SetBaseFrame(0);
        // The button is a local that ends with each pass, so the bar has to keep a copy of its
        // own.
        bar.InsertButton(b);
    }
    CPelloraToolbarButton separator;
    separator.m_nStyle = TBBS_SEPARATOR;
    bar.InsertButton(separator);
    CPelloraToolbarButton help(203, 4, strip, 4, CString(SkinImagePath("status_help").c_str()), u"Help", 0,
                               1);
    bar.InsertButton(help);
    ASSERT_EQ(4, bar.GetCount());
    // The cast fails if the copy was made as the plain base class, which would lose the skin's
    // pictures and drawing.
    auto* copy = dynamic_cast<CPelloraToolbarButton*>(bar.GetButton(0));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(CSize(50, 30), copy->GetImageSize());

    bar.MoveWindow(0, 0, 400, 44);
    bar.UpdateLayout();
    CRect r;
    // The buttons follow each other without gaps: 0 to 50, 50 to 100, one pixel for the separator,
    // then 101 to 151. Items keep their own heights, so the separator ends at 25.
    bar.GetItemRect(1, &r);
    EXPECT_EQ(CRect(50, 0, 100, 30), r);
    bar.GetItemRect(2, &r);
    EXPECT_EQ(CRect(100, 0, 101, 25), r);
    bar.GetItemRect(3, &r);
    EXPECT_EQ(CRect(101, 0, 151, 30), r);
    // Without desktop composition there is no glass, and the flag never changed.
    EXPECT_FALSE(bar.m_bOnGlass);
    EXPECT_EQ(0, bar.aeroMessages);

    auto* control = new ScriptedControl(bar.GetView());
    bar.StartControl();
    EXPECT_EQ(1, control->registered);
    // Waiting for two drains shows that the timer goes on and did not fire just once.
    EXPECT_TRUE(RunUntil([&] { return control->drained >= 2; }));

    // The window is destroyed while the object is still a whole TestBar; in the base destructor
    // its overrides and message map would no longer take part.
    bar.DestroyWindow();
}

TEST_F(Toolbar, BarWithItsButtonsIsSavedForALook)
{
    TestBar bar;
    ASSERT_TRUE(bar.Create(&Main(), WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE802));
    const CString wide(WriteSizeStrip(dir.Path(), 80, 62).c_str());
    const struct
    {
        const char* icon;
        const char16_t* caption;
    } buttons[] = {{"status_login", u"Login"},
                   {"status_connect", u"Connect"},
                   {nullptr, nullptr},
                   {"status_about", u"About"},
                   {"status_help", u"Help"}};
    for (const auto& b : buttons)
    {
        if (!b.icon)
        {
            CPelloraToolbarButton separator;
            separator.m_nStyle = TBBS_SEPARATOR;
            bar.InsertButton(separator);
            continue;
        }
        CPelloraToolbarButton button(400, 4, wide, 0, u"", b.caption, 0, 2);
        // The picture is loaded before the insert, because the bar works with a copy and would not
        // see later changes to this local.
        button.LoadImage(CString(SkinImagePath(b.icon).c_str()), SkinImageFrames(b.icon, 4));
        bar.InsertButton(button);
    }
    bar.MoveWindow(0, 0, 480, 62);
    bar.UpdateLayout();
    Drain();
    EXPECT_FALSE(ui_test::RenderWindowToPng(bar, "pages_toolbar").empty());
    // The background comes from the skin's bar strip, not the kit's plain face.
    const QImage shot = ui_test::RenderWindow(bar);
    ASSERT_FALSE(shot.isNull());
    const COLORREF face = globalData.clrBarFace;
    // Four buttons of 80 pixels and the separator end at 321, so the pixel at 460 is bare
    // background inside the 480-pixel bar.
    EXPECT_NE(QColor(GetRValue(face), GetGValue(face), GetBValue(face)), shot.pixelColor(460, 20));
    bar.DestroyWindow();
}

TEST_F(Toolbar, AnotherVisualManagerDrawsNoButton)
{
    CPelloraToolbarButton button(300, 4, CString(sizeStrip.c_str()), 4, icon, u"Login", 0, 1);
    // Fills a bitmap with one known colour, draws the button over it and reports whether any pixel
    // changed.
    auto drawn = [&]
    {
        CDC mem;
        CClientDC screen(&Main());
        mem.CreateCompatibleDC(&screen);
        CBitmap bitmap;
        // The bitmap is matched to the screen and not to the memory DC, which starts with a
        // monochrome bitmap and would give one without colours.
        bitmap.CreateCompatibleBitmap(&screen, 50, 30);
        CBitmap* old = mem.SelectObject(&bitmap);
        mem.FillSolidRect(CRect(0, 0, 50, 30), RGB(1, 2, 3));
        button.OnDraw(&mem, CRect(0, 0, 50, 30), nullptr, TRUE, FALSE, TRUE, TRUE, TRUE);
        bool changed = false;
        for (int y = 0; y < 30 && !changed; ++y)
            for (int x = 0; x < 50 && !changed; ++x)
                changed = mem.GetPixel(x, y) != RGB(1, 2, 3);
        // The bitmap is destroyed before the memory DC, and GDI cannot delete a bitmap that is
        // still selected.
        mem.SelectObject(old);
        return changed;
    };
    // Shows first that the button does draw under the skin's manager; without this the second
    // result would mean nothing.
    EXPECT_TRUE(drawn());
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CBCGPWinXPVisualManager));
    EXPECT_FALSE(drawn());
    // The default manager is shared by the whole process, so it is put back for the tests that
    // follow. The checks above are not fatal, so this line is reached even when they fail.
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
}
