// Start and end of the component framework in this process.
#pragma once

#include "baselib/lumcore/gcom.h"

// The process's repository, created on the first call with the framework's own
// components (thread server, variant server, time manager) and its framework thread running.
// Every call returns the same repository.
IREPOSITORY* GCOMInit();

// Ends the framework (the program calls it once at its end): runs the cleanup functions of the start-up phases (phase 11
// down to 0, each phase's in registration order), destroys the components that
// factories made and stops the framework thread. Later calls do nothing; the
// repository then serves only its own components.
void GCOMDone();
