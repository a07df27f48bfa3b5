// An unnamed event, auto- or manual-reset, and the wait for any of several events.
#pragma once

#include "baselib/thread/waitable.h"

class NATIVE_EVENT
{
public:
    // Starts not signalled. A manual-reset event stays signalled until reset; an
    // auto-reset one lets exactly one wait through per Set.
    explicit NATIVE_EVENT(bool manualReset);
    NATIVE_EVENT(const NATIVE_EVENT&) = delete;
    NATIVE_EVENT& operator=(const NATIVE_EVENT&) = delete;

    void Set();
    // True when signalled within the time (negative: no limit); false on timeout or when the
    // message pump saw a quit request. On the main thread it keeps the UI events moving while
    // it waits, once the UI layer installed its hook (baselib/thread/message_pump.h).
    bool Wait(int milliseconds);

    // What the reactors wait on.
    THREAD::WAITABLE* GetHandle() { return &mWaitable; }

private:
    THREAD::WAITABLE mWaitable;
};

// The index of the first signalled event (its signal consumed), -1 on timeout. No messages
// are pumped.
int WaitForAnyEvent(int count, NATIVE_EVENT* const* events, int milliseconds);
