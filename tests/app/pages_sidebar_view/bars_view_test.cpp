// The top toolbar and the status line on the default skin: the toolbar's
// buttons at 1000 px, status codes drawn on their line with the busy
// animation, the page-loading bar while a page loads. Saved as
// top_toolbar.png and status_line.png under build/screenshots/.
#include <memory>
#include <string>

#include "../controls/controls_fixture.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "event_script.h"
#include "pages/sidebar/bar_views.h"
#include "shell/main_app_control.h"
#include "ui_render.h"

namespace
{
// Answers the bars' questions with fixed values, so what the tests read back depends on the events
// they send and not on a real device, login or stored setting. Only the texts come from the real
// translation code, which is why the expectations below can call it too.
class BAR_HOST : public IBarHost
{
public:
    std::u16string Translate(const std::u16string& key) override
    {
        return CMainAppControl::TranslateText(key, 0);
    }
    std::u16string TranslateById(uint32_t id) override { return CMainAppControl::TranslateTextById(id, 0); }
    std::u16string GetConnectedDeviceName() override { return u"Road Pilot 5"; }
    bool GetDeviceConnected() override { return true; }
    std::u16string GetUserName() override { return u"demo@example.com"; }
    // Every setting reads as the default its caller passes in.
    bool GetConfigBool(const char*, const char*, bool def) override { return def; }
    void AppendStatusHistory(const std::u16string&) override {}
};

class Bars : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        controls_test::Start();
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }
    controls_test::RecordingParent parent;
};

// The window rectangle comes in screen coordinates; converting it to the bar's client area makes
// it comparable with computed positions, wherever the parent window stands.
CRect Place(CWnd& bar, CWnd& child)
{
    CRect r;
    child.GetWindowRect(&r);
    bar.ScreenToClient(&r);
    return r;
}
} // namespace

TEST_F(Bars, TopToolbarAtAThousandPixels)
{
    ASSERT_TRUE(parent.Make(1000, 60));
    auto bar = std::make_unique<CTopToolbar>();
    // The controller is attached before CreateBar, so it is already there while the bar's window
    // is being created. The other tests keep the same order.
    auto* control = new TopToolbarControl(bar->GetView(), std::make_unique<BAR_HOST>());
    ASSERT_TRUE(bar->CreateBar(&parent, 0xE903));
    // The default skin's positions place the buttons; the unit tests cover the built-in ones.
    TOOLBAR_METRICS m;
    m.leftMargin = SkinPosition("menubar_left_margin", m.leftMargin);
    m.rightMargin = SkinPosition("menubar_right_margin", m.rightMargin);
    m.spacing = SkinPosition("menubar_spacing", m.spacing);
    m.minWidth = SkinPosition("menubar_bigbtn_min_width", m.minWidth);
    // The width must match the one given to parent.Make, or the expected places belong to another
    // bar.
    const auto places = ComputeTopToolbarLayout(0, 1000, m);
    // The order matters: entry i is compared with places[i], so the ids must follow the layout's
    // sequence from left to right.
    const int order[4] = {ID_STATUS_CONNECT, ID_STATUS_LOGIN, ID_STATUS_ABOUT, ID_STATUS_HELP};
    for (size_t i = 0; i < 4; ++i)
    {
        const CRect placed = Place(*bar, *bar->GetButton(order[i]));
        EXPECT_EQ(placed.left, places[i].left) << i;
        EXPECT_EQ(placed.Width(), places[i].width) << i;
    }
    EXPECT_LT(places[3].left + places[3].width, 1000);

    // Sent after the places were checked, because the connected device's name becomes the first
    // button's caption.
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED).Add(ZEV_EVENT_USER_LOGGED_IN).Run(*control);
    CString caption;
    bar->GetButton(ID_STATUS_CONNECT)->GetWindowText(caption);
    EXPECT_EQ(std::u16string(caption.c_str()), u"Road Pilot 5");
    EXPECT_FALSE(ui_test::RenderWindowToPng(*bar, "top_toolbar").empty());
    bar->DestroyWindow();
}

TEST_F(Bars, StatusLineDrawsCodesBusyStateAndTheLoadingBar)
{
    ASSERT_TRUE(parent.Make(1000, 60));
    auto bar = std::make_unique<CStatusLine>();
    auto* control = new StatusLineControl(bar->GetView(), std::make_unique<BAR_HOST>());
    ASSERT_TRUE(bar->CreateBar(&parent, 0xE904));
    EVENT_SCRIPT()
        .Add(ZEV_EVENT_STATUS_MESSAGE, 20)
        .Add(ZEV_EVENT_STATUS_MESSAGE, 14, reinterpret_cast<uintptr_t>(u"europe_west.map"))
        .Add(ZEV_EVENT_WEB_PROGRESS, 30, 100)
        .Run(*control);
    EXPECT_EQ(bar->GetLineText(0),
              CMainAppControl::TranslateText(u"Searching for new contents on the server."));
    EXPECT_NE(bar->GetLineText(1).find(u"europe_west.map"), std::u16string::npos);
    EXPECT_TRUE(bar->IsBusyShown());
    EXPECT_TRUE(bar->IsLoadingBarShown());
    EXPECT_FALSE(ui_test::RenderWindowToPng(*bar, "status_line").empty());

    // The load's end hides the bar; a text that is not busy stops the animation.
    EVENT_SCRIPT().Add(ZEV_EVENT_WEB_PROGRESS, 100, 100).Add(ZEV_EVENT_STATUS_MESSAGE, 21).Run(*control);
    // Both states were true above, so these checks prove that the second script changed them.
    EXPECT_FALSE(bar->IsLoadingBarShown());
    EXPECT_FALSE(bar->IsBusyShown());
    bar->DestroyWindow();
}

TEST_F(Bars, StatusLineHistoryButtonCarriesItsCaptionBesideItsIcon)
{
    ASSERT_TRUE(parent.Make(1000, 60));
    auto bar = std::make_unique<CStatusLine>();
    new StatusLineControl(bar->GetView(), std::make_unique<BAR_HOST>());
    ASSERT_TRUE(bar->CreateBar(&parent, 0xE905));
    IView* view = bar->GetView();
    view->ShowItem(view->GetControlId(STATUS_ITEM_HISTORY), true);
    CPelloraButton& history = bar->GetHistoryButton();
    ASSERT_TRUE(history.IsWindowVisible());
    CString caption;
    history.GetWindowText(caption);
    EXPECT_EQ(std::u16string(caption.c_str()), CMainAppControl::TranslateText(u"{:History:}"));
    // The literal is needed as well: the comparison above would also pass if both sides returned
    // the untranslated key.
    EXPECT_EQ(std::u16string(caption.c_str()), u"History");

    // Its place at the bar's right; the caption is drawn in the part the icon leaves, inside the button.
    CRect client;
    bar->GetClientRect(&client);
    const CRect place = Place(*bar, history);
    // In a client area 1000 px wide the button runs from 853 to 958, leaving 42 px to its right.
    EXPECT_EQ(place.left, client.right - 147);
    EXPECT_EQ(place.Width(), 105);
    const QImage shot = ui_test::RenderWindow(*bar);
    // The picture may have more pixels than the client area has units: 2000 over 1000 gives 2.0,
    // and x = 853 is then sampled at 1706.
    const qreal scale = qreal(shot.width()) / client.Width();
    // The reference colour is taken 4 px inside the right edge at half height, where no caption
    // may reach.
    const QColor fill = shot.pixelColor(int((place.right - 4) * scale), int(place.CenterPoint().y * scale));
    // Counts pixels more than 60 grey levels darker than the fill: with a fill of 200, 139 counts
    // and 140 does not. This presumes dark text on a lighter button.
    int inked = 0;
    // Starting 28 px in skips the icon, and the 4 px margins keep the button's edges out of the
    // count.
    for (int x = int((place.left + 8 + 16 + 4) * scale); x < int((place.right - 4) * scale); ++x)
        for (int y = int((place.top + 4) * scale); y < int((place.bottom - 4) * scale); ++y)
            inked += qGray(shot.pixel(x, y)) + 60 < qGray(fill.rgb()) ? 1 : 0;
    EXPECT_GT(inked, 20) << "no caption beside the icon";
    EXPECT_FALSE(ui_test::RenderWindowToPng(*bar, "status_line_history").empty());

    // A language switch gives the caption of the new language.
    view->RetranslateTexts();
    history.GetWindowText(caption);
    EXPECT_EQ(std::u16string(caption.c_str()), CMainAppControl::TranslateText(u"{:History:}"));
    bar->DestroyWindow();
}
