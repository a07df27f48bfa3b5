// The framework's system model: the data models of the framework's script
// objects, found by name.
#pragma once

#include <cstdint>

#include "baselib/datamodel/model.h"
#include "baselib/lumcore/gcom.h"

class MULTI_MODEL;

class ISYSMODEL
{
public:
    GCOM_INTERFACE_NAME(ISYSMODEL)

    // The model of that type (GENERIC_MODEL_TYPE: any) at the dotted name
    // (length characters; reserved 0), or null. Not owned by the caller. The
    // models belong to the UI thread.
    virtual MODEL* FindModel(ModelType type, const char* name, int32_t length, int32_t reserved) = 0;
    // The top of the system model, where script objects put their models.
    virtual MULTI_MODEL* GetRoot() = 0;

protected:
    ~ISYSMODEL() = default;
};
