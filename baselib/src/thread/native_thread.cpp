/*
 * Runs a body on a detached pthread behind a start gate and offers suspend, resume, kill and wait
 * on top of it. Create spawns the thread and blocks until Entry has published its kernel id; the
 * new thread then stays at the gate until Resume brings the suspend count to zero or Kill cancels
 * it. Both sides hold the shared STATE, whose mutex guards the gate and whose ended object is set
 * once the body has returned or been skipped. A thread past its gate can be neither suspended nor
 * terminated, only waited for.
 */
#include "baselib/thread/native_thread.h"

#include "baselib/config/config_section.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/thread/ticks.h"

#include <condition_variable>
#include <exception>
#include <limits.h>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

// Set first by the static initialiser below; NATIVE_MAIN_THREAD::OnStarted overwrites it when
// another thread takes over the role.
std::atomic<uint32_t> MainThreadId{InvalidIdValue};

namespace
{
// The identifier of the thread that runs the static initialisers.
const bool gMainThreadIdNoted = (MainThreadId.store(THREAD::GetCurrentThreadId()), true);

// The platform error numbers the failure logs carry.
constexpr unsigned ERROR_INVALID_HANDLE = 6;
constexpr unsigned ERROR_NOT_SUPPORTED = 50;

// The scheduler's nice value for a priority of the platform's scale.
int NiceOf(int win32Priority)
{
    // Each step is worth five nice levels with the sign flipped, since a lower nice value means
    // more processor time: 2 gives -10 and -1 gives 5. A priority such as 5 gives -25, which is
    // left to the kernel to clamp.
    if (win32Priority >= 15)
        return -20;
    if (win32Priority <= -15)
        return 19;
    return -5 * win32Priority;
}
} // namespace

// What the thread object and its thread share; it outlives whichever ends last.
struct NATIVE_THREAD::STATE
{
    // Manual reset: once the thread has ended, every later wait succeeds at once instead of the
    // first waiter using up the signal.
    THREAD::WAITABLE ended{true};
    std::mutex mutex;
    std::condition_variable cond;
    int suspendCount = 1; // created behind the start gate
    bool idKnown = false;
    // Opens the gate without running the body.
    bool cancelled = false;
    uint32_t threadId = 0;
    // Entry follows this pointer only to run the body. A cancelled thread never touches it, so the
    // owner may go away after a cancel.
    NATIVE_THREAD* owner = nullptr;

    // True while the thread waits at its start gate.
    bool IsGated()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return suspendCount > 0 && !cancelled;
    }
};

// Takes over the runnable, which the destructor deletes. With a null runnable the thread calls the
// object's own Run.
NATIVE_THREAD::NATIVE_THREAD(const CSTRING& name, THREAD_RUNNABLE* runnable)
    : mRunnable(runnable), mName(name)
{
}

NATIVE_THREAD::~NATIVE_THREAD()
{
    if (IsRunning())
    {
        ASSERT(!IsRunning());
        // A gated thread has not entered the body and can be cancelled. On the thread itself a
        // wait would never end, and there Kill only drops the handle.
        if (mThreadHandle->IsGated() || IsCurrentThread())
        {
            Kill();
        }
        else
        {
            // The body may still use this object and its runnable, and a running thread
            // cannot be ended from outside: waiting is the only safe way on.
            DebugLog({"main", 1, __FILE__}, "!!!! Thread %s destroyed while running: waiting for its end",
                     mName.c_str());
            WaitForEnd(THREAD::WAIT_INFINITE);
        }
    }
    CloseThreadHandle();
    delete mRunnable;
}

bool NATIVE_THREAD::IsInMainThread()
{
    ASSERT_MSG(MainThreadId != InvalidIdValue,
               "Don't use IsInMainThread() in global object initializers, MainThreadId not initialized yet");
    return THREAD::GetCurrentThreadId() == MainThreadId.load();
}

bool NATIVE_THREAD::Start(unsigned stackSize, bool startSuspended, bool withoutCrashFilter)
{
    if (!Create(stackSize, withoutCrashFilter))
        return false;
    // The suspend count stays at one, so the body does not begin before the caller's own Resume.
    if (startSuspended)
        return true;
    return Resume();
}

bool NATIVE_THREAD::Create(unsigned stackSize, bool withoutCrashFilter)
{
    ASSERT(!IsRunning());
    auto state = std::make_shared<STATE>();
    state->owner = this;
    mGuarded = !withoutCrashFilter;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread: its end is reported through the shared ended object, and the system
    // reclaims a detached thread by itself.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0)
    {
        // The size must reach PTHREAD_STACK_MIN, and some systems insist on whole pages. With
        // 4096-byte pages and a smaller minimum, 100000 is rounded up to 102400. Zero keeps the
        // default size.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attributes, size);
    }
    // Carries a counted reference through the void pointer. Entry moves it out and frees the cell;
    // if no thread was created, the failure path has to do so.
    auto* handOver = new std::shared_ptr<STATE>(state);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, &NATIVE_THREAD::Entry, handOver);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        delete handOver;
        ASSERT(false);
        DebugLog({"main", 1, __FILE__}, "!!!! CreateThread() failed with error '%u'",
                 static_cast<unsigned>(error));
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        // The predicate also covers a thread that published its id before this wait began.
        state->cond.wait(lock, [&] { return state->idKnown; });
    }
    mThreadId.store(state->threadId, std::memory_order_release);
    mThreadHandle = state;
    // The new thread is still held at its gate, so whatever OnStarted sets is in place before the
    // body runs.
    OnStarted();
    return true;
}

void* NATIVE_THREAD::Entry(void* argument)
{
    std::shared_ptr<STATE> state = std::move(*static_cast<std::shared_ptr<STATE>*>(argument));
    delete static_cast<std::shared_ptr<STATE>*>(argument);
    bool run = false;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->threadId = THREAD::GetCurrentThreadId();
        state->idKnown = true;
        state->cond.notify_all();
        // Waiting releases the mutex, which lets Create read the id while this thread stays at the
        // gate.
        state->cond.wait(lock, [&] { return state->suspendCount == 0 || state->cancelled; });
        run = !state->cancelled;
    }
    if (run)
        state->owner->RunBody();
    // From here on the thread object may be gone; only the shared state is touched.
    state->ended.Set();
    return nullptr;
}

// A guarded thread turns an escaping exception into a log line. In an unguarded one nothing here
// catches it, and it ends the process.
void NATIVE_THREAD::RunBody()
{
    if (!mGuarded)
    {
        if (mRunnable != nullptr)
            mRunnable->Run();
        else
            Run();
        return;
    }
    try
    {
        if (mRunnable != nullptr)
            mRunnable->Run();
        else
            Run();
    }
    catch (const std::exception& exception)
    {
        DebugLog({"main", 1, __FILE__}, "!!!! Thread %s ended by an exception: %s", mName.c_str(),
                 exception.what());
    }
    catch (...)
    {
        DebugLog({"main", 1, __FILE__}, "!!!! Thread %s ended by an exception", mName.c_str());
    }
}

// Suspensions are counted: after Create and two Suspend calls the count is 3, and only the third
// Resume opens the gate. With the count already at zero the call changes nothing and returns true.
bool NATIVE_THREAD::Resume()
{
    if (mThreadHandle)
    {
        std::lock_guard<std::mutex> lock(mThreadHandle->mutex);
        if (mThreadHandle->suspendCount > 0 && --mThreadHandle->suspendCount == 0)
            mThreadHandle->cond.notify_all();
        return true;
    }
    ASSERT(false);
    DebugLog({"main", 1, __FILE__}, "!!!! ResumeThread() failed with error '%u'", ERROR_INVALID_HANDLE);
    return false;
}

// Can only deepen the suspension of a thread still at its gate; past the gate, or after a cancel,
// it reports ERROR_NOT_SUPPORTED.
bool NATIVE_THREAD::Suspend()
{
    unsigned error = ERROR_INVALID_HANDLE;
    if (mThreadHandle)
    {
        std::lock_guard<std::mutex> lock(mThreadHandle->mutex);
        if (mThreadHandle->suspendCount > 0 && !mThreadHandle->cancelled)
        {
            ++mThreadHandle->suspendCount;
            return true;
        }
        error = ERROR_NOT_SUPPORTED;
    }
    ASSERT(false);
    DebugLog({"main", 1, __FILE__}, "!!!! SuspendThread() failed with error '%u'", error);
    return false;
}

bool NATIVE_THREAD::WaitForEnd(int milliseconds)
{
    // Without a handle there is nothing to wait for, which counts as ended.
    if (!mThreadHandle)
        return true;
    return mThreadHandle->ended.Wait(milliseconds);
}

bool NATIVE_THREAD::IsCurrentThread() const
{
    return THREAD::GetCurrentThreadId() == GetThreadId();
}

bool NATIVE_THREAD::Kill()
{
    bool result = true;
    if (mThreadHandle && !IsCurrentThread() && IsRunning())
    {
        bool gated = false;
        {
            std::lock_guard<std::mutex> lock(mThreadHandle->mutex);
            // Tested and cancelled under one lock, so a concurrent Resume cannot open the gate in
            // between.
            gated = mThreadHandle->suspendCount > 0;
            if (gated)
            {
                mThreadHandle->cancelled = true;
                mThreadHandle->cond.notify_all();
            }
        }
        if (!gated)
        {
            ASSERT_MSG(false, "NATIVE_THREAD::Kill(): a running thread cannot be terminated");
            DebugLog({"main", 1, __FILE__}, "!!!! TerminateThread() failed with error '%u'",
                     ERROR_NOT_SUPPORTED);
            // The handle is kept, so the caller can still wait for the end.
            return false;
        }
        const bool dead = WaitForEnd(100);
        ASSERT(dead);
    }
    CloseThreadHandle();
    return result;
}

int NATIVE_THREAD::SetPriority(int win32Priority)
{
    if (!mThreadHandle)
    {
        ASSERT(mThreadHandle != 0);
        return 0;
    }
    // On Linux a kernel thread id given with PRIO_PROCESS affects that one thread, not the whole
    // process. The result is 1 for success and 0 for failure, for instance when the process may
    // not raise its priority.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(GetThreadId()), NiceOf(win32Priority)) == 0 ? 1 : 0;
}

void NATIVE_THREAD::SetPriorityFromConfig(CONFIG_SECTION& section)
{
    CSTRING text;
    if (!section.GetCString(u"win32_priority", text))
        return;
    SetPriorityFromText(text.c_str());
}

void NATIVE_THREAD::SetPriorityFromText(const char* text)
{
    // Through NiceOf, lowest becomes nice 10, highest -10 and time_critical -20.
    static const struct
    {
        const char* text;
        int priority;
    } priorities[] = {{"lowest", -2},      {"below_normal", -1}, {"normal", 0},
                      {"above_normal", 1}, {"highest", 2},       {"time_critical", 15}};
    const CSTRING value(text);
    for (const auto& entry : priorities)
    {
        if (value.Compare(entry.text) == 0)
        {
            SetPriority(entry.priority);
            return;
        }
    }
    DebugLog({"main", 1, __FILE__},
             "Invalid priority setting for thread %s. Setting is \"%s\". Using Normal priority setting",
             mName.c_str(), value.c_str());
    SetPriority(0);
}

// Drops this object's reference only; a thread that is still alive keeps the state until Entry
// returns.
void NATIVE_THREAD::CloseThreadHandle()
{
    mThreadHandle.reset();
}

// The pointer is borrowed from the shared state and must not be used after that state is gone. It
// is null while there is no handle.
THREAD::WAITABLE* NATIVE_THREAD::GetHandle()
{
    return mThreadHandle ? &mThreadHandle->ended : nullptr;
}

bool NATIVE_MAIN_THREAD::Start(unsigned stackSize, bool startSuspended)
{
    ASSERT_AS(MainThreadId == THREAD::GetCurrentThreadId(), "MainThreadId == GetCurrentThreadId()",
              "NATIVE_MAIN_THREAD::Start(): call from the replaced main thread");
    return NATIVE_THREAD::Start(stackSize, startSuspended, true);
}

void NATIVE_MAIN_THREAD::OnStarted()
{
    // Create calls this before the gate opens, so the body already passes IsInMainThread.
    MainThreadId.store(GetThreadId());
    NATIVE_THREAD::OnStarted();
    SetPriority(0);
}
