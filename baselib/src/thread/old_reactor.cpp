/*
 * Keeps a fixed array of borrowed wait objects, in which an entry's index serves as its ID, and
 * waits until one of them is signalled.
 */
#include "baselib/thread/old_reactor.h"

#include "baselib/debugtools/assert.h"
#include "baselib/thread/native_event.h"
#include "baselib/thread/native_thread.h"

int OLD_REACTOR::Add(THREAD::WAITABLE* handle)
{
    if (!ASSERT(mNumberOfHandles < MAX_HANDLES))
        return -1;
    mHandles[mNumberOfHandles++] = handle;
    return mNumberOfHandles - 1;
}

int OLD_REACTOR::AddThread(NATIVE_THREAD& thread)
{
    return Add(thread.GetHandle());
}

int OLD_REACTOR::AddEvent(NATIVE_EVENT& event)
{
    return Add(event.GetHandle());
}

// Shifting closes the gap, so the ID of each later entry drops by one: after Remove(1), the former
// ID 2 is 1.
void OLD_REACTOR::Remove(int ID)
{
    if (!ASSERT(ID < (int)mNumberOfHandles) || !ASSERT(ID >= 0))
        return;
    for (int i = ID; i + 1 < mNumberOfHandles; ++i)
        mHandles[i] = mHandles[i + 1];
    --mNumberOfHandles;
    mHandles[mNumberOfHandles] = nullptr;
}

int OLD_REACTOR::Wait(int milliseconds)
{
    const int result = THREAD::WaitForAny(mHandles, mNumberOfHandles, milliseconds);
    return result >= 0 && result <= mNumberOfHandles ? result : -1;
}
