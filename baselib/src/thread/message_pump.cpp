/*
 * Holds one hook for the whole process, null until set; release and acquire pair across threads.
 */
#include "baselib/thread/message_pump.h"

#include <atomic>

namespace THREAD
{

namespace
{
std::atomic<MESSAGE_PUMP_HOOK> gHook{nullptr};
}

void SetMessagePumpHook(MESSAGE_PUMP_HOOK hook)
{
    gHook.store(hook, std::memory_order_release);
}

MESSAGE_PUMP_HOOK GetMessagePumpHook()
{
    return gHook.load(std::memory_order_acquire);
}

} // namespace THREAD
