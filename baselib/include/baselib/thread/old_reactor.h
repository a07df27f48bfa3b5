// A wait for any of up to 64 handles (events, thread ends), each known by its index.
// Not locked: one thread adds, removes and waits.
#pragma once

#include "baselib/thread/waitable.h"

class NATIVE_THREAD;
class NATIVE_EVENT;

class OLD_REACTOR
{
public:
    static constexpr int MAX_HANDLES = 64;

    // The handle's ID (the new count minus one), or -1 (reported) when 64 are held already.
    int Add(THREAD::WAITABLE* handle);
    int AddThread(NATIVE_THREAD& thread);
    int AddEvent(NATIVE_EVENT& event);
    // Removes one handle; the IDs above it drop by one. An ID outside the list is reported
    // and changes nothing.
    void Remove(int ID);
    // The ID of the first signalled handle, or -1 on timeout.
    int Wait(int milliseconds);
    int GetCount() const { return mNumberOfHandles; }

private:
    THREAD::WAITABLE* mHandles[MAX_HANDLES] = {};
    int mNumberOfHandles = 0;
};
