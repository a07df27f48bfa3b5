// The back-end library's interface, as far as it is built.
//
// Calls return a ZEVSTATUS by value; callers test only what they need. Events
// the application fires reach their subscribers on the firing thread before the
// fire call returns; the library's own events arrive on its own threads.
#pragma once

#include "backend/zev_event_hub.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_language.h"

// Set to 1 before the final wait for pending operations at exit.
extern int g_WeAreExiting;
