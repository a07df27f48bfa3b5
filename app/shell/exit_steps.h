// What the libraries above the shell must do when the program ends, so that
// every thread they started ends before the program does. Each library sets
// its steps at start under its own name (the same name replaces them);
// ExitInstance runs every release step on the UI thread first (letting go of
// what waits on it), then every join step on the thread that ends the
// program, before the back end shuts down. Set at start, before any thread.
#pragma once

#include <functional>
#include <string>

void SetExitSteps(const std::string& owner, std::function<void()> release, std::function<void()> join);
void RunExitReleaseSteps();
void RunExitJoinSteps();
