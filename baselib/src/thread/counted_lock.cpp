#include "baselib/thread/counted_lock.h"

#include "baselib/debugtools/assert.h"

void COUNTED_LOCK::Acquire()
{
    mSection.Lock();
    mCount.fetch_add(1, std::memory_order_relaxed);
}

bool COUNTED_LOCK::Release()
{
    // Only the holder changes the count, so reading it here is exact for the holder.
    const int count = mCount.load(std::memory_order_relaxed);
    if (!ASSERT(count > 0))
        return false;
    mCount.store(count - 1, std::memory_order_relaxed);
    mSection.Unlock();
    return count == 1;
}
