// Model utilities: the two constant boolean models that answer existence
// queries, and Max.
#pragma once

#include <cstdint>

#include "baselib/datamodel/model_type.h"

// A boolean model that never changes. It keeps no viewers: adding one with
// notifyNow tells it once at once and never again.
class CONST_BOOL_MODEL : public BOOL_MODEL
{
public:
    explicit CONST_BOOL_MODEL(bool value) : mValue(value) {}

    void AddViewer(VIEWER* viewer, bool notifyNow) override;
    void RemoveViewer(VIEWER*) override {}
    bool GetValue() override { return mValue; }
    // Reported; nothing changes.
    void SetValue(bool) override;

private:
    bool mValue;
};

// The process-wide constant models, alive from first use to exit.
CONST_BOOL_MODEL* GetConstTrueModel();
CONST_BOOL_MODEL* GetConstFalseModel();

// The larger of a and b; b when they are equal.
inline int32_t Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}
