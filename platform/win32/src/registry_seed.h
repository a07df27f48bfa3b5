#pragma once
// The machine root's seed: where the file is found and how its lines fill a
// database (the format is in platform/win32/README.md).
#include "registry_sqlite.h"

#include <string>

namespace win32_registry
{

// $QUORVEX_REGISTRY_MACHINE_FILE, else the first registry/machine.txt found
// under the data folders; empty when there is none.
std::string MachineSeedFile();

// Fills db from the seed file; a line that does not parse is skipped with a
// note on standard error, and so are the values under a refused key line.
void LoadSeed(Database& db, const std::string& file);

} // namespace win32_registry
