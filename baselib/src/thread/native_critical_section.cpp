#include "baselib/thread/native_critical_section.h"

#include <chrono>

bool NATIVE_CRITICAL_SECTION::TryLock(unsigned timeoutMs)
{
    if (mMutex.try_lock())
        return true;
    // The attempt gives up once more than the timeout has passed, so it lasts one
    // millisecond beyond it; the timed wait sleeps in the kernel instead of polling.
    return mMutex.try_lock_for(std::chrono::milliseconds(timeoutMs) + std::chrono::milliseconds(1));
}
