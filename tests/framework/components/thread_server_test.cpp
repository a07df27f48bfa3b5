/*
 * Checks how calls are handed to the framework thread: queued, run in place, waited for, or run at
 * once on the caller. RECORDER notes each call's name and whether it ran on the framework thread,
 * and the tests compare that sequence with the one the flags should give. Recorders and arguments
 * live on the test's stack, so a test that queues work ends with a waited call before it reads the
 * results or returns. The last test checks the packing of arguments into pointer-sized words
 * without using a thread.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/callbacks/deferred_call.h"
#include "baselib/lumcore/ithread_server.h"
#include "framework/gcom_init.h"

namespace
{

IFRAMEWORK_THREAD* FrameworkThread()
{
    ITHREAD_SERVER* server = GCOMInit()->Get<ITHREAD_SERVER>();
    return server != nullptr ? server->GetFrameworkThread() : nullptr;
}

// Records which calls ran, in order, and whether each ran on the framework thread.
struct RECORDER
{
    // Runs on either the framework thread or the test thread, hence the lock. Both vectors grow
    // together, so entry i of one belongs to entry i of the other.
    void Call(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(name);
        onFramework.push_back(thread->IsCurrentThread());
    }
    void First() { Call("first"); }
    void Second() { Call("second"); }
    // Second is posted before First but runs later: the flag forces it into the queue, while flags
    // 0 on the framework thread runs First at once, between "outer-begin" and "outer-end".
    void QueueFromFramework()
    {
        Call("outer-begin");
        RunOnThread(thread, DEFERRED_ALWAYS_QUEUE, this, &RECORDER::Second);
        RunOnThread(thread, 0, this, &RECORDER::First);
        Call("outer-end");
    }
    // The order of the two entries proves the wait: "after-wait" may only appear once the queued
    // Second has run.
    void WaitFromFramework()
    {
        RunOnThread(thread, DEFERRED_ALWAYS_QUEUE | DEFERRED_WAIT, this, &RECORDER::Second);
        Call("after-wait");
    }

    IFRAMEWORK_THREAD* thread = FrameworkThread();
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<bool> onFramework;
};

// Appends the current length, so two calls leave 0, 1; a lost or repeated call changes the length
// of the result.
void AppendNumber(std::vector<int>* numbers)
{
    numbers->push_back(static_cast<int>(numbers->size()));
}

} // namespace

TEST(FrameworkThread, RunsPostedCallsInOrderOnItsOwnThread)
{
    RECORDER recorder;
    ASSERT_NE(recorder.thread, nullptr);
    EXPECT_FALSE(recorder.thread->IsCurrentThread());
    RunOnThread(recorder.thread, DEFERRED_ALWAYS_QUEUE, &recorder, &RECORDER::First);
    // The test thread is not the framework thread, so flags 0 queues this call instead of running
    // it in place.
    RunOnThread(recorder.thread, 0, &recorder, &RECORDER::Second);
    // A waited call runs after the two before it.
    RunOnThread(recorder.thread, DEFERRED_WAIT, &recorder, &RECORDER::First);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_EQ(recorder.onFramework, (std::vector<bool>{true, true, true}));
}

TEST(FrameworkThread, AlwaysQueueDefersEvenOnTheFrameworkThread)
{
    RECORDER recorder;
    RunOnThread(recorder.thread, DEFERRED_WAIT, &recorder, &RECORDER::QueueFromFramework);
    // The queued call runs after the current one; the plain call runs inside it.
    RunOnThread(recorder.thread, DEFERRED_WAIT, &recorder, &RECORDER::First);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"outer-begin", "first", "outer-end", "second", "first"}));
}

TEST(FrameworkThread, WaitingOnItselfRunsTheQueueInsteadOfBlocking)
{
    RECORDER recorder;
    RunOnThread(recorder.thread, DEFERRED_WAIT, &recorder, &RECORDER::WaitFromFramework);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"second", "after-wait"}));
}

TEST(FrameworkThread, WaitedCallFromInsideEnterRunsInsteadOfDeadlocking)
{
    RECORDER recorder;
    // The run-now call holds the thread entered; the framework thread cannot run the waited
    // call meanwhile, so the caller runs it.
    RunOnThread(recorder.thread, DEFERRED_RUN_NOW, &recorder, &RECORDER::WaitFromFramework);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"second", "after-wait"}));
}

TEST(FrameworkThread, RunNowRunsOnTheCallerInsideEnterAndLeave)
{
    RECORDER recorder;
    // Run-now wins over always-queue. The call is finished when this returns, so no wait is
    // needed, and it is recorded as not being on the framework thread.
    RunOnThread(recorder.thread, DEFERRED_RUN_NOW | DEFERRED_ALWAYS_QUEUE, &recorder, &RECORDER::First);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first"}));
    EXPECT_EQ(recorder.onFramework, (std::vector<bool>{false}));
}

TEST(FrameworkThread, FunctionCallCarriesItsPointerArgument)
{
    std::vector<int> numbers;
    IFRAMEWORK_THREAD* thread = FrameworkThread();
    RunFunctionOnThread(thread, 0, &numbers, &AppendNumber);
    // The wait covers the call queued before it as well, so the vector is complete and no longer
    // in use when it is compared.
    RunFunctionOnThread(thread, DEFERRED_WAIT, &numbers, &AppendNumber);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1}));
}

TEST(FrameworkThread, NamesItsThread)
{
    ITHREAD_SERVER* server = GCOMInit()->Get<ITHREAD_SERVER>();
    std::string name;
    struct CALL
    {
        static void Read(std::pair<ITHREAD_SERVER*, std::string*>* p)
        {
            *p->second = p->first->GetCurrentThreadName();
        }
    };
    // The called function takes a single pointer, so the server and the place for the result
    // travel as one pair. The pair is on this stack, which is sound only because the call is
    // waited for.
    std::pair<ITHREAD_SERVER*, std::string*> args{server, &name};
    RunFunctionOnThread(server->GetFrameworkThread(), DEFERRED_WAIT, &args, &CALL::Read);
    EXPECT_EQ(name, "framework");
    GCOMInit()->Release(server);
}

TEST(ArgumentBlock, WordsArePointerSized)
{
    struct S
    {
        void M() {}
    };
    EXPECT_EQ(ArgBytes<int>(), sizeof(void*));
    EXPECT_EQ(ArgBytes<S*>(), sizeof(void*));
    // The size of a member function pointer depends on the platform's ABI, so only whole words are
    // required here.
    EXPECT_EQ(ArgBytes<void (S::*)()>() % sizeof(void*), 0u);
    uintptr_t block[4] = {};
    void* cursor = block;
    PackArg(cursor, 7);
    PackArg(cursor, static_cast<const void*>(block));
    // Two arguments move the cursor by two words, although an int is smaller than a pointer on
    // 64-bit platforms.
    EXPECT_EQ(cursor, static_cast<void*>(block + 2));
    void* null = nullptr;
    // A null cursor yields null and nothing is written.
    EXPECT_EQ(PackArg(null, 1), nullptr);
    // Back to the start: arguments must be unpacked in the order they were packed, here the int
    // and then the pointer.
    cursor = block;
    int number = 0;
    const void* pointer = nullptr;
    UnpackArg(cursor, number);
    UnpackArg(cursor, pointer);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(pointer, block);
}
