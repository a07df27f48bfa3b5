// The framework's clock: the system's local time.
#pragma once

#include "baselib/lumcore/itime_manager.h"

namespace framework
{

class TIME_MANAGER final : public ITIME_MANAGER
{
public:
    DATETIMETYPE* GetCurrentTime(DATETIMETYPE& out) override;
};

} // namespace framework
