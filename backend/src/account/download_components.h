// ICARVIO_DL (the partner download over the service's partner address) and
// IDOWNLOAD_MANAGER (whether one of these components' downloads runs).
#pragma once

#include "baselib/lumcore/icarvio_dl.h"
#include "baselib/lumcore/idownload_manager.h"

namespace backend_detail
{

class CARVIO_DL final : public ICARVIO_DL
{
public:
    ZEVSTATUS Download(const char* email, const char* password, int32_t kind, void** data, uint32_t* size,
                       ZEV_COMPLETION_FUNCTOR* progress) override;

    // The largest file taken from the partner service.
    static constexpr size_t kMaxBytes = 16u << 20;
};

class DOWNLOAD_MANAGER final : public IDOWNLOAD_MANAGER
{
public:
    bool IsBusy() override;
};

} // namespace backend_detail
