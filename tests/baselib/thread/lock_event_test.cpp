/*
 * Checks the locking, event and message-pumping waits by making a second thread hold, signal or
 * probe them while the test thread looks at the results. Ordering comes from events and joins, not
 * sleeps: a thread signals that it has reached a point, and the test waits for that before it goes
 * on. Lock state is probed from another thread where the owner could simply enter again. The
 * pumping tests share static counters and one installed hook, which the fixture resets before each
 * test and removes after it.
 */
#include "baselib/thread/message_pump.h"
#include "baselib/thread/native_critical_section.h"
#include "baselib/thread/native_event.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace
{

// Holds a lock on another thread until released, so the test can try it while it is taken.
class HELD_ELSEWHERE
{
public:
    // Returns only once the section is taken: the new thread locks it, then sets mHeld, which the
    // constructor body waits for. Without that wait a TryLock in the test could run first and
    // succeed.
    explicit HELD_ELSEWHERE(NATIVE_CRITICAL_SECTION& section)
        : mHeld(true), mRelease(true), mThread(
                                           [this, &section]
                                           {
                                               section.Lock();
                                               mHeld.Set();
                                               mRelease.Wait(THREAD::WAIT_INFINITE);
                                               section.Unlock();
                                           })
    {
        mHeld.Wait(THREAD::WAIT_INFINITE);
    }
    // Lets the thread unlock and then joins it, so the section is free again when the scope
    // closes, and the thread no longer touches the events about to be destroyed.
    ~HELD_ELSEWHERE()
    {
        mRelease.Set();
        mThread.join();
    }

private:
    NATIVE_EVENT mHeld;
    NATIVE_EVENT mRelease;
    // Declared after both events because members are built in this order and the thread uses the
    // events as soon as it starts.
    std::thread mThread;
};

TEST(NativeCriticalSection, OwnerMayEnterAgainAndEveryEntryNeedsItsUnlock)
{
    NATIVE_CRITICAL_SECTION section;
    section.Lock();
    section.Lock();
    // Two entries minus one unlock leaves one hold, which the next probe must still find.
    section.Unlock();
    // Still held once: another thread cannot get in.
    bool otherGotIn = true;
    // The probe needs its own thread: on the owning thread TryLock would just enter once more. The
    // join makes otherGotIn readable afterwards.
    std::thread([&] { otherGotIn = section.TryLock(0); }).join();
    EXPECT_FALSE(otherGotIn);
    section.Unlock();
    std::thread(
        [&]
        {
            otherGotIn = section.TryLock(0);
            // A lock taken by the probe has to be given back by the same thread before it ends.
            if (otherGotIn)
                section.Unlock();
        })
        .join();
    EXPECT_TRUE(otherGotIn);
}

TEST(NativeCriticalSection, TryLockFailsWhileAnotherThreadHoldsItAndSucceedsWhenFree)
{
    NATIVE_CRITICAL_SECTION section;
    {
        HELD_ELSEWHERE held(section);
        EXPECT_FALSE(section.TryLock(0));
        // With a nonzero timeout the call waits for a while and must still fail, since the holder
        // keeps the section until the scope ends.
        EXPECT_FALSE(section.TryLock(20));
    }
    EXPECT_TRUE(section.TryLock(0));
    section.Unlock();
}

TEST(CriticalSectionLocker, UnlocksExactlyOnceOnEveryWayOut)
{
    NATIVE_CRITICAL_SECTION section;
    auto leaveByThrow = [&]
    {
        CRITICAL_SECTION_LOCKER locker(section);
        throw std::runtime_error("out");
    };
    // If unwinding had left the section locked, the hold would stay with this thread and show up
    // in the probe at the end.
    EXPECT_THROW(leaveByThrow(), std::runtime_error);
    auto leaveEarly = [&](bool early)
    {
        CRITICAL_SECTION_LOCKER locker(section);
        if (early)
            return 1;
        return 2;
    };
    EXPECT_EQ(1, leaveEarly(true));
    bool free = false;
    // This thread could re-enter a section it had failed to release, so only another thread can
    // tell that both exits unlocked it.
    std::thread(
        [&]
        {
            free = section.TryLock(0);
            if (free)
                section.Unlock();
        })
        .join();
    EXPECT_TRUE(free);
}

TEST(NativeEvent, AutoResetLetsOneWaitThroughManualResetStaysSignalled)
{
    // The constructor argument selects manual reset: false gives an event that one successful wait
    // clears, true one that stays set.
    NATIVE_EVENT autoReset(false);
    NATIVE_EVENT manualReset(true);
    EXPECT_FALSE(autoReset.Wait(0));
    autoReset.Set();
    EXPECT_TRUE(autoReset.Wait(0));
    EXPECT_FALSE(autoReset.Wait(0));
    manualReset.Set();
    EXPECT_TRUE(manualReset.Wait(0));
    EXPECT_TRUE(manualReset.Wait(0));
}

TEST(NativeEvent, SetOnAnotherThreadWakesAWaiterWithoutTimeout)
{
    NATIVE_EVENT ready(false);
    NATIVE_EVENT go(false);
    // Written by the waiter and read after the join, which orders the two accesses.
    bool woken = false;
    std::thread waiter(
        [&]
        {
            ready.Set();
            woken = go.Wait(THREAD::WAIT_INFINITE);
        });
    ready.Wait(THREAD::WAIT_INFINITE);
    go.Set();
    waiter.join();
    EXPECT_TRUE(woken);
}

TEST(WaitForAnyEvent, ReportsTheFirstSignalledIndexOrMinusOne)
{
    NATIVE_EVENT a(false), b(false), c(false);
    NATIVE_EVENT* events[] = {&a, &b, &c};
    EXPECT_EQ(-1, WaitForAnyEvent(3, events, 0));
    EXPECT_EQ(-1, WaitForAnyEvent(3, events, 5));
    c.Set();
    // Result is the position in the array, so c at position 2 gives 2.
    EXPECT_EQ(2, WaitForAnyEvent(3, events, 0));
    // The auto-reset signal was consumed by the wait.
    EXPECT_EQ(-1, WaitForAnyEvent(3, events, 0));
    b.Set();
    c.Set();
    // With b and c both set, the lower index is reported and only that event is consumed. The next
    // call therefore still finds c and returns 2.
    EXPECT_EQ(1, WaitForAnyEvent(3, events, 0));
    EXPECT_EQ(2, WaitForAnyEvent(3, events, 0));
    EXPECT_EQ(-1, WaitForAnyEvent(0, events, 0));
}

TEST(WaitForAnyEvent, WakesWhenAnotherThreadSetsOneOfTheEvents)
{
    NATIVE_EVENT a(false), b(true);
    NATIVE_EVENT* events[] = {&a, &b};
    // Neither an index nor -1, so a result that was not written cannot pass for a real one.
    int result = -2;
    NATIVE_EVENT started(true);
    std::thread waiter(
        [&]
        {
            started.Set();
            result = WaitForAnyEvent(2, events, THREAD::WAIT_INFINITE);
        });
    started.Wait(THREAD::WAIT_INFINITE);
    b.Set();
    waiter.join();
    EXPECT_EQ(1, result);
}

// The pumping wait with a hook installed; the hook's behaviour is set per test.
class PumpingWait : public ::testing::Test
{
protected:
    // The hook is a plain function without an object, so its script and its count have to be
    // static.
    static inline int sCalls = 0;
    static inline NATIVE_EVENT* sSetOnCall = nullptr;
    static inline int sQuitOnCall = -1;

    // Returning false asks the wait to quit. The default sQuitOnCall of -1 cannot match, because
    // sCalls is already at least 1 when it is compared.
    static bool Pump()
    {
        ++sCalls;
        if (sSetOnCall != nullptr && sCalls == 2)
            sSetOnCall->Set();
        return sCalls != sQuitOnCall;
    }
    void SetUp() override
    {
        // Statics outlive a single test, so values left by the previous one are cleared before the
        // hook goes in.
        sCalls = 0;
        sSetOnCall = nullptr;
        sQuitOnCall = -1;
        THREAD::SetMessagePumpHook(&Pump);
    }
    // Takes the hook out so that waits in later tests do not call Pump.
    void TearDown() override { THREAD::SetMessagePumpHook(nullptr); }
};

TEST_F(PumpingWait, SignalledEventReturnsTrueAtOnceWithoutPumping)
{
    NATIVE_EVENT event(false);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_EQ(0, sCalls);
}

TEST_F(PumpingWait, KeepsPumpingUntilTheEventIsSet)
{
    NATIVE_EVENT event(false);
    sSetOnCall = &event;
    // Call 1 does nothing and call 2 sets the event. The wait then sees the signal and returns
    // without a third call, even though it has no timeout.
    EXPECT_TRUE(event.Wait(THREAD::WAIT_INFINITE));
    EXPECT_EQ(2, sCalls);
}

TEST_F(PumpingWait, QuitRequestEndsTheWaitWithFalse)
{
    NATIVE_EVENT event(false);
    // Calls 1 and 2 return true and call 3 returns false, which ends an endless wait although the
    // event was not set.
    sQuitOnCall = 3;
    EXPECT_FALSE(event.Wait(THREAD::WAIT_INFINITE));
    EXPECT_EQ(3, sCalls);
}

TEST_F(PumpingWait, OtherThreadsWaitWithoutPumping)
{
    NATIVE_EVENT event(false);
    NATIVE_EVENT* waitedOn = &event;
    bool result = true;
    // The hook is installed, yet a wait on this worker leaves sCalls at 0: pumping belongs to the
    // thread that installed it.
    std::thread worker([&] { result = waitedOn->Wait(0); });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(0, sCalls);
}

TEST_F(PumpingWait, TimeoutCountsFromTheStartOfTheWait)
{
    NATIVE_EVENT event(false);
    EXPECT_FALSE(event.Wait(0));
    // Even a zero timeout pumps once before giving up. The count carries over, so reaching 2 below
    // means the longer wait pumped too.
    EXPECT_EQ(1, sCalls);
    EXPECT_FALSE(event.Wait(30));
    EXPECT_GE(sCalls, 2);
}

} // namespace
