#pragma once
// Where the registry store lives, for set-up code and tests.
//
// The per-user database is $QUORVEX_REGISTRY_FILE when set, else
// $XDG_CONFIG_HOME/quorvex/registry.sqlite3 (~/.config when unset). The machine
// root is read from $QUORVEX_REGISTRY_MACHINE_FILE when set, else from
// registry/machine.txt under $QUORVEX_DATA_DIR, $QUORVEX_RUNTIME_DIR (the
// program's runtime folder), the program's data folder or
// the source tree's data folder. The format is described in
// platform/win32/README.md.
#include <string>

namespace win32
{

// The per-user database file the store uses (or will use on first access).
std::string RegistryStoreFile();

// When the per-user database is a file that is no database or a damaged one,
// renames it (with its journal) to "<file>.unreadable" ("-2", "-3"... when
// taken) and starts an empty store in its place; returns the name it was kept
// under, empty when the store opened or was left as it is. Every registry
// call on the user's root fails with ERROR_BADDB on such a file until this
// runs, so no handle to it can be open.
std::string RegistryStoreSetAsideIfUnreadable();

// Closes the store and forgets the machine root, so the next registry call
// reads the environment again. Handles opened before become invalid.
void RegistryStoreReopen();

} // namespace win32
