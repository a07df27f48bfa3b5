// The main frame: its placement across a re-creation (nothing stored while
// minimised), the close questions, a close requested during nested popups,
// and a screenshot on the default skin.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <thread>

#include "backend/zevr_account.h"
#include "backend/zevr_events.h"
#include "baselib/lumcore/autogcom.h"
#include "frame_fixture.h"
#include "pages/framework/modal_counter.h"
#include "recording_ui_port.h"
#include "registry/iregistry.h"
#include "shell/shell_ui_port.h"
#include "ui/kit_frame.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace frame_test;

namespace
{
DWORD Stored(const char16_t* name)
{
    AUTOGCOM<IREGISTRY> registry;
    DWORD value = 0xDEADBEEF;
    registry->GetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, &value);
    return value;
}

// The window rectangle as "left,top width x height", readable in a failure.
std::string WindowRect(CWnd& wnd)
{
    CRect r;
    wnd.GetWindowRect(&r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
           std::to_string(r.Height());
}
} // namespace

TEST_F(FrameTest, PlacementSurvivesARecreationAndIsNotStoredWhileMinimised)
{
    RECORDING_UI_PORT port;
    CMainFrame& first = MakeFrame();
    first.MoveWindow(60, 50, 1100, 900);
    const std::string placed = "60,50 1100x900";
    first.SendMessage(WM_CLOSE);
    ASSERT_FALSE(first.GetSafeHwnd());
    EXPECT_EQ(DWORD(60), Stored(u"MainFrameLeft"));
    EXPECT_EQ(DWORD(900), Stored(u"MainFrameHeight"));
    EXPECT_EQ(DWORD(0), Stored(u"MainFrameMaximized"));

    CMainFrame& second = MakeFrame();
    EXPECT_EQ(placed, WindowRect(second));
    // Moved, then minimised: the close keeps the values of before.
    second.MoveWindow(200, 100, 1200, 950);
    second.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(RunUntil([&] { return second.IsIconic() != FALSE; }));
    second.SendMessage(WM_CLOSE);
    ASSERT_FALSE(second.GetSafeHwnd());
    EXPECT_EQ(DWORD(60), Stored(u"MainFrameLeft"));
    EXPECT_EQ(DWORD(1100), Stored(u"MainFrameWidth"));

    CMainFrame& third = MakeFrame();
    EXPECT_EQ(placed, WindowRect(third));
    EXPECT_EQ(DWORD(0), third.GetMaximizedAtStart());
    // Maximised: the maximised rectangle is stored with the flag, which the next start reads.
    third.ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(RunUntil([&] { return third.IsZoomed() != FALSE; }));
    const std::string maximised = WindowRect(third);
    third.SendMessage(WM_CLOSE);
    EXPECT_EQ(DWORD(1), Stored(u"MainFrameMaximized"));
    CMainFrame& fourth = MakeFrame();
    EXPECT_EQ(DWORD(1), fourth.GetMaximizedAtStart());
    EXPECT_EQ(maximised, WindowRect(fourth));
    EXPECT_TRUE(port.Messages().empty());
}

// A stored rectangle comes back only as the screen (1600 x 1200 here) can show it: moved onto it and no
// larger than it. Damaged or left over from a larger screen, it opened the window out of reach or asked
// for a picture of gigabytes (2,000,000,000 pixels wide: the start ate the machine's memory).
TEST_F(FrameTest, AStoredPlacementIsFittedToTheScreen)
{
    struct Case
    {
        LONG left, top, width, height;
        const char* placed;
    } cases[] = {
        {60, 50, 1100, 900, "60,50 1100x900"},         // fits: kept as it was
        {900, 700, 1100, 900, "500,300 1100x900"},     // partly off the screen: moved onto it
        {5000, -3000, 1100, 900, "500,0 1100x900"},    // on no screen: onto the nearest edge of the primary
        {10, 10, 100000, 2000000000, "0,0 1600x1200"}, // larger than the screen: its work area
        {-2000000000, 0, 2000000000, 800, "0,0 1600x800"}, // the sum beyond the range of a coordinate
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.placed);
        const CRect fitted = CMainFrame::FitToScreen(c.left, c.top, c.width, c.height);
        EXPECT_EQ(c.placed, std::to_string(fitted.left) + "," + std::to_string(fitted.top) + " " +
                                std::to_string(fitted.Width()) + "x" + std::to_string(fitted.Height()));
    }

    // Through the frame's start, from the stored values.
    AUTOGCOM<IREGISTRY> registry;
    ASSERT_TRUE(registry);
    const std::pair<const char16_t*, LONG> stored[] = {{u"MainFrameLeft", 1000000000},
                                                       {u"MainFrameTop", 40},
                                                       {u"MainFrameWidth", 2000000000},
                                                       {u"MainFrameHeight", 2000000000}};
    for (const auto& [name, value] : stored)
        ASSERT_TRUE(registry->SetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, DWORD(value)));
    CMainFrame& frame = MakeFrame();
    EXPECT_EQ("0,0 1600x1200", WindowRect(frame));
}

// The minimum is the working size: 1020 x 720, or the largest screen when that is smaller.
TEST_F(FrameTest, MinimumSizeIsTheWorkingSize)
{
    CMainFrame& frame = MakeFrame();
    CRect working;
    GetSkinVisualManager()->GetWorkingSize(&working);
    EXPECT_LE(working.Width(), CMainFrame::kMinWidth);
    MINMAXINFO info{};
    frame.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(working.Width(), info.ptMinTrackSize.x);
    EXPECT_EQ(working.Height(), info.ptMinTrackSize.y);
    frame.MoveWindow(0, 0, 300, 200);
    Drain();
    EXPECT_EQ("0,0 " + std::to_string(working.Width()) + "x" + std::to_string(working.Height()),
              WindowRect(frame));
}

// Each question lets the close go on only on Yes; No keeps the window and what runs.
TEST_F(FrameTest, CloseWithAnInstallOrPendingWorkAsksAndNoKeepsTheWindow)
{
    RECORDING_UI_PORT port;
    CMainFrame& frame = MakeFrame();
    m_packages.installing = true;
    port.QueueAnswer(2);
    frame.SendMessage(WM_CLOSE);
    ASSERT_TRUE(frame.GetSafeHwnd());
    EXPECT_TRUE(m_packages.installing);
    ASSERT_EQ(1u, port.Messages().size());
    EXPECT_EQ(2, port.Messages()[0].severity);
    EXPECT_EQ(14, port.Messages()[0].buttonMask);
    EXPECT_EQ(0u, port.Messages()[0].text.find(u"Installation is in progress."));

    // Yes cancels the install; the pending work asks next, and No still keeps the window.
    m_control.IncPendingOperations();
    port.QueueAnswer(4);
    port.QueueAnswer(2);
    frame.SendMessage(WM_CLOSE);
    ASSERT_TRUE(frame.GetSafeHwnd());
    EXPECT_EQ(1, m_packages.cancels);
    ASSERT_EQ(3u, port.Messages().size());
    EXPECT_EQ(0u, port.Messages()[2].text.find(u"There are some ongoing processes in the background."));

    // A forced exit skips only the pending-work question.
    m_control.SetForceExit();
    frame.SendMessage(WM_CLOSE);
    EXPECT_FALSE(frame.GetSafeHwnd());
    EXPECT_EQ(3u, port.Messages().size());
    m_control.DecPendingOperations();
}

// A close requested from another thread while two message boxes run one in the other: both end, the
// counter comes back to 0 and the frame closes itself.
TEST_F(FrameTest, CloseDuringTwoNestedPopupsEndsBothThenCloses)
{
    CShellUiPort port;
    CMainFrame& frame = MakeFrame();
    int inner = -1;
    int depthSeen = 0;
    QTimer::singleShot(300,
                       [&]
                       {
                           QTimer::singleShot(300,
                                              [&]
                                              {
                                                  depthSeen = CModalCounter::GetCount();
                                                  std::thread([&] { frame.RequestClose(); }).join();
                                              });
                           inner = port.ShowMessage(2, u"Inner", u"Second box", 14, false, false);
                       });
    const int outer = port.ShowMessage(3, u"Outer", u"First box", 1, false, false);
    EXPECT_EQ(2, depthSeen);
    EXPECT_EQ(0, inner);
    EXPECT_EQ(0, outer);
    EXPECT_EQ(0, CModalCounter::GetCount());
    EXPECT_EQ(1, frame.IsCloseRequested());
    ASSERT_TRUE(RunUntil([&] { return !frame.GetSafeHwnd(); }));
}

// However the main window is closed while a popup runs, nothing is destroyed inside the popup's loop: the
// popup ends, and then the frame closes.
TEST_F(FrameTest, EveryWayOfClosingWaitsForTheOpenPopup)
{
    struct WAY
    {
        const char* name;
        std::function<void(CMainFrame&)> close;
    };
    const WAY ways[] = {
        {"WM_CLOSE", [](CMainFrame& frame) { frame.SendMessage(WM_CLOSE); }},
        {"the caption's close", [](CMainFrame& frame) { frame.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"the window system's close", [](CMainFrame& frame) { ui_qt::WidgetOf(&frame)->close(); }},
    };
    for (const WAY& way : ways)
    {
        CShellUiPort port;
        CMainFrame& frame = MakeFrame();
        bool keptInTheLoop = false;
        QTimer::singleShot(300,
                           [&]
                           {
                               way.close(frame);
                               keptInTheLoop = frame.GetSafeHwnd() != nullptr;
                           });
        EXPECT_EQ(0, port.ShowMessage(3, u"Open", u"A popup", 1, false, false)) << way.name;
        EXPECT_TRUE(keptInTheLoop) << way.name;
        EXPECT_TRUE(RunUntil([&] { return !frame.GetSafeHwnd(); })) << way.name;
        EXPECT_FALSE(CModalCounter::IsClosePending()) << way.name;
    }
}

// The toolkit's own modal dialogs (a plain message box, the folder chooser) are cancelled by a close, and
// the frame goes only once their loop has ended.
TEST_F(FrameTest, CloseCancelsTheToolkitsOwnDialogsFirst)
{
    RECORDING_UI_PORT port;
    CMainFrame& frame = MakeFrame();
    QMessageBox box(QMessageBox::NoIcon, "Plain", "A box", QMessageBox::Ok);
    QTimer::singleShot(300, [&] { frame.RequestClose(CMainFrame::CloseKind::Unrefusable); });
    // Never for ever, should the close leave it open.
    bool leftOpen = false;
    QTimer::singleShot(5000, &box,
                       [&]
                       {
                           leftOpen = true;
                           box.done(QMessageBox::Ok);
                       });
    box.exec();
    EXPECT_FALSE(leftOpen);
    EXPECT_TRUE(frame.GetSafeHwnd());
    EXPECT_TRUE(RunUntil([&] { return !frame.GetSafeHwnd(); }));
}

// A signal's close asks nothing, stops the install, and waits for what nothing stops (a folder move).
TEST_F(FrameTest, UnrefusableCloseAsksNothingAndWaitsForTheJobs)
{
    RECORDING_UI_PORT port;
    CMainFrame& frame = MakeFrame();
    m_packages.installing = true;
    m_packages.operation = true;
    frame.RequestClose(CMainFrame::CloseKind::Unrefusable);
    Drain();
    EXPECT_TRUE(port.Messages().empty());
    EXPECT_EQ(1, m_packages.cancels);
    ASSERT_TRUE(frame.GetSafeHwnd());
    EXPECT_TRUE(CModalCounter::IsClosePending());
    // A further close meanwhile changes nothing.
    frame.SendMessage(WM_CLOSE);
    EXPECT_TRUE(frame.GetSafeHwnd());
    m_packages.operation = false;
    EXPECT_TRUE(RunUntil([&] { return !frame.GetSafeHwnd(); }));
    EXPECT_TRUE(port.Messages().empty());
}

// A signal that comes while the user's close asks its question ends the question, and the close goes on as
// if Yes had been answered.
TEST_F(FrameTest, UnrefusableCloseDuringAQuestionTakesItAsYes)
{
    CShellUiPort port;
    CMainFrame& frame = MakeFrame();
    m_packages.installing = true;
    QTimer::singleShot(300, [&] { frame.RequestClose(CMainFrame::CloseKind::Unrefusable); });
    frame.SendMessage(WM_CLOSE);
    EXPECT_EQ(1, m_packages.cancels);
    EXPECT_TRUE(RunUntil([&] { return !frame.GetSafeHwnd(); }));
}

// No to a question keeps the program, and nothing waits for the close afterwards.
TEST_F(FrameTest, RefusedCloseLeavesNothingPending)
{
    RECORDING_UI_PORT port;
    CMainFrame& frame = MakeFrame();
    m_packages.installing = true;
    port.QueueAnswer(2);
    frame.SendMessage(WM_CLOSE);
    EXPECT_TRUE(frame.GetSafeHwnd());
    EXPECT_FALSE(CModalCounter::IsClosePending());
    m_packages.installing = false;
}

TEST_F(FrameTest, CloseRequestWithoutPopupsClosesAtOnce)
{
    RECORDING_UI_PORT port;
    CMainFrame& frame = MakeFrame();
    frame.RequestClose();
    ASSERT_TRUE(RunUntil([&] { return !frame.GetSafeHwnd(); }));
    EXPECT_EQ(1, frame.IsCloseRequested());
}

TEST_F(FrameTest, ServerBannerShowsOnceWithTheAddress)
{
    CMainFrame& frame = MakeFrame();
    frame.ShowServerBanner(u"https://test.example/");
    frame.ShowServerBanner(u"https://other.example/");
    CWnd* banner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = dynamic_cast<CServerBannerDlg*>(ui_qt::WindowOf(w)); b && w->isVisible())
            banner = b;
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(CString(u"Server: https://test.example/"), static_cast<CServerBannerDlg*>(banner)->GetText());
    // It stands in a strip of its own: the pages end above it, so it covers none of their controls.
    CRect own;
    banner->GetWindowRect(&own);
    CRect pages = frame.GetChildFrameRect();
    frame.ClientToScreen(&pages);
    EXPECT_LE(pages.bottom, own.top);
    EXPECT_GT(pages.Height(), 0);
    ui_test::RenderWindowToPng(*banner, "server_banner");
    banner->ShowWindow(SW_HIDE);
}

// The frame on the default skin, for a look.
TEST_F(FrameTest, ScreenshotOnTheDefaultSkin)
{
    CMainFrame& frame = MakeFrame();
    frame.MoveWindow(0, 0, 1020, 800);
    Drain();
    const QImage image = ui_test::RenderWindow(frame);
    EXPECT_EQ(QSize(1020, 800), image.size());
    ui_test::RenderWindowToPng(frame, "main_frame");
}

// A skin switch tells the pages and, 200 ms later, grows the frame by a pixel each way so that everything
// lays itself out again.
TEST_F(FrameTest, SkinSwitchGrowsTheFrameByOnePixelLater)
{
    CMainFrame& frame = MakeFrame();
    frame.MoveWindow(10, 10, 1020, 800);
    Drain();
    frame.SwitchSkin(u"skin\\zevskin.json");
    EXPECT_EQ("10,10 1020x800", WindowRect(frame));
    EXPECT_TRUE(RunUntil([&] { return WindowRect(frame) == "10,10 1021x801"; }, 2000)) << WindowRect(frame);
}

namespace
{
// Counts the open-URL events and keeps their argument.
class OpenUrlLog final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType, intptr_t first, uintptr_t) override
    {
        arguments.push_back(first);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    std::vector<intptr_t> arguments;
};
} // namespace

// Help hands the back end's help address to the controller and asks for it in the external browser.
TEST_F(FrameTest, HelpOpensTheHelpAddressOutside)
{
    CMainFrame& frame = MakeFrame();
    WSTRING help;
    ZEVR_GetHelpUrl(help);
    ASSERT_FALSE(std::u16string(help.c_str()).empty());
    OpenUrlLog log;
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_OPEN_URL, &log, false);
    frame.SendMessage(WM_COMMAND, ID_STATUS_HELP);
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_OPEN_URL, &log, false);
    EXPECT_EQ(std::vector<intptr_t>{0}, log.arguments);
    EXPECT_EQ(std::u16string(help.c_str()), m_control.GetUrlToOpen());
}
