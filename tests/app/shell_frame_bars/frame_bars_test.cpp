// The main frame with its real bars: the top toolbar across the top and the
// status line along the bottom of the skinned client area, the child frame
// between them, the toolbar's buttons laid out for its width, the bars'
// commands reaching the frame and the bars' controllers following events.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "backend/zevr_events.h"
#include "frame_fixture.h"
#include "pages/sidebar/bar_views.h"
#include "ui_render.h"

namespace fs = std::filesystem;
using namespace frame_test;

namespace
{
// Records the events it is subscribed to.
class EVENTS final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit EVENTS(ZEVEventType id) : m_id(id) { ZEVR_SubscribeEvent(this, id, this, false); }
    ~EVENTS() override { ZEVR_UnsubscribeEvent(this, m_id, this, false); }
    ZEVSTATUS Invoke(ZEVEventType, intptr_t first, uintptr_t) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_first.push_back(first);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void* owner) const override { return owner == this; }
    std::vector<intptr_t> Fired()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_first;
    }

private:
    ZEVEventType m_id;
    std::mutex m_lock;
    std::vector<intptr_t> m_first;
};

// The frame's bars as the side bar family makes them (null without them).
CTopToolbar* Toolbar(CMainFrame& frame)
{
    return dynamic_cast<CTopToolbar*>(frame.GetTopToolbar());
}
CStatusLine* StatusLine(CMainFrame& frame)
{
    return dynamic_cast<CStatusLine*>(frame.GetStatusLine());
}

CRect RectIn(CWnd& window, CWnd& parent)
{
    CRect r;
    window.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

// The frame's tests with the status line configured on (the shipped configuration has it off).
class FrameBars : public FrameTest
{
protected:
    static void SetUpTestSuite()
    {
        FrameTest::SetUpTestSuite();
        static TempDir runtime("quorvex-frame-bars");
        // The program folder as it is, but for its own configuration.
        for (const fs::directory_entry& entry : fs::directory_iterator(DataDir()))
        {
            if (entry.path().filename() != "config")
                fs::create_symlink(entry.path(), runtime.Path() / entry.path().filename());
        }
        fs::copy(DataDir() / "config", runtime.Path() / "config", fs::copy_options::recursive);
        std::ofstream(runtime.Path() / "config/backend.cfg", std::ios::app)
            << "\n[design]\nshow_statusline = true\n";
        ::setenv("QUORVEX_RUNTIME_DIR", runtime.Path().c_str(), 1);
        ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
    }

    void SetUp() override
    {
        FrameTest::SetUp();
        CMainAppControl::SetShowStatusline(true);
    }
};
} // namespace

TEST_F(FrameBars, BarsTakeTheirPlacesAndTheToolbarIsLaidOutAt1000Pixels)
{
    CMainFrame& frame = MakeFrame();
    CTopToolbar* toolbar = Toolbar(frame);
    CStatusLine* status = StatusLine(frame);
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(frame.HasStatusLine());

    // Give the toolbar 1000 pixels: the window is wider by the skinned frame's borders.
    frame.MoveWindow(0, 0, 1020, 760);
    Drain();
    CRect client, window;
    frame.GetWindowRect(&window);
    const CRect bar = RectIn(*toolbar, frame);
    frame.MoveWindow(0, 0, 1000 + window.Width() - bar.Width(), 760);
    Drain();
    frame.GetClientRect(&client);
    const CRect skinned = GetSkinVisualManager()->GetSkinnedClientRect(&frame);

    const CRect top = RectIn(*toolbar, frame);
    const CRect bottom = RectIn(*status, frame);
    EXPECT_EQ(top, CRect(skinned.left, skinned.top, skinned.left + 1000, skinned.top + 44));
    EXPECT_EQ(bottom,
              CRect(skinned.left, skinned.bottom - CStatusLine::kHeight, skinned.right, skinned.bottom));
    EXPECT_EQ(frame.GetChildFrameRect(), CRect(skinned.left, top.bottom, skinned.right, bottom.top));

    // The default skin's positions: margins 16, spacing 8, so four buttons of (1000 - 32 - 24) / 4 = 236.
    struct PLACE
    {
        int command;
        int left;
    };
    const PLACE places[] = {
        {ID_STATUS_CONNECT, 16}, {ID_STATUS_LOGIN, 260}, {ID_STATUS_ABOUT, 504}, {ID_STATUS_HELP, 748}};
    for (const PLACE& place : places)
    {
        CPelloraButton* button = toolbar->GetButton(place.command);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(RectIn(*button, *toolbar), CRect(place.left, 4, place.left + 236, 40)) << place.command;
        EXPECT_TRUE(button->IsWindowVisible());
    }
}

TEST_F(FrameBars, CommandsReachTheFrameAndTheControllersFollowEvents)
{
    CMainFrame& frame = MakeFrame();
    EVENTS about(ZEV_EVENT_SHOW_ABOUT);
    EVENTS history(ZEV_EVENT_SHOW_HISTORY);
    Toolbar(frame)->SendMessage(WM_COMMAND, ID_STATUS_ABOUT, 0);
    StatusLine(frame)->SendMessage(WM_COMMAND, ID_STATUS_HISTORY, 0);
    EXPECT_EQ(about.Fired(), std::vector<intptr_t>{1});
    EXPECT_EQ(history.Fired(), std::vector<intptr_t>{0});

    // The controllers the frame made drain their events on the bars' timers.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE, 4, nullptr);
    CStatusLine& status = *StatusLine(frame);
    EXPECT_TRUE(
        RunUntil([&] { return status.GetLineText(0) == u"Registering device to the update server."; }));
    EXPECT_TRUE(status.IsBusyShown());
    ZEVR_FireEvent(nullptr, ZEV_EVENT_BACKUP_STARTED, 0, nullptr);
    CString connect;
    EXPECT_TRUE(RunUntil(
        [&]
        {
            Toolbar(frame)->GetButton(ID_STATUS_CONNECT)->GetWindowText(connect);
            return connect == CString(u"Do not disconnect");
        }));
}

TEST_F(FrameBars, StatusLineSwitchedOffGivesItsPlaceToTheChildFrame)
{
    CMainAppControl::SetShowStatusline(false);
    CMainFrame& frame = MakeFrame();
    ASSERT_NE(StatusLine(frame), nullptr);
    EXPECT_FALSE(StatusLine(frame)->IsWindowVisible());
    const CRect skinned = GetSkinVisualManager()->GetSkinnedClientRect(&frame);
    EXPECT_EQ(frame.GetChildFrameRect().bottom, skinned.bottom);
    frame.ShowStatusLine(true);
    EXPECT_TRUE(StatusLine(frame)->IsWindowVisible());
    EXPECT_EQ(frame.GetChildFrameRect().bottom, skinned.bottom - CStatusLine::kHeight);
}

TEST_F(FrameBars, ScreenshotWithBothBars)
{
    CMainFrame& frame = MakeFrame();
    frame.MoveWindow(0, 0, 1020, 760);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE, 11, nullptr);
    RunUntil([&] { return StatusLine(frame)->GetLineText(0) == u"Connected to the update server."; });
    Drain();
    EXPECT_FALSE(ui_test::RenderWindowToPng(frame, "main_frame_bars").empty());
}
