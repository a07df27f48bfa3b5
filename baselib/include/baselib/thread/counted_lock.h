// A recursive lock that counts how often it is held, and the scope holders that
// take it: a plain holder and a locked reference to an object it guards.
#pragma once

#include "baselib/thread/native_critical_section.h"

#include <atomic>
#include <thread>

class COUNTED_LOCK
{
public:
    COUNTED_LOCK() = default;
    COUNTED_LOCK(const COUNTED_LOCK&) = delete;
    COUNTED_LOCK& operator=(const COUNTED_LOCK&) = delete;

    // Enters the lock (again, on the thread that holds it) and counts the hold.
    void Acquire();
    // Ends one hold; true when it was the last. Without a hold of the calling thread (none, or
    // only another thread's) it is reported and nothing is released.
    bool Release();
    // The current number of holds.
    int GetCount() const { return mCount.load(std::memory_order_relaxed); }

private:
    NATIVE_CRITICAL_SECTION mSection;
    std::atomic<int> mCount{0};
    // The thread whose holds mCount counts; empty while nobody holds the lock.
    std::atomic<std::thread::id> mOwner{};
};

// Holds a counted lock for its scope; a copy holds it once more.
class COUNTED_LOCK_HOLDER
{
public:
    explicit COUNTED_LOCK_HOLDER(COUNTED_LOCK& lock) : mLock(&lock) { mLock->Acquire(); }
    COUNTED_LOCK_HOLDER(const COUNTED_LOCK_HOLDER& other) : mLock(other.mLock) { mLock->Acquire(); }
    COUNTED_LOCK_HOLDER& operator=(const COUNTED_LOCK_HOLDER&) = delete;
    ~COUNTED_LOCK_HOLDER() { mLock->Release(); }

private:
    COUNTED_LOCK* mLock;
};

// A reference to an object that keeps the object's counted lock held while it exists.
template <class T> class LOCKED_REFERENCE
{
public:
    LOCKED_REFERENCE(T& object, COUNTED_LOCK& lock) : mHolder(lock), mObject(&object) {}

    T& operator*() const { return *mObject; }
    T* operator->() const { return mObject; }

private:
    COUNTED_LOCK_HOLDER mHolder;
    T* mObject;
};
