#include "baselib/thread/native_event.h"

#include "baselib/thread/message_pump.h"
#include "baselib/thread/native_thread.h"
#include "baselib/thread/ticks.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
// How long the pumping wait sleeps on the event between two passes of the pump.
constexpr int PUMP_SLICE_MS = 10;
} // namespace

NATIVE_EVENT::NATIVE_EVENT(bool manualReset) : mWaitable(manualReset) {}

void NATIVE_EVENT::Set()
{
    mWaitable.Set();
}

bool NATIVE_EVENT::Wait(int milliseconds)
{
    // Only the main thread has UI events: the windows live on it alone.
    const THREAD::MESSAGE_PUMP_HOOK pump = THREAD::GetMessagePumpHook();
    if (pump == nullptr || THREAD::GetCurrentThreadId() != MainThreadId.load(std::memory_order_relaxed))
        return mWaitable.Wait(milliseconds);

    // The timeout counts from the start of the wait, so a steady stream of UI events
    // cannot keep the caller waiting past it.
    using CLOCK = std::chrono::steady_clock;
    const auto deadline = CLOCK::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;)
    {
        if (mWaitable.Wait(0))
            return true;
        if (!pump())
            return false;
        int slice = PUMP_SLICE_MS;
        if (milliseconds >= 0)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CLOCK::now()).count();
            if (left <= 0)
                return false;
            slice = static_cast<int>(std::min<long long>(left, PUMP_SLICE_MS));
        }
        if (mWaitable.Wait(slice))
            return true;
    }
}

int WaitForAnyEvent(int count, NATIVE_EVENT* const* events, int milliseconds)
{
    if (events == nullptr || count <= 0)
        return -1;
    std::vector<THREAD::WAITABLE*> handles(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        handles[i] = events[i] != nullptr ? events[i]->GetHandle() : nullptr;
    return THREAD::WaitForAny(handles.data(), count, milliseconds);
}
