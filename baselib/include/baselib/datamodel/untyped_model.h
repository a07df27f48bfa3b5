// UNTYPED_MODEL: the interface every model of the generic type (0) shares:
// the current item of a list, the generic stand-in model, the value-holding
// models and the value model of a variable. Such a model either holds a
// dynamic VALUE or stands for a typed model that it hands out on request.
#pragma once

#include "baselib/datamodel/model.h"

class VALUE;

class UNTYPED_MODEL : public MODEL
{
public:
    void NotifyChange() override { NotifyViewers(); }
    MODEL* GetModel(ModelType, NAME_VIEW) override { return nullptr; }
    ModelType GetType() const override { return GENERIC_MODEL_TYPE; }
    bool IsValid() override { return true; }
    void SetValid(bool) override {}
    MODEL_ENUMERATOR* CreateEnumerator() override { return nullptr; }
    int32_t GetClassId() const override { return ModelClassId<UNTYPED_MODEL>(); }

    // The model of that type this one stands for: itself for the generic
    // type, null for any other here.
    virtual MODEL* GetRealModel(ModelType type) { return type == GENERIC_MODEL_TYPE ? this : nullptr; }
    // Whether the model holds a VALUE that GetValue and SetValue reach. None
    // here.
    virtual bool HasValue() { return false; }
    // Copies the value into out; out is untouched without a value.
    virtual void GetValue(VALUE& out) {}
    // Stores a copy of value; ignored without a value.
    virtual void SetValue(const VALUE& value) {}
    // A new typed model over the value, owned by the caller, or null when the
    // type is not supported.
    virtual MODEL* CreateTypedView(ModelType type) { return nullptr; }
};
