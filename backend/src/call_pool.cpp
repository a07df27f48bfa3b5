#include "call_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace backend_detail
{
namespace
{

constexpr size_t kRange = 64;     // indices a thread takes at a time
constexpr size_t kShortRun = 256; // below this, waking the helpers costs more than they save
constexpr unsigned kThreads = 4;  // the calling thread included: more gain little on a busy machine

class CALL_POOL
{
public:
    CALL_POOL()
    {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kThreads);
        for (unsigned i = 1; i < threads; ++i)
        {
            try
            {
                // Never joined: the pool lives as long as the process.
                std::thread(&CALL_POOL::Help, this).detach();
            }
            catch (const std::system_error&)
            {
                break; // fewer helpers: the calling thread does the rest
            }
        }
    }

    bool TryRun(size_t count, const std::function<void(size_t, size_t)>& work)
    {
        std::unique_lock<std::mutex> run(mRunLock, std::try_to_lock);
        if (!run.owns_lock())
            return false;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mWork = &work;
            mCount = count;
            mNext.store(0, std::memory_order_relaxed);
            mOpen = true;
            ++mGeneration;
        }
        mWake.notify_all();
        Take(work, count);
        std::unique_lock<std::mutex> lock(mLock);
        // A helper that wakes from here on leaves this run alone.
        mOpen = false;
        mDone.wait(lock, [this] { return mInside == 0; });
        mWork = nullptr;
        return true;
    }

private:
    void Take(const std::function<void(size_t, size_t)>& work, size_t count)
    {
        while (true)
        {
            const size_t begin = mNext.fetch_add(kRange, std::memory_order_relaxed);
            if (begin >= count)
                return;
            work(begin, std::min(begin + kRange, count));
        }
    }

    void Help()
    {
        ::pthread_setname_np(::pthread_self(), "backend-calls");
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mLock);
        while (true)
        {
            mWake.wait(lock, [&] { return mOpen && mGeneration != seen; });
            seen = mGeneration;
            ++mInside;
            const std::function<void(size_t, size_t)>& work = *mWork;
            const size_t count = mCount;
            lock.unlock();
            Take(work, count);
            lock.lock();
            if (--mInside == 0)
                mDone.notify_one();
        }
    }

    std::mutex mRunLock; // held by the thread whose run the pool works on
    std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mDone;
    const std::function<void(size_t, size_t)>* mWork = nullptr;
    size_t mCount = 0;
    std::atomic<size_t> mNext{0};
    bool mOpen = false;       // helpers may still join the current run
    uint64_t mGeneration = 0; // counts the runs
    unsigned mInside = 0;     // helpers working on the current run
};

} // namespace

void RunSpread(size_t count, const std::function<void(size_t begin, size_t end)>& work)
{
    if (count >= kShortRun)
    {
        // Made at the first long run and never destroyed: its helpers may still
        // wait on it while the process ends.
        static CALL_POOL* const pool = new CALL_POOL();
        if (pool->TryRun(count, work))
            return;
    }
    if (count > 0)
        work(0, count);
}

} // namespace backend_detail
