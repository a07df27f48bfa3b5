#include "baselib/thread/waitable.h"

#include <algorithm>
#include <chrono>

namespace THREAD
{

// One thread waiting on several objects: every object it watches wakes it on Set.
struct WAITABLE::ANY_WAITER
{
    std::mutex mutex;
    std::condition_variable cond;
    bool notified = false;
};

namespace
{
using CLOCK = std::chrono::steady_clock;

CLOCK::time_point DeadlineOf(int milliseconds)
{
    return CLOCK::now() + std::chrono::milliseconds(milliseconds);
}
} // namespace

WAITABLE::WAITABLE(bool manualReset, bool initiallySignalled)
    : mSignalled(initiallySignalled), mManualReset(manualReset)
{
}

WAITABLE::~WAITABLE() = default;

void WAITABLE::Set()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSignalled = true;
    // Lock order is always object, then waiter; a waiter leaves the list under the
    // object's lock before it goes away, so every pointer here is alive.
    for (ANY_WAITER* waiter : mAnyWaiters)
    {
        std::lock_guard<std::mutex> waiterLock(waiter->mutex);
        waiter->notified = true;
        waiter->cond.notify_one();
    }
    if (mManualReset)
        mCond.notify_all();
    else
        mCond.notify_one();
}

void WAITABLE::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSignalled = false;
}

bool WAITABLE::IsSignalled() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSignalled;
}

bool WAITABLE::ConsumeLocked()
{
    if (!mSignalled)
        return false;
    if (!mManualReset)
        mSignalled = false;
    return true;
}

bool WAITABLE::Wait(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (milliseconds < 0)
        mCond.wait(lock, [this] { return mSignalled; });
    else if (!mCond.wait_until(lock, DeadlineOf(milliseconds), [this] { return mSignalled; }))
        return false;
    return ConsumeLocked();
}

int WaitForAny(WAITABLE* const* objects, int count, int milliseconds)
{
    if (objects == nullptr || count <= 0)
        return -1;
    WAITABLE::ANY_WAITER waiter;
    for (int i = 0; i < count; ++i)
    {
        if (objects[i] == nullptr)
            continue;
        std::lock_guard<std::mutex> lock(objects[i]->mMutex);
        objects[i]->mAnyWaiters.push_back(&waiter);
    }
    const auto deadline = DeadlineOf(milliseconds < 0 ? 0 : milliseconds);
    int result = -1;
    for (;;)
    {
        for (int i = 0; i < count && result < 0; ++i)
        {
            if (objects[i] == nullptr)
                continue;
            std::lock_guard<std::mutex> lock(objects[i]->mMutex);
            if (objects[i]->ConsumeLocked())
                result = i;
        }
        if (result >= 0)
            break;
        // A Set between the scan and this wait has already marked the waiter, so no wake-up is lost.
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (milliseconds < 0)
            waiter.cond.wait(lock, [&] { return waiter.notified; });
        else if (!waiter.cond.wait_until(lock, deadline, [&] { return waiter.notified; }))
            break;
        waiter.notified = false;
    }
    for (int i = 0; i < count; ++i)
    {
        if (objects[i] == nullptr)
            continue;
        std::lock_guard<std::mutex> lock(objects[i]->mMutex);
        auto& list = objects[i]->mAnyWaiters;
        list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    }
    return result;
}

} // namespace THREAD
