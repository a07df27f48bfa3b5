// VALUE_MODEL: a variable's value as a model of the generic type, and the
// typed views (bool, int, double, text, wide text, coordinate, time span,
// 64-bit) that convert it on every read and store into it on every write.
//
// The value model owns its first view; each view owns one further view of
// another type, so a chain of views answers for every type any of them has.
#pragma once

#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/untyped_model.h"
#include "baselib/object_system/value.h"

class VALUE_MODEL : public UNTYPED_MODEL
{
public:
    explicit VALUE_MODEL(VALUE* value) : mValue(value) {}
    ~VALUE_MODEL() override;

    // Its own viewers first, then the chain of views.
    void NotifyChange() override;
    MODEL_ENUMERATOR* CreateEnumerator() override { return new MODEL_ENUMERATOR(); }
    int32_t GetClassId() const override { return ModelClassId<VALUE_MODEL>(); }

    MODEL* GetRealModel(ModelType type) override;
    bool HasValue() override { return true; }
    void GetValue(VALUE& out) override { out.assign(*mValue); }
    void SetValue(const VALUE& value) override { mValue->assign(value); }
    MODEL* CreateTypedView(ModelType type) override;

    const VALUE& GetContent() const { return *mValue; }
    void SetInt(int32_t n) { mValue->setInt(n); }
    void SetDouble(double d) { mValue->setDouble(d); }
    void SetText(const CSTRING& s) { mValue->setText(s, VALUE::T_TEXT); }
    void SetWideText(const WSTRING& s) { mValue->setWideText(s); }
    void SetInt64(uint32_t low, uint32_t high) { mValue->setInt64(int64_t((uint64_t(high) << 32) | low)); }
    // Long in the high half, Lat unchanged in the low half.
    void SetGcoor(const GCOOR& c) { SetInt64(uint32_t(c.Lat), uint32_t(c.Long)); }
    void SetTimeSpan(const TIMESPANTYPE& t) { mValue->setInt64(t.GetTotalMilliseconds()); }

private:
    MODEL* mFirstView = nullptr;
    VALUE* mValue;
};

// A new view of that type over the value model (the caller owns it), or null
// for a type without one.
MODEL* CreateTypedValueView(ModelType type, VALUE_MODEL* valueModel);

template <class T> class VALUE_TYPED_VIEW : public MODEL_INTERFACE<T>
{
public:
    explicit VALUE_TYPED_VIEW(VALUE_MODEL* valueModel) : mValueModel(valueModel) {}
    ~VALUE_TYPED_VIEW() override { delete mConverted; }

    void NotifyChange() override
    {
        this->NotifyViewers();
        if (mConverted != nullptr)
            mConverted->NotifyChange();
    }
    MODEL* GetModel(ModelType type, NAME_VIEW name) override
    {
        if (name.length() != 0)
            return nullptr;
        if (type == this->GetType())
            return this;
        if (mConverted != nullptr)
            return mConverted->GetModel(type, name);
        mConverted = mValueModel->CreateTypedView(type);
        return mConverted;
    }
    int32_t GetClassId() const override { return ModelClassId<VALUE_TYPED_VIEW>(); }
    T GetValue() override;
    void SetValue(MODEL_PARAM<T> value) override;

private:
    VALUE_MODEL* mValueModel;
    MODEL* mConverted = nullptr;
};
