// Test-only: an action run just before the Nth rename() of a path below a
// folder, in the whole test process (the program's own rename() is replaced
// by one that counts and then calls the C library's). With an action that
// takes the folder away, a job meets a device pulled between two renames; one
// that returns an errno fails that rename with it (a card's I/O error).
// Link rename_fault.cpp into the test program (quorvex_test SOURCES).
#pragma once

#include <functional>
#include <string>

namespace rename_fault
{

// Arms: the nth (from 1) rename whose source lies below folder runs action
// first, once; a non-zero result fails that rename with that errno. Renames
// the action makes itself are not counted.
void Arm(const std::string& folder, int nth, std::function<int()> action);
// Arms: every rename below folder from the nth (from 1) on fails with error
// (a card that turned read-only or broke).
void FailFrom(const std::string& folder, int nth, int error);
// Disarms; the renames below the folder counted since the last Arm.
int Disarm();

} // namespace rename_fault
