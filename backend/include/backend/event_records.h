// Payload records of the events whose words point at a record the firer keeps:
// the page controllers copy each one into their queues (see zev_event_list.def).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "backend/install_records.h"
#include "baselib/records/zevobject.h"
#include "baselib/status/zevstatus.h"

// The first word of ZEV_EVENT_COPY_PROGRESS: progress of a file copy or move.
struct COPY_PROGRESS_DATA
{
    uint32_t words[5] = {};
    ZEVSTATUS status;
    uint32_t tail[2] = {};
};

// The first word of ZEV_EVENT_INSTALL_ERROR: one install step's report.
using INSTALL_ERROR_DATA = INSTALL_STEP_REPORT;

// The first word of ZEV_EVENT_CONTACTS_FINISHED: the contacts download's result.
struct CONTACTS_RESULT_DATA
{
    uint32_t words[8] = {};
    ZEVSTATUS status;
};

// The first word of ZEV_EVENT_DVD_CHANGED: the update disc's content by
// group name. Receivers only count its elements (the groups).
using DVD_CONTENT = std::map<std::u16string, std::list<_ZEVROBJECT>>;
