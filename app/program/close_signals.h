// The session's signals (SIGTERM, SIGINT, SIGHUP) as a close of the program.
// The handler only writes a byte into a pipe (all it may do in a signal); the
// pipe's reading end wakes the UI thread's loop, nested loops included, which
// then runs the close.
#pragma once

#include <functional>

// Installs the handlers and the pipe; each signal then calls onSignal on the
// UI thread, once the Qt application exists (made later is fine). Once per
// process; false when the pipe cannot be made (the signals keep their
// default effect then).
bool InstallCloseSignals(std::function<void()> onSignal);
// Gives the signals their default effect back (after the program's loop ended).
void RemoveCloseSignals();
