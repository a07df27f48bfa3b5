// Calls handed to the UI thread through ZEV_EVENT_RUN_ON_UI_THREAD. The event
// carries only the number of a closure registered here, never an address to
// call: anybody may fire the event on the shared hub, and a word that was not
// registered by PostUiClosure is refused. The side bar's controller runs them.
#pragma once

#include <cstdint>
#include <functional>

// Registers call under a fresh number and fires ZEV_EVENT_RUN_ON_UI_THREAD
// with it; any thread.
void PostUiClosure(std::function<void()> call);
// Runs the closure registered under number once and forgets it; false (and
// nothing run) for a number that is not registered.
bool RunUiClosure(intptr_t number);
// Closures posted and not yet run.
size_t GetPendingUiClosureCount();
