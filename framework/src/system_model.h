// The framework's system model: one multi model whose children are the
// script objects' models.
#pragma once

#include "baselib/datamodel/multi_model.h"
#include "baselib/lumcore/isysmodel.h"

namespace framework
{

class SYSTEM_MODEL final : public ISYSMODEL
{
public:
    MODEL* FindModel(ModelType type, const char* name, int32_t length, int32_t reserved) override;
    MULTI_MODEL* GetRoot() override { return &mRoot; }

private:
    MULTI_MODEL mRoot;
};

} // namespace framework
