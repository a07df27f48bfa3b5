// The base library's lock: a recursive critical section and its scope guard.
#pragma once

#include <mutex>

// A lock that the thread holding it may enter again; every entry needs its own Unlock.
class NATIVE_CRITICAL_SECTION
{
public:
    NATIVE_CRITICAL_SECTION() = default;
    NATIVE_CRITICAL_SECTION(const NATIVE_CRITICAL_SECTION&) = delete;
    NATIVE_CRITICAL_SECTION& operator=(const NATIVE_CRITICAL_SECTION&) = delete;

    void Lock() { mMutex.lock(); }
    void Unlock() { mMutex.unlock(); }
    // Enters when the lock becomes free before timeoutMs have passed; true when entered.
    // A timeout of 0 still waits for the current millisecond to pass.
    bool TryLock(unsigned timeoutMs);

private:
    std::recursive_timed_mutex mMutex;
};

// Holds a NATIVE_CRITICAL_SECTION for its scope: locks on construction, unlocks once on
// destruction, whichever way the scope is left.
class CRITICAL_SECTION_LOCKER
{
public:
    explicit CRITICAL_SECTION_LOCKER(NATIVE_CRITICAL_SECTION& section) : mSection(&section)
    {
        mSection->Lock();
    }
    ~CRITICAL_SECTION_LOCKER() { mSection->Unlock(); }
    CRITICAL_SECTION_LOCKER(const CRITICAL_SECTION_LOCKER&) = delete;
    CRITICAL_SECTION_LOCKER& operator=(const CRITICAL_SECTION_LOCKER&) = delete;

private:
    NATIVE_CRITICAL_SECTION* mSection;
};
