// The one waitable object under events, thread ends and the reactors: signalled
// or not, reset by hand or by the wait that consumes it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

namespace THREAD
{

// A timeout that never ends (the platform's INFINITE read as a signed number).
inline constexpr int WAIT_INFINITE = -1;

class WAITABLE
{
public:
    explicit WAITABLE(bool manualReset, bool initiallySignalled = false);
    ~WAITABLE();
    WAITABLE(const WAITABLE&) = delete;
    WAITABLE& operator=(const WAITABLE&) = delete;

    // Signals the object and wakes its waiters; an auto-reset object lets one wait through.
    void Set();
    // Clears the signal.
    void Reset();
    // True once signalled within the time (a negative time waits for ever); consumes the
    // signal of an auto-reset object.
    bool Wait(int milliseconds);
    // The signal as it stands, without consuming it.
    bool IsSignalled() const;

private:
    friend int WaitForAny(WAITABLE* const* objects, int count, int milliseconds);
    struct ANY_WAITER;

    // Takes the signal when there is one; called with mMutex held.
    bool ConsumeLocked();

    mutable std::mutex mMutex;
    std::condition_variable mCond;
    std::vector<ANY_WAITER*> mAnyWaiters;
    bool mSignalled;
    const bool mManualReset;
};

// The index of the first signalled object (lowest index first, its signal consumed as a
// single wait would), or -1 on timeout and for an empty set. Null entries never signal.
int WaitForAny(WAITABLE* const* objects, int count, int milliseconds);

} // namespace THREAD
