// The hook through which a waiting thread keeps its UI events moving.
//
// The UI layer installs the hook on start-up. NATIVE_EVENT::Wait on the main
// (UI) thread calls it repeatedly while it waits, with short waits on the event
// in between; on other threads, and without a hook, the wait is a plain wait.
#pragma once

namespace THREAD
{

// Processes the pending UI events once; returns false when a quit request was
// seen (the wait then ends with false and the request stays for the owner's loop).
using MESSAGE_PUMP_HOOK = bool (*)();

// Installs the hook (null removes it). Safe to call from any thread.
void SetMessagePumpHook(MESSAGE_PUMP_HOOK hook);

// The installed hook, or null.
MESSAGE_PUMP_HOOK GetMessagePumpHook();

} // namespace THREAD
