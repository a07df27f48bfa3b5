// Where the program's runtime folder is (skin, packs, configuration, demo
// data), found from the program's own place so it starts from any folder.
#pragma once

#include <string>

// The runtime folder for a program file at executable, started in current:
// $QUORVEX_RUNTIME_DIR when set; an installed program's <prefix>/share/quorvex
// beside its <prefix>/bin; the current folder when it holds the configuration
// (scripts/run.sh starts the build's program in data/); else buildRuntime (the
// build tree's data/) when it holds it. Empty when none does.
std::string FindRuntimeFolder(const std::string& executable, const std::string& current,
                              const std::string& buildRuntime);

// Finds the runtime folder of this process's program and makes it the
// process's: $QUORVEX_RUNTIME_DIR names it to every layer and the process
// works in it. Leaves all as it is when none is found (the start then says
// that its configuration is missing).
void UseRuntimeFolder();
