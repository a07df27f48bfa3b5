/*
 * Sets timers on popup windows, pumps the event loop with RunUntil and looks at what OnTimer
 * recorded. Each WM_TIMER adds its id to ticks, and Count tallies one id. Waits end on tick counts
 * rather than after a fixed time, so a slow machine only delays a test until RunUntil's limit. To
 * show that one timer is silent, a test lets another 10 ms timer tick several times as a clock and
 * then checks the first.
 */
#include "ui_test_support.h"

namespace
{
class TickWnd : public CWnd
{
public:
    std::vector<UINT_PTR> ticks;
    bool killOnTick = false;

protected:
    void OnTimer(UINT_PTR id)
    {
        ticks.push_back(id);
        // The id is recorded before the kill, so the tick that ends the timer still counts.
        if (killOnTick)
            KillTimer(id);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TickWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

class Timers : public UiTest
{
protected:
    void SetUp() override { wnd.CreateEx(0, u"T", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
    size_t Count(UINT_PTR id) const { return size_t(std::count(wnd.ticks.begin(), wnd.ticks.end(), id)); }
    TickWnd wnd;
};
} // namespace

TEST_F(Timers, TicksReachTheHandlerWithTheirId)
{
    EXPECT_EQ(67432u, wnd.SetTimer(67432, 10, nullptr));
    EXPECT_EQ(143u, wnd.SetTimer(143, 10, nullptr));
    ASSERT_TRUE(RunUntil([&] { return Count(67432) >= 3 && Count(143) >= 1; }));
    EXPECT_TRUE(wnd.KillTimer(67432));
    // The first kill already removed the timer, and 999 was never set; both report failure.
    EXPECT_FALSE(wnd.KillTimer(67432));
    EXPECT_FALSE(wnd.KillTimer(999));
}

TEST_F(Timers, SettingAnIdAgainRestartsItWithTheNewPeriod)
{
    // A one-hour timer set again at 10 ms ticks soon: the new period replaced the old.
    wnd.SetTimer(5, 3600 * 1000, nullptr);
    wnd.SetTimer(5, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Count(5) >= 2; }));
    // And back to an hour: a 10 ms clock timer ticks many times while 5 stays silent.
    wnd.SetTimer(5, 3600 * 1000, nullptr);
    // Taken with no event processing since the reset, so no tick can slip in between.
    const size_t before = Count(5);
    wnd.SetTimer(6, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Count(6) >= 10; }));
    EXPECT_EQ(before, Count(5));
}

TEST_F(Timers, KillInsideTheHandlerStopsTheTimer)
{
    wnd.killOnTick = true;
    wnd.SetTimer(101, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Count(101) == 1; }));
    wnd.killOnTick = false;
    wnd.SetTimer(7, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Count(7) >= 10; }));
    EXPECT_EQ(1u, Count(101));
}

TEST_F(Timers, TimersEndWithTheWindow)
{
    wnd.SetTimer(1, 10, nullptr);
    wnd.DestroyWindow();
    EXPECT_EQ(0u, wnd.SetTimer(1, 10, nullptr));
    // The destroyed window can no longer serve as the clock, so a second one does.
    TickWnd other;
    other.CreateEx(0, u"T", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    other.SetTimer(2, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] { return other.ticks.size() >= 5; }));
    EXPECT_TRUE(wnd.ticks.empty());
}

namespace
{
// Its timer handler runs a nested loop (as a modal dialog does) until the same timer ticked again.
class NestingWnd : public CWnd
{
public:
    int ticks = 0;
    int depthReached = 0;
    bool nestedSawTick = false;

protected:
    void OnTimer(UINT_PTR)
    {
        ++ticks;
        // Only the first tick nests. With before at 1 the loop waits for ticks to reach 3, so two
        // more must arrive while this call is still on the stack.
        if (ticks == 1)
        {
            const int before = ticks;
            nestedSawTick = UiTest::RunUntil([&] { return ticks > before + 1; }, 3000);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(NestingWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()
} // namespace

TEST_F(Timers, ATimerKeepsTickingInsideALoopRunByItsOwnHandler)
{
    NestingWnd nest;
    nest.CreateEx(0, u"N", u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    nest.SetTimer(67432, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] { return nest.ticks >= 3; }));
    // Ticks arriving after a timed-out nested loop could also bring the count to 3; this flag
    // proves they came inside it.
    EXPECT_TRUE(nest.nestedSawTick);
    nest.KillTimer(67432);
}
