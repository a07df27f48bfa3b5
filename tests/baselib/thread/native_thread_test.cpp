/*
 * Exercises thread start, suspension, killing, destruction, main-thread adoption and priority
 * texts, and then the reactor that waits on events and thread handles together. Bodies are
 * functions or runnables supplied by each test, usually blocked on a manual-reset event so that
 * the thread is known to be running while it is examined. Expected misuse is counted with an
 * assertion capture, and log sinks turn log lines into signals or into recorded text. Objects a
 * body refers to must outlive the thread, so tests wait for its end before leaving. Some state is
 * process-wide, such as the logger and the main thread id, and is stopped or put back at the end.
 */
#include "baselib/config/config_section.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/thread/native_event.h"
#include "baselib/thread/native_thread.h"
#include "baselib/thread/old_reactor.h"
#include "baselib/thread/ticks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A thread whose body is a function given by the test.
class TEST_THREAD : public NATIVE_THREAD
{
public:
    // The name "test" is fixed here and reappears in the expected text of the priority warning.
    explicit TEST_THREAD(std::function<void()> body) : NATIVE_THREAD(CSTRING("test")), mBody(std::move(body))
    {
    }

protected:
    void Run() override { mBody(); }

private:
    std::function<void()> mBody;
};

// Runs are counted atomically because they happen on the new thread. Deletions are a plain int,
// since the test reads them on the thread whose scope destroys the object.
class COUNTING_RUNNABLE : public THREAD_RUNNABLE
{
public:
    COUNTING_RUNNABLE(std::atomic<int>& runs, int& deletions) : mRuns(runs), mDeletions(deletions) {}
    ~COUNTING_RUNNABLE() override { ++mDeletions; }
    void Run() override { ++mRuns; }

private:
    std::atomic<int>& mRuns;
    int& mDeletions;
};

TEST(NativeThread, StartSuspendedWaitsAtTheGateUntilResumed)
{
    NATIVE_EVENT ran(true);
    // The lambda refers to a local event, which is declared first so that it outlives the thread
    // object.
    TEST_THREAD thread([&] { ran.Set(); });
    // The second argument holds the new thread back before its body. It already has an id and
    // counts as running there.
    ASSERT_TRUE(thread.Start(0, true));
    EXPECT_NE(0u, thread.GetThreadId());
    EXPECT_TRUE(thread.IsRunning());
    // Each Suspend before the start needs its own Resume.
    EXPECT_TRUE(thread.Suspend());
    // Start leaves one hold and Suspend adds a second, so this Resume brings 2 down to 1 and the
    // body stays blocked. The next one brings it to 0.
    EXPECT_TRUE(thread.Resume());
    EXPECT_FALSE(ran.Wait(0)); // behind the gate it cannot have run
    EXPECT_TRUE(thread.Resume());
    EXPECT_TRUE(thread.WaitForEnd(THREAD::WAIT_INFINITE));
    EXPECT_TRUE(ran.Wait(0));
    EXPECT_FALSE(thread.IsRunning());
}

TEST(NativeThread, RunnableIsTheBodyAndIsDeletedWithTheThread)
{
    std::atomic<int> runs{0};
    int deletions = 0;
    {
        // Ownership of the runnable passes to the thread object. It survives the end of the body,
        // so deletions is still 0 after WaitForEnd and becomes 1 when the scope closes.
        NATIVE_THREAD thread(CSTRING("runner"), new COUNTING_RUNNABLE(runs, deletions));
        ASSERT_TRUE(thread.Start());
        EXPECT_TRUE(thread.WaitForEnd(THREAD::WAIT_INFINITE));
        EXPECT_EQ(1, runs.load());
        EXPECT_EQ(0, deletions);
    }
    EXPECT_EQ(1, deletions);
}

TEST(NativeThread, RunningThreadCanNeitherBeSuspendedNorKilledFromOutside)
{
    NATIVE_EVENT started(true), release(true);
    TEST_THREAD thread(
        [&]
        {
            started.Set();
            release.Wait(THREAD::WAIT_INFINITE);
        });
    ASSERT_TRUE(thread.Start());
    // Suspend is allowed before the body starts, so the test has to know that the body is running
    // before it expects a refusal.
    started.Wait(THREAD::WAIT_INFINITE);
    {
        ASSERTION_CAPTURE capture;
        EXPECT_FALSE(thread.Suspend());
        EXPECT_FALSE(thread.Kill());
        // One report from Suspend and one from Kill.
        EXPECT_EQ(2u, capture.Count());
    }
    // The thread keeps its handle, so its end can still be awaited.
    EXPECT_NE(nullptr, thread.GetHandle());
    EXPECT_TRUE(thread.IsRunning());
    release.Set();
    EXPECT_TRUE(thread.WaitForEnd(THREAD::WAIT_INFINITE));
}

TEST(NativeThread, KillEndsAThreadThatHasNotStartedWithoutRunningIt)
{
    std::atomic<bool> ran{false};
    TEST_THREAD thread([&] { ran = true; });
    ASSERT_TRUE(thread.Start(0, true));
    // The thread is still held before its body, so it can be ended there. Afterwards the handle is
    // gone and the body has not run.
    EXPECT_TRUE(thread.Kill());
    EXPECT_EQ(nullptr, thread.GetHandle());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(ran);
}

TEST(NativeThread, KillFromTheThreadItselfOnlyClosesTheHandle)
{
    NATIVE_EVENT done(true);
    bool killed = false, wasCurrent = false;
    // The lambda is written before the thread object exists, so it reaches the object through this
    // pointer, which must be set before Start.
    TEST_THREAD* self = nullptr;
    TEST_THREAD thread(
        [&]
        {
            wasCurrent = self->IsCurrentThread();
            killed = self->Kill();
            // Set last, after both flags are written, so the test can read them once its wait
            // returns.
            done.Set();
        });
    self = &thread;
    ASSERT_TRUE(thread.Start());
    // Waits on the event and not on the thread, because Kill has closed the handle by then.
    ASSERT_TRUE(done.Wait(THREAD::WAIT_INFINITE));
    EXPECT_TRUE(wasCurrent);
    EXPECT_TRUE(killed);
    EXPECT_FALSE(thread.IsCurrentThread());
}

// Sets an event when a line containing the given text is logged.
class SIGNALLING_SINK : public DEBUG_LOG_SINK
{
public:
    SIGNALLING_SINK(const char* text, NATIVE_EVENT& event) : mText(text), mEvent(event) {}
    // Matches on part of the text, so the wording around it may vary. It may run on whichever
    // thread logs, which suits an event.
    void Write(const LOG_RECORD& record) override
    {
        if (std::string(record.text).find(mText) != std::string::npos)
            mEvent.Set();
    }
    const char* GetName() const override { return "signalling"; }

private:
    std::string mText;
    NATIVE_EVENT& mEvent;
};

TEST(NativeThread, DestroyingARunningThreadWaitsForItsEnd)
{
    NATIVE_EVENT started(true), release(true), destroyerWaits(true);
    // Makes the destructor's log line the signal that the deleting thread has arrived there. The
    // sink keeps a reference to destroyerWaits, so the logger is stopped before that event goes
    // out of scope.
    DEBUG_LOGGER::GetInstance()->AddSink(new SIGNALLING_SINK("destroyed while running", destroyerWaits));
    std::atomic<bool> bodyEnded{false};
    // The body is a runnable: the base destructor waits before it deletes it. (A subclass's
    // own members are gone by then, so a subclass waits in its own destructor.)
    class BLOCKING_RUNNABLE : public THREAD_RUNNABLE
    {
    public:
        BLOCKING_RUNNABLE(NATIVE_EVENT& started, NATIVE_EVENT& release, std::atomic<bool>& ended)
            : mStarted(started), mRelease(release), mEnded(ended)
        {
        }
        void Run() override
        {
            mStarted.Set();
            mRelease.Wait(THREAD::WAIT_INFINITE);
            // Set after the release, so finding it true once the deletion is over shows that the
            // destructor waited for the body.
            mEnded = true;
        }

    private:
        NATIVE_EVENT& mStarted;
        NATIVE_EVENT& mRelease;
        std::atomic<bool>& mEnded;
    };
    // On the heap, so that a second thread can delete it while this one watches.
    auto* thread = new NATIVE_THREAD(CSTRING("blocked"), new BLOCKING_RUNNABLE(started, release, bodyEnded));
    ASSERT_TRUE(thread->Start());
    started.Wait(THREAD::WAIT_INFINITE);
    // Created before the destroyer starts, so the report made on that other thread is counted.
    ASSERTION_CAPTURE capture;
    std::atomic<bool> destroyed{false};
    std::thread destroyer(
        [&]
        {
            delete thread;
            destroyed = true;
        });
    // The destructor has reported and is waiting: the body still runs.
    destroyerWaits.Wait(THREAD::WAIT_INFINITE);
    // The body cannot end before release is set, so a destructor that waits cannot have returned
    // yet.
    EXPECT_FALSE(destroyed);
    release.Set();
    destroyer.join();
    EXPECT_TRUE(bodyEnded);
    EXPECT_EQ(1u, capture.Count()); // "!IsRunning()"
    DEBUG_LOGGER::GetInstance()->Stop();
}

TEST(NativeThread, ExceptionEscapingTheGuardedBodyEndsOnlyTheThread)
{
    // The exception leaves Run on the new thread. It is caught around the body, so the process
    // survives and the end can be awaited as usual.
    TEST_THREAD thread([] { throw std::runtime_error("body failed"); });
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.WaitForEnd(THREAD::WAIT_INFINITE));
}

TEST(NativeThread, MainThreadIsTheOneThatRanTheStaticInitialisers)
{
    EXPECT_NE(InvalidIdValue, MainThreadId.load());
    EXPECT_TRUE(NATIVE_THREAD::IsInMainThread());
    bool inWorker = true;
    // The flag starts as true, so a probe that did not run would fail the check.
    std::thread([&] { inWorker = NATIVE_THREAD::IsInMainThread(); }).join();
    EXPECT_FALSE(inWorker);
}

TEST(NativeMainThread, AdoptionMakesTheNewThreadTheMainThread)
{
    // Kept for the end of the test: adoption overwrites a process-wide value that later tests
    // depend on.
    const uint32_t original = MainThreadId.load();
    NATIVE_EVENT checked(true);
    bool mainInside = false;
    // A named function object, because ADOPTED stores a reference to it and not a copy.
    std::function<void()> body = [&]
    {
        // Asked from inside the adopted thread, so the id must have been switched before the body
        // runs.
        mainInside = NATIVE_THREAD::IsInMainThread();
        checked.Set();
    };
    class ADOPTED : public NATIVE_MAIN_THREAD
    {
    public:
        explicit ADOPTED(std::function<void()>& body) : NATIVE_MAIN_THREAD(CSTRING("main")), mBody(body) {}

    protected:
        void Run() override { mBody(); }

    private:
        std::function<void()>& mBody;
    } adopted(body);
    ASSERT_TRUE(adopted.Start(0, false));
    EXPECT_TRUE(adopted.WaitForEnd(THREAD::WAIT_INFINITE));
    EXPECT_TRUE(mainInside);
    EXPECT_EQ(adopted.GetThreadId(), MainThreadId.load());
    // There is one main thread id, so the test's own thread loses the role while the adopted one
    // has it.
    EXPECT_FALSE(NATIVE_THREAD::IsInMainThread());
    MainThreadId.store(original);
}

// Records log lines for the priority warning.
class LINE_SINK : public DEBUG_LOG_SINK
{
public:
    // Lines go into a vector owned by the test, which has to live until the logger no longer
    // writes to this sink.
    explicit LINE_SINK(std::vector<std::string>& lines) : mLines(lines) {}
    void Write(const LOG_RECORD& record) override { mLines.push_back(record.text); }
    const char* GetName() const override { return "lines"; }

private:
    std::vector<std::string>& mLines;
};

// A section holding one "win32_priority" text, or none.
class PRIORITY_SECTION : public CONFIG_SECTION
{
public:
    // A null text stands for a section without the key, and GetString then returns false. The
    // pointer is kept as given, so the text must outlive the section.
    explicit PRIORITY_SECTION(const char16_t* text) : mText(text) {}
    void EnumValues(std::set<WSTRING>& names) override {}
    void EnumSections(std::set<WSTRING>& names) override {}
    CONFIG_SECTION* GetSection(const WSTRING& name, bool create) override { return nullptr; }
    bool GetString(const WSTRING& key, WSTRING& out) override
    {
        // Other keys count as absent, so a lookup under a different name would apply nothing and
        // the warning test would fail.
        if (mText == nullptr || !(key == u"win32_priority"))
            return false;
        out = mText;
        return true;
    }
    bool SetString(const WSTRING& key, const WSTRING& value) override { return false; }
    bool DeleteValue(const WSTRING& key) override { return false; }

private:
    const char16_t* mText;
};

TEST(NativeThread, PriorityTextsAreExactAndOthersFallBackToNormalWithAWarning)
{
    std::vector<std::string> lines;
    DEBUG_LOGGER::GetInstance()->AddSink(new LINE_SINK(lines));
    NATIVE_EVENT release(true);
    // Blocked until released, so the thread is alive while its priority is changed.
    TEST_THREAD thread([&] { release.Wait(THREAD::WAIT_INFINITE); });
    ASSERT_TRUE(thread.Start());
    thread.SetPriorityFromText("lowest");
    thread.SetPriorityFromText("normal");
    EXPECT_TRUE(lines.empty());
    PRIORITY_SECTION missing(nullptr);
    thread.SetPriorityFromConfig(missing); // nothing to apply
    EXPECT_TRUE(lines.empty());
    // Differs from an accepted text only by its capital letter. It is rejected, and one line is
    // logged with the thread's name and the text as given.
    PRIORITY_SECTION wrongCase(u"Highest");
    thread.SetPriorityFromConfig(wrongCase);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(
        "Invalid priority setting for thread test. Setting is \"Highest\". Using Normal priority setting",
        lines[0]);
    release.Set();
    // The body refers to release, so it must be finished before that event is destroyed.
    thread.WaitForEnd(THREAD::WAIT_INFINITE);
    DEBUG_LOGGER::GetInstance()->Stop();
}

TEST(OldReactor, RemovingAHandleMovesTheLaterOnesDown)
{
    NATIVE_EVENT a(false), b(false), c(false);
    OLD_REACTOR reactor;
    EXPECT_EQ(0, reactor.AddEvent(a));
    EXPECT_EQ(1, reactor.AddEvent(b));
    EXPECT_EQ(2, reactor.AddEvent(c));
    // Taking out index 0 moves b from 1 to 0 and c from 2 to 1. The waits below report these new
    // positions, not the ones AddEvent returned.
    reactor.Remove(0);
    EXPECT_EQ(2, reactor.GetCount());
    c.Set();
    EXPECT_EQ(1, reactor.Wait(0));
    b.Set();
    EXPECT_EQ(0, reactor.Wait(0));
    // Both auto-reset signals were consumed by the two waits before.
    EXPECT_EQ(-1, reactor.Wait(0));
    ASSERTION_CAPTURE capture;
    // Index 5 is outside the two remaining entries: it is reported once and the count stays at 2.
    reactor.Remove(5);
    EXPECT_EQ(1u, capture.Count());
    EXPECT_EQ(2, reactor.GetCount());
}

TEST(OldReactor, ThreadHandleSignalsWhenTheThreadEnds)
{
    NATIVE_EVENT release(true);
    TEST_THREAD thread([&] { release.Wait(THREAD::WAIT_INFINITE); });
    ASSERT_TRUE(thread.Start());
    NATIVE_EVENT never(false);
    OLD_REACTOR reactor;
    // Takes index 0 without being signalled, so a result of 1 can only mean the thread.
    reactor.AddEvent(never);
    EXPECT_EQ(1, reactor.AddThread(thread));
    // The body is still blocked, so its handle is not signalled yet.
    EXPECT_EQ(-1, reactor.Wait(0));
    release.Set();
    EXPECT_EQ(1, reactor.Wait(THREAD::WAIT_INFINITE));
}

TEST(Ticks, CountMillisecondsAndThreadIdsDiffer)
{
    const uint32_t before = THREAD::GetTickCount();
    EXPECT_GE(THREAD::GetTickCount() - before, 0u);
    uint32_t other = 0;
    std::thread([&] { other = THREAD::GetCurrentThreadId(); }).join();
    // Zero is the starting value, so this also shows that the lambda stored an id.
    EXPECT_NE(0u, other);
    EXPECT_NE(other, THREAD::GetCurrentThreadId());
}

} // namespace
