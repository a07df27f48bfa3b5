/*
 * Turns the event list into a constant table at compile time and looks rows up by id. The macro
 * makes one row of each list entry, a static assertion checks the order, and GetEventName builds
 * on FindEventInfo's binary search.
 */
#include "baselib/events/zev_events.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

constexpr ZEV_EVENT_INFO kEvents[] = {
#define ZEV_EVENT(id, name, meaning, firedBy, first, second, firstKind, secondKind, pages)                   \
    {id, #name, meaning, firedBy, first, second, firstKind, secondKind, pages},
#include "baselib/events/zev_event_list.def"
#undef ZEV_EVENT
};

// The comparison is strict, so a duplicate id fails the build just like a misplaced one.
constexpr bool IsAscending()
{
    for (size_t i = 1; i < std::size(kEvents); ++i)
        if (kEvents[i - 1].id >= kEvents[i].id)
            return false;
    return true;
}
// The look-up below is a binary search.
static_assert(IsAscending(), "event rows must be in ascending id order");

} // namespace

const ZEV_EVENT_INFO* GetEventTable(size_t& count)
{
    count = std::size(kEvents);
    return kEvents;
}

const ZEV_EVENT_INFO* FindEventInfo(ZEVEventType id)
{
    const ZEV_EVENT_INFO* end = std::end(kEvents);
    const ZEV_EVENT_INFO* it =
        std::lower_bound(std::begin(kEvents), end, id,
                         [](const ZEV_EVENT_INFO& row, ZEVEventType value) { return row.id < value; });
    // lower_bound gives the first row whose id is not smaller: with ids 10, 20 and 30, a search
    // for 25 stops at 30. The equality test turns that into null.
    return it != end && it->id == id ? it : nullptr;
}

const char* GetEventName(ZEVEventType id)
{
    // These two ids are answered before the look-up, whatever name the table holds for them.
    if (id == ZEV_POPUP_VINDOP)
        return "ZEV_POPUP_VINDOP";
    if (id == ZEV_POPUP_WRITE_PROTECTED)
        return "ZEV_POPUP_WRITE_PROTECTED";
    const ZEV_EVENT_INFO* info = FindEventInfo(id);
    return info != nullptr ? info->name : nullptr;
}

bool IsFiredByBackEndOnly(const ZEV_EVENT_INFO& info)
{
    // The whole text must match, so a row that names a further source as well does not count.
    return std::strcmp(info.firedBy, "back end") == 0;
}
