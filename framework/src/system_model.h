// The framework's system model: one multi model whose children are the
// script objects' models. It holds "pellora.precaching" (the preliminary
// download: "enabled", "download_progress", "download_file") from its start,
// so that windows made before any component runs find it; the back end adds
// the others it keeps (such as "pellora.selfupdate") under the same parent.
#pragma once

#include "baselib/datamodel/multi_model.h"
#include "baselib/lumcore/isysmodel.h"

namespace framework
{

class SYSTEM_MODEL final : public ISYSMODEL
{
public:
    SYSTEM_MODEL();

    MODEL* FindModel(ModelType type, const char* name, int32_t length, int32_t reserved) override;
    MULTI_MODEL* GetRoot() override { return &mRoot; }

private:
    MULTI_MODEL mRoot;
};

} // namespace framework
