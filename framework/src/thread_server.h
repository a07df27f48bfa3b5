// The framework thread and the thread server that hands it out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "baselib/lumcore/ithread_server.h"

namespace framework
{

class FRAMEWORK_THREAD final : public IFRAMEWORK_THREAD
{
public:
    FRAMEWORK_THREAD();
    ~FRAMEWORK_THREAD();

    bool IsCurrentThread() const override;
    void Enter() override;
    void Leave() override;
    void* AllocMessage(size_t bytes) override;
    void PostMessage(void* buffer, bool wait) override;

    // Runs what is still queued, then ends the thread. Later posts are dropped.
    void Stop();

private:
    struct MESSAGE;

    void Run();
    // Takes the next message and runs it; false when the queue was empty. Called
    // with mLock held; returns with it held.
    bool RunOne(std::unique_lock<std::mutex>& lock);
    static MESSAGE* HeaderOf(void* buffer);
    static void FreeMessage(MESSAGE* message);
    // True on the thread between Enter and Leave (or running a posted call).
    bool HoldsContext() const;

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<MESSAGE*> mQueue;
    bool mStopping = false;
    bool mStopped = false;
    // Held while a posted call runs, and by Enter. Taken before mLock, never while holding it.
    std::recursive_mutex mContext;
    std::atomic<std::thread::id> mContextOwner{};
    int mContextDepth = 0; // changed only by the holder
    std::thread::id mId;
    std::thread mThread;
};

class THREAD_SERVER final : public ITHREAD_SERVER
{
public:
    IFRAMEWORK_THREAD* GetFrameworkThread() override { return &mThread; }
    const char* GetCurrentThreadName() override;

    void Stop() { mThread.Stop(); }

private:
    FRAMEWORK_THREAD mThread;
};

} // namespace framework
