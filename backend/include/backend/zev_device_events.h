// The device and content events the back end fires (ids and word meanings in
// the event vocabulary), each without a sender, on the back end's own thread.
#pragma once

#include <cstdint>
#include <list>

#include "baselib/events/zev_events.h"

// The handles of expired content objects on the device. A list handed out with
// ZEV_EVENT_EXPIRED_CONTENT belongs to the back end and stays valid until the
// process ends, so receivers may queue the pointer and read it later; they
// never free it.
using ZEV_EXPIRED_CONTENT_LIST = std::list<uint32_t>;
