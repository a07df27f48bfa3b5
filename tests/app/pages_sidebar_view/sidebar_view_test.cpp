// The side bar's window on the default skin: the module layout stacks the
// visible buttons from Home's place, a page shown marks its button even when
// it is disabled, and the start sequence reaches the controller. Saved as
// sidebar.png under build/screenshots/.
#include <memory>
#include <string>

#include "../controls/controls_fixture.h"
#include "../pages_sidebar/recording_host.h"
#include "baselib/debugtools/assert.h"
#include "controls/visual_manager.h"
#include "event_script.h"
#include "pages/framework/page_factory.h"
#include "pages/sidebar/sidebar_control.h"
#include "pages/sidebar/sidebar_page.h"
#include "pages/sidebar/sidebar_shell_host.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui/text_layout.h"
#include "ui_render.h"

namespace
{
// Sizes as the program writes them.
class SIZED_HOST : public RECORDING_HOST
{
public:
    std::u16string FormatSize(int64_t bytes) override
    {
        std::u16string out;
        return CMainAppControl::FormatSize(out, bytes, 0);
    }
};

class SideBarView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        controls_test::Start();
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }
    void SetUp() override
    {
        ASSERT_TRUE(parent.Make(200, 700));
        bar = new CSideBar; // ends with its window
        host = new SIZED_HOST;
        host->configs["modules/show_webcontent_button"] = false;
        host->configs["modules/show_backup_button"] = false;
        host->numbers["GetConnectedDevice"] = 1;
        host->device.displayName = u"Road Pilot 5";
        host->freeSpace = {{u"Flash", 1200000000}, {u"SD Card", 3100000000}};
        host->totalSpace = {{u"Flash", 4000000000}, {u"SD Card", 8000000000}};
        control = new CSideBarControl(bar->GetView(), std::unique_ptr<ISideBarHost>(host), &queue);
        bar->Create(nullptr, u"sidebar", WS_CHILD | WS_VISIBLE, CRect(0, 0, 192, 694), &parent, 0xE902);
        bar->SendMessage(WM_INITIALUPDATE);
    }
    void TearDown() override { bar->DestroyWindow(); }

    CRect Place(int id)
    {
        CRect r;
        bar->GetButton(id)->GetWindowRect(&r);
        bar->ScreenToClient(&r);
        return r;
    }

    controls_test::RecordingParent parent;
    PopupQueHandler queue;
    CSideBar* bar = nullptr;
    RECORDING_HOST* host = nullptr;
    CSideBarControl* control = nullptr;
};
} // namespace

TEST_F(SideBarView, HiddenModulesLeaveNoGapAndTheStartReachesTheController)
{
    EXPECT_TRUE(bar->IsInitialized());
    EXPECT_FALSE(bar->GetButton(CSideBar::IDC_CATALOG)->IsWindowVisible());
    EXPECT_FALSE(bar->GetButton(CSideBar::IDC_BACKUP)->IsWindowVisible());
    const CRect home = Place(CSideBar::IDC_HOME);
    const int step = home.Height() + 8;
    EXPECT_EQ(Place(CSideBar::IDC_DEVICE).top, home.top + step);
    EXPECT_EQ(Place(CSideBar::IDC_TRANSFER).top, home.top + 2 * step);
    EXPECT_EQ(Place(CSideBar::IDC_EXTRAS).top, home.top + 4 * step);
    // At start only Home, Backup and Settings take clicks.
    EXPECT_TRUE(bar->GetButton(CSideBar::IDC_HOME)->IsWindowEnabled());
    EXPECT_FALSE(bar->GetButton(CSideBar::IDC_DEVICE)->IsWindowEnabled());
    EXPECT_FALSE(bar->GetButton(CSideBar::IDC_TRANSFER)->IsWindowEnabled());
}

TEST_F(SideBarView, ShownPageMarksItsButtonAlsoWhenDisabled)
{
    bar->SelectPageButton(3);
    EXPECT_EQ(bar->GetButton(CSideBar::IDC_DEVICE)->GetCheck(), 1);
    EXPECT_FALSE(bar->GetButton(CSideBar::IDC_DEVICE)->IsWindowEnabled());
    EXPECT_EQ(bar->GetRadioIndex(), 2);
    bar->SelectPageButton(1);
    EXPECT_EQ(bar->GetButton(CSideBar::IDC_DEVICE)->GetCheck(), 0);
    EXPECT_EQ(bar->GetRadioIndex(), 0);

    // A click on Home passes its item to the controller, which switches to the checked page.
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(CSideBar::IDC_HOME, BN_CLICKED), 0);
    EXPECT_EQ(host->CallsOf("SwitchToView"), std::vector<std::string>{"SwitchToView(1, false, -1, true)"});
}

TEST_F(SideBarView, FactoryBuildsTheSideBarForViewEight)
{
    RegisterSideBarPage();
    EXPECT_EQ(GetPageViewClass(PAGE_VIEW_SIDEBAR), RUNTIME_CLASS(CSideBar));
}

TEST_F(SideBarView, RendersOnTheDefaultSkin)
{
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED).Add(ZEV_EVENT_BACKUP_STARTED).Run(*control);
    bar->SelectPageButton(1);
    controls_test::RunUntil([] { return true; });
    const std::string path = ui_test::RenderWindowToPng(*bar, "sidebar");
    EXPECT_FALSE(path.empty());
}

// The device text comes translated, the device's own name in it: it is shown as it came, not looked up
// as a key once more (a name with a letter beyond ASCII made that lookup fail an assertion).
TEST_F(SideBarView, DeviceTextIsShownAsItComes)
{
    host->device.displayName = u"Navigateur \u00c9co";
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED).Run(*control);
    const long failures = ASSERTION_HANDLER::GetFailureCount();
    ui_test::RenderWindow(*bar);
    const std::u16string shown = bar->GetInfoLabel().GetTextRenderer()->GetDisplayText();
    EXPECT_NE(shown.find(u"Navigateur \u00c9co"), std::u16string::npos);
    EXPECT_EQ(ASSERTION_HANDLER::GetFailureCount(), failures);
}

// A free figure one character longer ("6.5 GB" where "23 GB" fits) made the drive's line break inside
// its figures, "GB" alone on the next line. The figures now stay whole on a line that fits the label.
// Saved as sidebar_long_figures.png.
TEST_F(SideBarView, DriveFiguresStayWholeWhenTheLineIsTooWide)
{
    host->device.displayName = u"Demo Navigator 5";
    host->freeSpace = {{u"Internal memory", 6979321856}};
    host->totalSpace = {{u"Internal memory", 270582939648}};
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED).Run(*control);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*bar, "sidebar_long_figures").empty());

    CPelloraLabel& label = bar->GetInfoLabel();
    const CPelloraTextRenderer& renderer = *label.GetTextRenderer();
    CRect inner;
    label.GetClientRect(&inner);
    const CRect& margins = renderer.GetMargins();
    inner.DeflateRect(margins.left, margins.top, margins.right, margins.bottom);
    CClientDC screen(&label);
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    dc.SelectObject(renderer.GetFont());
    const ui_text::LAYOUT layout = ui_text::LayoutText(
        renderer.GetDisplayText(), inner.Width(), DT_WORDBREAK | DT_NOPREFIX,
        [&](std::u16string_view text) { return int(dc.GetTextExtent(text.data(), int(text.size())).cx); });

    const std::u16string figures = u"6.5\u00A0GB\u00A0/\u00A0252\u00A0GB";
    bool whole = false;
    for (const ui_text::LINE& line : layout.lines)
    {
        EXPECT_LE(line.width, inner.Width()) << QString::fromStdU16String(line.text).toStdString();
        whole = whole || line.text.ends_with(figures);
    }
    EXPECT_TRUE(whole) << QString::fromStdU16String(renderer.GetDisplayText()).toStdString();
}

TEST_F(SideBarView, LogUploadQuestionValueLivesUnderTheEngineKey)
{
    CSideBarShellHost shellHost;
    EXPECT_EQ(shellHost.GetAskUploadLogs(), 1u); // missing: ask
    shellHost.SetAskUploadLogs(0);
    EXPECT_EQ(shellHost.GetAskUploadLogs(), 0u);
    shellHost.SetAskUploadLogs(1);
    EXPECT_EQ(shellHost.GetAskUploadLogs(), 1u);
}

TEST_F(SideBarView, SmallScreenButtonsAreSmallerAndStackFromTheirHeight)
{
    auto* manager = dynamic_cast<CVisualManager*>(CBCGPVisualManager::GetInstance());
    ASSERT_NE(manager, nullptr);
    manager->m_rectScreen = CRect(0, 0, 1024, 600);
    auto* small = new CSideBar; // ends with its window
    auto* smallHost = new SIZED_HOST;
    smallHost->configs["modules/show_webcontent_button"] = false;
    smallHost->configs["modules/show_backup_button"] = false;
    new CSideBarControl(small->GetView(), std::unique_ptr<ISideBarHost>(smallHost), &queue);
    small->Create(nullptr, u"sidebar", WS_CHILD | WS_VISIBLE, CRect(0, 0, 192, 694), &parent, 0xE903);
    small->SendMessage(WM_INITIALUPDATE);
    manager->ResetScreenSize();
    auto place = [small](int id)
    {
        CRect r;
        small->GetButton(id)->GetWindowRect(&r);
        small->ScreenToClient(&r);
        return r;
    };
    EXPECT_EQ(place(CSideBar::IDC_HOME), CRect(10, 0, 180, 50));
    EXPECT_EQ(place(CSideBar::IDC_DEVICE), CRect(10, 58, 180, 108));
    EXPECT_EQ(place(CSideBar::IDC_TRANSFER).top, 116);
    controls_test::RunUntil([] { return true; });
    EXPECT_FALSE(ui_test::RenderWindowToPng(*small, "sidebar_small_screen").empty());
    small->DestroyWindow();
}

TEST_F(SideBarView, AWiderBarScalesTheButtonsAndKeepsTheirStack)
{
    const CRect home = Place(CSideBar::IDC_HOME);
    bar->MoveWindow(0, 0, 288, 694); // half as wide again
    const CRect wider = Place(CSideBar::IDC_HOME);
    EXPECT_EQ(wider.left, home.left);
    EXPECT_EQ(wider.Width(), home.Width() * 288 / 192);
    // The stacked places stay: Device right under Home, not at its template place.
    EXPECT_EQ(Place(CSideBar::IDC_DEVICE).top, home.top + home.Height() + 8);
}
