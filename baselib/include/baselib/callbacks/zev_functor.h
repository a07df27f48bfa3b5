// The two forms of the back end's callback objects.
//
// Event and completion words are pointer-sized: they may carry the address of a
// payload (a text, a record, a heap ZEVSTATUS) as well as a number.
#pragma once

#include <cstdint>

#include "baselib/callbacks/member_functor.h"
#include "baselib/status/zevstatus.h"

// An event id; the ids start at 0x900000.
using ZEVEventType = uint32_t;

// Called with (event id, first word, second word) for every event subscribed to.
using ZEV_EVENT_FUNCTOR = IFUNCTOR<ZEVSTATUS(ZEVEventType, intptr_t, uintptr_t)>;

// Called with the final or an intermediate status of an asynchronous operation.
using ZEV_COMPLETION_FUNCTOR = IFUNCTOR<ZEVSTATUS(const ZEVSTATUS&, intptr_t, uintptr_t)>;
