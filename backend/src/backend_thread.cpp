#include "backend_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace backend_detail
{

void BACKEND_THREAD::Ensure()
{
    // From our own callbacks, also while a stop joins the thread.
    if (IsOwnThread())
        return;
    std::unique_lock<std::mutex> lock(mThreadLock);
    EnsureLocked(lock);
}

void BACKEND_THREAD::Stop()
{
    std::unique_lock<std::mutex> lock(mThreadLock);
    if (IsOwnThread())
    {
        // Called from one of our own callbacks: the loop ends after it, and
        // the next stop or start joins the thread.
        mStopping = true;
        mLoop.OnStopped();
        return;
    }
    if (mJoining)
    {
        mJoined.wait(lock, [this] { return !mJoining; });
        return;
    }
    if (mThread.joinable())
        Join(lock, true);
}

void BACKEND_THREAD::Post(std::function<void()> task)
{
    if (IsOwnThread())
    {
        Push(std::move(task));
        return;
    }
    std::unique_lock<std::mutex> lock(mThreadLock);
    EnsureLocked(lock);
    Push(std::move(task));
}

void BACKEND_THREAD::RunAndWait(std::function<void()> task)
{
    Ensure();
    if (IsOwnThread())
    {
        task();
        return;
    }
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Post(
        [&]
        {
            task();
            std::lock_guard<std::mutex> lock(doneLock);
            done = true;
            doneSignal.notify_all();
        });
    std::unique_lock<std::mutex> lock(doneLock);
    doneSignal.wait(lock, [&] { return done; });
}

void BACKEND_THREAD::EnsureLocked(std::unique_lock<std::mutex>& lock)
{
    mJoined.wait(lock, [this] { return !mJoining; });
    if (mThread.joinable())
    {
        if (!mStopping)
            return;
        Join(lock, false); // stopped from its own callback, it is ending
    }
    mLoop.OnStarting();
    {
        std::lock_guard<std::mutex> queueLock(mQueueLock);
        mWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    mStopping = false;
    ++mGeneration;
    mThread = std::thread([this] { Run(); });
}

// Joins the thread with the lock released (asking it to stop first where
// needed). Meanwhile callers on other threads wait for the end of the join
// instead of starting a second thread beside the one that is ending.
void BACKEND_THREAD::Join(std::unique_lock<std::mutex>& lock, bool askStop)
{
    mJoining = true;
    // A thread that ends by itself leaves the task unrun: the generation keeps
    // it from stopping the next thread.
    uint64_t generation = mGeneration;
    lock.unlock();
    if (askStop)
        Push(
            [this, generation]
            {
                if (mGeneration == generation)
                    mStopping = true;
            });
    mThread.join();
    {
        std::lock_guard<std::mutex> queueLock(mQueueLock);
        ::close(mWake);
        mWake = -1;
    }
    mLoop.OnStopped();
    lock.lock();
    mJoining = false;
    mJoined.notify_all();
}

void BACKEND_THREAD::Push(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    mQueue.push_back(std::move(task));
    uint64_t one = 1;
    if (mWake >= 0)
        (void)::write(mWake, &one, sizeof(one));
}

void BACKEND_THREAD::Run()
{
    mThreadId = std::this_thread::get_id();
    ::pthread_setname_np(::pthread_self(), "backend");
    while (!mStopping)
    {
        int watched = mLoop.WatchedFile();
        pollfd fds[2] = {{mWake, POLLIN, 0}, {watched, POLLPRI, 0}};
        int count = ::poll(fds, watched >= 0 ? 2 : 1, mLoop.TimeoutMs());
        if (count > 0 && (fds[0].revents & POLLIN))
        {
            uint64_t value;
            (void)::read(mWake, &value, sizeof(value));
        }
        RunQueue();
        if (mStopping)
            break;
        mLoop.OnWake(watched >= 0 && count > 0 && (fds[1].revents & (POLLPRI | POLLERR)));
    }
    RunQueue(); // waiters and completions still queued get their answer
    mLoop.OnThreadEnd();
    mThreadId = std::thread::id();
}

void BACKEND_THREAD::RunQueue()
{
    while (true)
    {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            if (mQueue.empty())
                return;
            task = std::move(mQueue.front());
            mQueue.pop_front();
        }
        task();
    }
}

} // namespace backend_detail
