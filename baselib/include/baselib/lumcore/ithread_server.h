// The framework's thread server and its thread objects.
//
// A thread object runs posted calls one after the other on its own thread. A
// posted call is a message buffer taken from the thread object: its first word
// is a DEFERRED_ENTRY, which the thread calls with the address just past that
// word, where the caller has written the call's arguments.
#pragma once

#include <cstddef>

#include "baselib/lumcore/gcom.h"

using DEFERRED_ENTRY = void (*)(void* arguments);

class IFRAMEWORK_THREAD
{
public:
    // True when the calling thread is this thread.
    virtual bool IsCurrentThread() const = 0;
    // Enter and Leave bracket work done on another thread as if on this one: no
    // posted call runs in between. Entries nest; every Enter needs a Leave.
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    // A message buffer of at least `bytes` bytes, aligned for any pointer-sized
    // word; it belongs to the thread object. Null when no memory is left.
    virtual void* AllocMessage(size_t bytes) = 0;
    // Queues a buffer from AllocMessage; calls run in the order they were posted.
    // With wait the call returns once this message has run (a caller on this
    // thread, or between its Enter and Leave, runs the queue up to and including
    // it itself, so it cannot deadlock).
    // A thread that has stopped frees the buffer without running it.
    virtual void PostMessage(void* buffer, bool wait) = 0;

protected:
    ~IFRAMEWORK_THREAD() = default;
};

class ITHREAD_SERVER
{
public:
    GCOM_INTERFACE_NAME(ITHREAD_SERVER)

    // The framework thread, on which framework services expect their calls.
    virtual IFRAMEWORK_THREAD* GetFrameworkThread() = 0;
    // The calling thread's name ("framework" for the framework thread, the
    // system's name of the thread otherwise; empty when it has none). The text
    // stays valid until the thread's next call.
    virtual const char* GetCurrentThreadName() = 0;

protected:
    ~ITHREAD_SERVER() = default;
};
