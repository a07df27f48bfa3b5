/*
 * Implements bool models and the lazily created "valid" child that other models share. A null
 * pointer stands for valid, so the child model is allocated only when it is asked for by name or
 * set to false.
 */
#include "baselib/datamodel/model_type.h"

#include "baselib/datamodel/model_utils.h"

void SIMPLE_BOOL_MODEL::SetValue(bool value)
{
    if (value == mValue)
        return;
    // Stored before notifying, so viewers that read the model see the new value.
    mValue = value;
    NotifyChange();
}

namespace model_valid
{
MODEL* GetChild(packed_ptr_w_flags<BOOL_MODEL>& valid, NAME_VIEW name)
{
    if (name.Compare("valid") != 0)
        return nullptr;
    if (valid.get() == nullptr)
        valid.set(new SIMPLE_BOOL_MODEL(true));
    return valid.get();
}

bool IsValid(const packed_ptr_w_flags<BOOL_MODEL>& valid)
{
    return valid.get() == nullptr || valid.get()->GetValue();
}

void SetValid(packed_ptr_w_flags<BOOL_MODEL>& valid, bool value)
{
    if (valid.get() == nullptr)
    {
        if (value)
            return;
        valid.set(new SIMPLE_BOOL_MODEL(true));
    }
    valid.get()->SetValue(value);
}
} // namespace model_valid

// The viewer is not stored, since a constant has no later change to report.
void CONST_BOOL_MODEL::AddViewer(VIEWER* viewer, bool notifyNow)
{
    if (notifyNow && viewer != nullptr)
        viewer->OnModelChanged();
}

void CONST_BOOL_MODEL::SetValue(bool)
{
    ASSERT_MSG(false, "Must not set a const model");
}

// One shared static instance, which callers must not delete.
CONST_BOOL_MODEL* GetConstTrueModel()
{
    static CONST_BOOL_MODEL model(true);
    return &model;
}

CONST_BOOL_MODEL* GetConstFalseModel()
{
    static CONST_BOOL_MODEL model(false);
    return &model;
}
