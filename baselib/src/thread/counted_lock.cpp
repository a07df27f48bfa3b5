#include "baselib/thread/counted_lock.h"

#include "baselib/debugtools/assert.h"

void COUNTED_LOCK::Acquire()
{
    mSection.Lock();
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mCount.fetch_add(1, std::memory_order_relaxed);
}

bool COUNTED_LOCK::Release()
{
    // Only the holder changes the count, so reading it here is exact for the holder. Another
    // thread has no hold to end: leaving the section it does not own would be undefined.
    const bool holder = mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    const int count = holder ? mCount.load(std::memory_order_relaxed) : 0;
    if (!ASSERT_AS(count > 0, "mCount>0"))
        return false;
    mCount.store(count - 1, std::memory_order_relaxed);
    if (count == 1)
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mSection.Unlock();
    return count == 1;
}
