// The one list of event ids of the event hub, with what each event means, who
// fires it, what its two words carry, who owns a pointer payload and whether
// the page controllers subscribe to it.
//
// The back end fires its own events (device, content, install, backup,
// server); the program fires answers and requests to the back end and events
// to itself, so the hub is also the program's message bus. Two popup-queue
// request ids share the numbering but never travel on the hub.
#pragma once

#include <cstddef>

#include "baselib/callbacks/zev_functor.h"

// What an event word carries and, for a pointer, who frees it.
enum ZEV_WORD_KIND
{
    ZEV_WORD_NOT_USED,
    // A number: a code, a flag, an id, a count; or a word the back end fills
    // and the handlers only pass on.
    ZEV_WORD_VALUE,
    // A status code; the receiver builds a ZEVSTATUS from it.
    ZEV_WORD_STATUS,
    // Pointers the firer keeps: the page-control base copies the payload into
    // each receiving controller's queue and that controller's handler frees its copy.
    ZEV_WORD_COPIED_WIDE_TEXT, // a zero-terminated wide text (null: no text)
    ZEV_WORD_COPIED_WSTRING,   // a WSTRING
    ZEV_WORD_COPIED_STATUS,    // a heap ZEVSTATUS
    ZEV_WORD_COPIED_RECORD,    // a record of the back end or of the firing part
    // The same pointer reaches every receiver and exactly one handler takes it
    // over (the side bar, into a popup request whose popup frees it).
    ZEV_WORD_HANDED_OVER,
    // The same pointer reaches every receiver; receivers read it and never free it.
    ZEV_WORD_SHARED,
};

inline constexpr bool IsCopiedWord(ZEV_WORD_KIND kind)
{
    return kind >= ZEV_WORD_COPIED_WIDE_TEXT && kind <= ZEV_WORD_COPIED_RECORD;
}

#define ZEV_EVENT(id, name, meaning, firedBy, first, second, firstKind, secondKind, pages)                   \
    inline constexpr ZEVEventType name = id;
#include "baselib/events/zev_event_list.def"
#undef ZEV_EVENT

// Popup-queue request ids: the event id of a popup request, never fired on the hub.
// The side bar runs its vehicle-number and purchase-date check and popup.
inline constexpr ZEVEventType ZEV_POPUP_VINDOP = 0x900202;
// The message box "Write protected drive detected!" with the drive list; first
// argument: the drive-list text, freed by the popup.
inline constexpr ZEVEventType ZEV_POPUP_WRITE_PROTECTED = 0x900203;

// One row of the vocabulary.
struct ZEV_EVENT_INFO
{
    ZEVEventType id;
    const char* name;
    const char* meaning;
    const char* firedBy;
    const char* firstWord;
    const char* secondWord;
    ZEV_WORD_KIND firstKind;
    ZEV_WORD_KIND secondKind;
    bool pagesSubscribe; // the page-control base subscribes in its constructor
};

// Every event id, in ascending order.
const ZEV_EVENT_INFO* GetEventTable(size_t& count);
// The row of id, or null for an id outside the vocabulary (the popup ids too).
const ZEV_EVENT_INFO* FindEventInfo(ZEVEventType id);
// The name of id ("ZEV_EVENT_..." or "ZEV_POPUP_..."), or null.
const char* GetEventName(ZEVEventType id);
// True when the back end alone fires id.
bool IsFiredByBackEndOnly(const ZEV_EVENT_INFO& info);
