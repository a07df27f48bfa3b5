// The back end's event hub: subscriptions by event id, and delivery.
//
// There is one hub per process. Each ZEV_EVENT_HUB object is a subscriber's own
// set of subscriptions on it; ZEVR_SubscribeEvent and ZEVR_UnsubscribeEvent use
// the library's own set. Delivery rules:
// - an event reaches every subscriber of its id, in subscription order, on the
//   firing thread, before the fire call returns;
// - a subscription made during a delivery gets the next event, not this one; a
//   subscription ended during a delivery gets nothing more from it;
// - no lock is held while a callback runs, so callbacks may fire, subscribe,
//   unsubscribe and open nested loops;
// - when UnsubscribeAll (or ZEVR_UnsubscribeEvent) returns, no callback of what
//   it ended runs or is still running on another thread. A callback may end its
//   own subscription: the call does not wait for the caller's own callbacks.
//   It does wait for callbacks running on other threads, so do not call it while
//   holding something that such a callback waits for.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/callbacks/zev_functor.h"

namespace backend_detail
{
struct SUBSCRIPTION_SET;
}

class ZEV_EVENT_HUB
{
public:
    ZEV_EVENT_HUB();
    // Ends every subscription of this set (UnsubscribeAll).
    ~ZEV_EVENT_HUB();
    ZEV_EVENT_HUB(const ZEV_EVENT_HUB&) = delete;
    ZEV_EVENT_HUB& operator=(const ZEV_EVENT_HUB&) = delete;

    // Subscribes functor to the event id. The set takes the functor over: it is
    // deleted once, when the set's subscriptions end, however many ids it serves.
    // With an owner, the subscription gets the events fired by that sender and
    // those fired without one; without an owner it gets every event of the id.
    // The flag is kept with the subscription. A null functor is refused with
    // ZEVSTATUS_SYSTEM_EMISUSAGE.
    ZEVSTATUS Subscribe(const void* owner, ZEVEventType id, ZEV_EVENT_FUNCTOR* functor, bool flag);

    // Ends every subscription of the set and deletes its functors (a functor whose
    // callback is running on this thread is deleted when that callback returns).
    // What the set's callbacks on other threads subscribe while it waits for them
    // is ended too.
    // The argument is accepted for the callers and changes nothing.
    void UnsubscribeAll(int reason = 0);

private:
    std::unique_ptr<backend_detail::SUBSCRIPTION_SET> mSet;
};
