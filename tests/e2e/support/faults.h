// Faults the journeys bring in from outside: a small volume that fills up, and
// an action run once on the back end's thread in the middle of a job.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>

#include "backend/zev_event_hub.h"

namespace e2e
{

// A small volume of its own at folder (made when missing), holding what the
// folder held: a memory card or a PC disk that fills up. Needs root.
void MountSmallVolume(const std::filesystem::path& folder, const char* size);

// Fills the volume of folder with a file of no object but for keep bytes.
void FillVolume(const std::filesystem::path& folder, uintmax_t keep);

// Runs an action once on the back end's thread at the first of the events
// while armed (armed from the start unless told otherwise): with a job's
// first progress event the fault comes in the middle of the job.
class MIDWAY
{
public:
    MIDWAY(std::initializer_list<ZEVEventType> events, std::function<void()> action, bool armed = true);
    ~MIDWAY();
    MIDWAY(const MIDWAY&) = delete;
    MIDWAY& operator=(const MIDWAY&) = delete;
    void Arm() { mArmed = true; }

private:
    ZEVSTATUS OnEvent(ZEVEventType, intptr_t, uintptr_t);

    std::function<void()> mAction;
    std::atomic<bool> mArmed;
    ZEV_EVENT_HUB mHub;
};

} // namespace e2e
