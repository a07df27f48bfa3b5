// The ids of the device and content events the back end fires, with what
// their words carry. Every one is fired without a sender, on the back end's
// own thread.
#pragma once

#include <cstdint>
#include <list>

#include "baselib/callbacks/zev_functor.h"

inline constexpr ZEVEventType ZEV_EVENT_DEVICE_CONNECTED = 0x900000;    // words unused
inline constexpr ZEVEventType ZEV_EVENT_DEVICE_DISCONNECTED = 0x900001; // words unused
inline constexpr ZEVEventType ZEV_EVENT_DEVICE_CHANGED = 0x900012;      // words unused
inline constexpr ZEVEventType ZEV_EVENT_DEVICE_INFO_READY = 0x900016;   // first: status code
inline constexpr ZEVEventType ZEV_EVENT_DEVICE_READY = 0x900019;        // first: 1
inline constexpr ZEVEventType ZEV_EVENT_DEVICE_CONTENT_CHANGED = 0x90001A;
inline constexpr ZEVEventType ZEV_EVENT_CONTENT_LIST_READY = 0x90001D;
// first: const ZEV_EXPIRED_CONTENT_LIST* (see below)
inline constexpr ZEVEventType ZEV_EVENT_EXPIRED_CONTENT = 0x900046;
inline constexpr ZEVEventType ZEV_EVENT_DEVICE_CONTENT_READY = 0x900051;
inline constexpr ZEVEventType ZEV_EVENT_900087 = 0x900087; // the store's state is known
inline constexpr ZEVEventType ZEV_EVENT_900100 = 0x900100; // the device content may be validated

// The handles of expired content objects on the device. A list handed out with
// ZEV_EVENT_EXPIRED_CONTENT belongs to the back end and stays valid until the
// process ends, so receivers may queue the pointer and read it later; they
// never free it.
using ZEV_EXPIRED_CONTENT_LIST = std::list<uint32_t>;
