// The back end's own thread ("backend") and its task queue. Between tasks the
// thread waits on its wake-up signal, on one file its owner watches and on its
// owner's timeout, and hands control back through BACKEND_LOOP.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace backend_detail
{

// What the thread asks of its owner.
class BACKEND_LOOP
{
public:
    virtual ~BACKEND_LOOP() = default;
    // Before a thread starts (on the starting thread).
    virtual void OnStarting() = 0;
    // A file whose POLLPRI wakes the thread, or -1; and how long to wait (-1: no limit).
    virtual int WatchedFile() = 0;
    virtual int TimeoutMs() = 0;
    // After the queued tasks ran; watched: the watched file signalled.
    virtual void OnWake(bool watched) = 0;
    // On the thread, after its last tasks.
    virtual void OnThreadEnd() = 0;
    // When a stop takes effect: after the join, or at once when stopped from the
    // thread itself.
    virtual void OnStopped() = 0;
};

class BACKEND_THREAD
{
public:
    explicit BACKEND_THREAD(BACKEND_LOOP& loop) : mLoop(loop) {}

    // Starts the thread when none runs (nothing from the thread itself, also
    // while a stop joins it).
    void Ensure();
    // Stops the thread: from another thread, runs what is queued and joins it;
    // from the thread itself, the loop ends after the current task and the next
    // stop or start joins it.
    void Stop();
    bool IsOwnThread() const { return std::this_thread::get_id() == mThreadId.load(); }
    // Set from the moment a stop takes effect until the next start.
    bool Stopping() const { return mStopping; }

    // Queues task on the thread, starting it when needed. From another thread the
    // task is queued either before a stop's own task (and runs) or on the thread
    // started after the stop, never on a thread that has finished its queue.
    void Post(std::function<void()> task);
    // Runs task on the thread and waits for it (inline when already there).
    void RunAndWait(std::function<void()> task);

private:
    void EnsureLocked(std::unique_lock<std::mutex>& lock);
    void Join(std::unique_lock<std::mutex>& lock, bool askStop);
    void Push(std::function<void()> task);
    void Run();
    void RunQueue();

    BACKEND_LOOP& mLoop;
    std::mutex mThreadLock;
    std::condition_variable mJoined;
    bool mJoining = false;                // a stop joins the thread (under mThreadLock)
    std::atomic<uint64_t> mGeneration{0}; // counts the threads started
    std::thread mThread;
    std::atomic<std::thread::id> mThreadId{};
    std::atomic<bool> mStopping{false};
    int mWake = -1;
    std::mutex mQueueLock;
    std::deque<std::function<void()>> mQueue;
};

} // namespace backend_detail
