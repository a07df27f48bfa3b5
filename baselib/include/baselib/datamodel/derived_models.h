// Models that extend the typed models with children:
//
//   BITMASK_MODEL            an integer whose bits are boolean children,
//                            by "@n" or by name
//   EXPANDED_DATETIME_MODEL  a date and time with "date" and "time" children
//   GENERIC_MODEL            a generic-type stand-in for a real model, with
//                            named children of its own
#pragma once

#include <map>
#include <string>

#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/untyped_model.h"

class BITMASK_MODEL : public TYPED_MODEL<int32_t>
{
public:
    explicit BITMASK_MODEL(int32_t mask = 0) : TYPED_MODEL<int32_t>(mask) {}
    ~BITMASK_MODEL() override;

    // The bits first, then the integer's own change flow.
    void NotifyChange() override;
    // "@n" or a bit name (first path element only); null otherwise.
    MODEL* GetModel(ModelType type, NAME_VIEW path) override;
    int32_t GetClassId() const override { return ModelClassId<BITMASK_MODEL>(); }
    // A negative mask is reported and stored all the same.
    void SetValue(int32_t value) override;

    // A bit model was set from outside: the mask follows.
    void OnBitChanged();
    // Pushes the mask into the bit models.
    void SyncBits();
    // Names bits 0, 1, 2 ... in the order given; separators "|", "," and ":".
    void SetBitNames(const CSTRING& names);
    // Bits 0 to 30; null for others. Made on first request.
    BOOL_TYPED_MODEL* GetBitModel(int32_t bit);

private:
    bool mUpdating = false;
    std::map<int32_t, BOOL_TYPED_MODEL*> mBits;
    std::map<std::string, int32_t> mNames;
};

class EXPANDED_DATETIME_MODEL : public TYPED_MODEL<DATETIMETYPE>
{
public:
    EXPANDED_DATETIME_MODEL() = default;
    explicit EXPANDED_DATETIME_MODEL(const DATETIMETYPE& value) : TYPED_MODEL<DATETIMETYPE>(value) {}
    ~EXPANDED_DATETIME_MODEL() override;

    // Both children, then the model's own change flow.
    void NotifyChange() override;
    // "date" and "time" (made on first request); other names as the stored
    // model's.
    MODEL* GetModel(ModelType type, NAME_VIEW name) override;
    int32_t GetClassId() const override { return ModelClassId<EXPANDED_DATETIME_MODEL>(); }
    // Tells only the child of the part that changed.
    void SetValue(DATETIMETYPE value) override;

    DATETYPE GetDate() { return GetValue().GetDate(); }
    TIMETYPE GetTime() { return GetValue().GetTime(); }
    void SetDate(const DATETYPE& date) { SetValue(DATETIMETYPE(date, GetTime())); }
    void SetTime(const TIMETYPE& time) { SetValue(DATETIMETYPE(GetDate(), time)); }
    void AssignFrom(DATETIME_MODEL* model)
    {
        if (model != nullptr)
            SetValue(model->GetValue());
    }

private:
    class DATE_PART;
    class TIME_PART;
    DATE_MODEL* mDate = nullptr;
    TIME_MODEL* mTime = nullptr;
    // Set while SetValue tells its viewers: which parts changed.
    bool mInSetValue = false;
    bool mDateChanged = false;
    bool mTimeChanged = false;
};

class GENERIC_MODEL : public UNTYPED_MODEL
{
public:
    explicit GENERIC_MODEL(MODEL* realModel = nullptr) : mRealModel(realModel) {}

    // An own child (the rest resolved in it), else the real model's.
    MODEL* GetModel(ModelType type, NAME_VIEW path) override;
    int32_t GetClassId() const override { return ModelClassId<GENERIC_MODEL>(); }
    // Through a generic real model to its real model; another concrete type
    // than asked is reported and returned all the same.
    MODEL* GetRealModel(ModelType type) override;

    void SetRealModel(MODEL* model) { mRealModel = model; }
    // Null removes the entry of that name.
    void SetChild(MODEL* model, NAME_VIEW name);

private:
    MODEL* mRealModel;
    std::map<std::string, MODEL*> mChildren;
};
