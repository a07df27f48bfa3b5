// The framework's clock: the system's local time, moved to the service's
// clock once the back end has read it.
#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/lumcore/itime_manager.h"

namespace framework
{

class TIME_MANAGER final : public ITIME_MANAGER
{
public:
    DATETIMETYPE* GetCurrentTime(DATETIMETYPE& out) override;
    void SetServiceTime(int64_t unixSeconds) override;
    bool HasServiceTime() override { return mHasServiceTime.load(); }

private:
    // Service clock minus system clock, in milliseconds.
    std::atomic<int64_t> mOffsetMs{0};
    std::atomic<bool> mHasServiceTime{false};
};

} // namespace framework
