// The back-end library's event calls.
#pragma once

#include <cstdint>

#include "backend/zev_event_hub.h"
#include "baselib/events/zev_events.h"

// Subscribes functor on the library's own set; the caller keeps the functor and
// deletes it after ZEVR_UnsubscribeEvent. Owner and flag as for
// ZEV_EVENT_HUB::Subscribe; the same functor may be subscribed several times.
ZEVSTATUS ZEVR_SubscribeEvent(const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor, bool flag);

// Ends one subscription made with the same four arguments; when it returns the
// functor is no longer called from any other thread. ZEVSTATUS_SYSTEM_EMISUSAGE
// when there is no such subscription.
ZEVSTATUS ZEVR_UnsubscribeEvent(const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor, bool flag);

// Delivers (id, first, 0) to the subscribers of id (see zev_event_hub.h), then,
// when a completion functor is given, calls it once with ZEVSTATUS_SYSTEM_SUCCESS
// and (first, 0) and deletes it: the caller hands it over.
ZEVSTATUS ZEVR_FireEvent(const void* sender, ZEVEventType id, intptr_t first,
                         ZEV_COMPLETION_FUNCTOR* completion);

namespace backend_detail
{
// The delivery itself (see zev_event_hub.h); it has no status to give.
void DeliverEvent(const void* sender, ZEVEventType id, intptr_t first, uintptr_t second);
} // namespace backend_detail

// Delivers (id, first, second) to the subscribers of id. Inline, so that a
// caller dropping the status builds none.
inline ZEVSTATUS ZEVR_FireEvent2(const void* sender, ZEVEventType id, intptr_t first, uintptr_t second)
{
    backend_detail::DeliverEvent(sender, id, first, second);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
