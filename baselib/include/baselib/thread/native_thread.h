// The base library's thread object, its main-thread variant and the identity of
// the main thread.
//
// On this platform a running thread can be neither suspended nor terminated from
// outside: "created suspended" is a start gate that Resume opens, and Suspend or
// Kill of a running thread report the failure and return false.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/thread/waitable.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CONFIG_SECTION;

// The identifier no thread has.
inline constexpr uint32_t InvalidIdValue = 0;

// The thread that ran the static initialisers, or the thread a NATIVE_MAIN_THREAD adopted;
// InvalidIdValue until the base library's static initialisation has run.
extern std::atomic<uint32_t> MainThreadId;

// A thread body that is not the thread object itself; the thread object owns it.
class THREAD_RUNNABLE
{
public:
    virtual ~THREAD_RUNNABLE() = default;
    virtual void Run() = 0;
};

class NATIVE_THREAD
{
public:
    // The runnable (owned, may be null) is the body; without one the body is Run.
    explicit NATIVE_THREAD(const CSTRING& name, THREAD_RUNNABLE* runnable = nullptr);
    // Waits for a thread that still runs (reported), since its body may use this object and
    // its runnable. A subclass whose Run uses its own members waits for the end in its own
    // destructor: they are gone by the time this one runs.
    virtual ~NATIVE_THREAD();
    NATIVE_THREAD(const NATIVE_THREAD&) = delete;
    NATIVE_THREAD& operator=(const NATIVE_THREAD&) = delete;

    // True when the current thread is the main thread.
    static bool IsInMainThread();

    // Create, then Resume unless startSuspended; false when the thread could not be made.
    bool Start(unsigned stackSize = 0, bool startSuspended = false, bool withoutCrashFilter = false);
    // Makes the thread behind its start gate and calls OnStarted. The guarded entry catches
    // an exception that escapes the body and logs it; the plain one lets it end the process.
    bool Create(unsigned stackSize, bool withoutCrashFilter);
    // Opens the start gate (counting Suspend calls made before); true for a running thread.
    bool Resume();
    // Counts one more hold on a thread that has not started; false for a running thread.
    bool Suspend();
    // True when there is no thread or it ended within the time (negative: no limit).
    bool WaitForEnd(int milliseconds);
    bool IsRunning() { return !WaitForEnd(0); }
    bool IsCurrentThread() const;
    // Ends a thread that has not started and closes the handle; from the thread itself, or for
    // an ended thread, only closes the handle. A running thread cannot be ended from outside:
    // reported, false, and the thread keeps its handle.
    bool Kill();
    // Sets the scheduling priority from the platform's scale (-2 lowest .. 2 highest, 15 time
    // critical); non-zero on success.
    int SetPriority(int win32Priority);
    // Applies the text value "win32_priority" of a configuration section, when present.
    void SetPriorityFromConfig(CONFIG_SECTION& section);
    // Applies one "win32_priority" text ("lowest" .. "time_critical", exact); any other logs
    // and uses normal.
    void SetPriorityFromText(const char* text);
    // Forgets the thread without touching it; WaitForEnd then answers true.
    void CloseThreadHandle();

    uint32_t GetThreadId() const { return mThreadId.load(std::memory_order_acquire); }
    // Signalled once the thread has ended; null without a thread.
    THREAD::WAITABLE* GetHandle();
    const CSTRING& GetName() const { return mName; }

protected:
    // The body when no runnable was given.
    virtual void Run() {}
    // Called once the thread exists, before it runs.
    virtual void OnStarted() {}

private:
    struct STATE;
    static void* Entry(void* argument);
    void RunBody();

    std::atomic<uint32_t> mThreadId{0};
    std::shared_ptr<STATE> mThreadHandle;
    THREAD_RUNNABLE* mRunnable;
    CSTRING mName;
    bool mGuarded = true;
};

// A thread that becomes the main thread: its start must come from the current main
// thread, and from then on MainThreadId names the new thread.
class NATIVE_MAIN_THREAD : public NATIVE_THREAD
{
public:
    using NATIVE_THREAD::NATIVE_THREAD;
    bool Start(unsigned stackSize = 0, bool startSuspended = false);

protected:
    void OnStarted() override;
};
