/*
 * Models that show one value as several smaller ones, or that route paths to other models. The bit
 * mask has a bool child per bit and carries changes both ways, while the date-time has a date and
 * a time part that read and write through it. Both make their children on first request and own
 * them, and both hold a flag during an update so that callbacks know where the change came from.
 * The generic model looks a path up among its named children first and passes what it does not
 * find to the real model behind it.
 */
#include "baselib/datamodel/derived_models.h"

#include "baselib/datamodel/model_handlers.h"
#include "baselib/object_system/report.h"

// ---------------------------------------------------------------- BITMASK_MODEL

BITMASK_MODEL::~BITMASK_MODEL()
{
    // The map is emptied before the models are deleted, so code that runs during a deletion does
    // not find dead entries in mBits.
    std::map<int32_t, BOOL_TYPED_MODEL*> bits;
    bits.swap(mBits);
    for (auto& [bit, model] : bits)
        delete model;
}

void BITMASK_MODEL::NotifyChange()
{
    // The bits are brought in line before the mask's own viewers are told, so a viewer that reads
    // a bit sees the new state.
    SyncBits();
    TYPED_MODEL<int32_t>::NotifyChange();
}

void BITMASK_MODEL::SetValue(int32_t value)
{
    if (value < 0)
        OBJSYS_REPORT("Value >= 0");
    TYPED_MODEL<int32_t>::SetValue(value);
}

void BITMASK_MODEL::SyncBits()
{
    // Setting a bit model can call back into OnBitChanged; the flag makes it return at once, as
    // the mask already holds the right value.
    mUpdating = true;
    const uint32_t mask = uint32_t(GetValue());
    for (auto& [bit, model] : mBits)
    {
        const bool set = ((mask >> bit) & 1u) != 0;
        if (model->GetValue() != set)
            model->SetValue(set);
    }
    mUpdating = false;
}

void BITMASK_MODEL::OnBitChanged()
{
    if (mUpdating)
        return;
    // The handler is not told which bit changed, so the first bit model that disagrees with the
    // mask is taken as the one. With a mask of 5 and bit 1 just turned on, 5 ^ 2 stores 7.
    const uint32_t mask = uint32_t(GetValue());
    for (auto& [bit, model] : mBits)
    {
        const bool set = ((mask >> bit) & 1u) != 0;
        if (model->GetValue() != set)
        {
            SetValue(int32_t(mask ^ (1u << bit)));
            NotifyChange();
            return;
        }
    }
}

void BITMASK_MODEL::SetBitNames(const CSTRING& names)
{
    CSTRING rest(names);
    int32_t bit = 0;
    while (!rest.IsEmpty())
    {
        // An empty token still uses up a bit: "a||c" gives "a" bit 0 and "c" bit 2, leaving bit 1
        // without a name.
        const CSTRING token = rest.SplitFirst("|,:");
        if (!token.IsEmpty())
            mNames[std::string(token.c_str())] = bit;
        ++bit;
    }
}

BOOL_TYPED_MODEL* BITMASK_MODEL::GetBitModel(int32_t bit)
{
    // Bit 31 is left out because it is the sign bit of the int32_t value, which is expected to be
    // non-negative.
    if (bit < 0 || bit > 30)
        return nullptr;
    auto it = mBits.find(bit);
    if (it != mBits.end())
        return it->second;
    // The model starts with the mask's present bit before the handler is attached, so making it
    // does not write back to the mask.
    auto* model = new BOOL_TYPED_MODEL(((uint32_t(GetValue()) >> bit) & 1u) != 0);
    model->SetChangeHandler(new MEMBER_HANDLER<BITMASK_MODEL>(this, &BITMASK_MODEL::OnBitChanged));
    mBits[bit] = model;
    return model;
}

MODEL* BITMASK_MODEL::GetModel(ModelType, NAME_VIEW path)
{
    // The head is a bit number, as in "@3" for bit 3, or a name from SetBitNames. Anything after
    // the first dot is ignored.
    NAME_VIEW head, rest;
    path.SplitAt('.', head, rest);
    if (head.length() > 0 && head[0] == '@')
    {
        int32_t bit = 0;
        return head.Substr(1).ToInt(bit) ? GetBitModel(bit) : nullptr;
    }
    const auto it =
        mNames.find(std::string(head.data() != nullptr ? head.data() : "", size_t(head.length())));
    return it != mNames.end() ? GetBitModel(it->second) : nullptr;
}

// ---------------------------------------------------------------- EXPANDED_DATETIME_MODEL

// The parts read and write through the owner, whose SetValue tells them.
class EXPANDED_DATETIME_MODEL::DATE_PART : public DATE_MODEL
{
public:
    explicit DATE_PART(EXPANDED_DATETIME_MODEL* owner) : mOwner(owner) {}
    DATETYPE GetValue() override { return mOwner->GetDate(); }
    void SetValue(DATETYPE value) override { mOwner->SetDate(value); }

private:
    EXPANDED_DATETIME_MODEL* mOwner;
};

class EXPANDED_DATETIME_MODEL::TIME_PART : public TIME_MODEL
{
public:
    explicit TIME_PART(EXPANDED_DATETIME_MODEL* owner) : mOwner(owner) {}
    TIMETYPE GetValue() override { return mOwner->GetTime(); }
    void SetValue(TIMETYPE value) override { mOwner->SetTime(value); }

private:
    EXPANDED_DATETIME_MODEL* mOwner;
};

EXPANDED_DATETIME_MODEL::~EXPANDED_DATETIME_MODEL()
{
    delete mDate;
    delete mTime;
}

void EXPANDED_DATETIME_MODEL::NotifyChange()
{
    // Inside SetValue it is known which parts differ, so moving from 10:00 to 11:00 on one day
    // tells the time part only. Otherwise the cause is unknown and both parts are told.
    if (mInSetValue)
    {
        if (mDate != nullptr && mDateChanged)
            mDate->NotifyChange();
        if (mTime != nullptr && mTimeChanged)
            mTime->NotifyChange();
    }
    else
    {
        if (mTime != nullptr)
            mTime->NotifyChange();
        if (mDate != nullptr)
            mDate->NotifyChange();
    }
    TYPED_MODEL<DATETIMETYPE>::NotifyChange();
}

void EXPANDED_DATETIME_MODEL::SetValue(DATETIMETYPE value)
{
    if (IsReadOnly())
    {
        ASSERT(!IsReadOnly());
        return;
    }
    const DATETIMETYPE old = GetValue();
    if (old == value)
        return;
    // The differences must be worked out before the store, because the old value is gone
    // afterwards and NotifyChange relies on these flags while mInSetValue is set.
    mDateChanged = !(old.GetDate() == value.GetDate());
    mTimeChanged = !(old.GetTime() == value.GetTime());
    mInSetValue = true;
    StoreAndNotify(value);
    mInSetValue = false;
}

MODEL* EXPANDED_DATETIME_MODEL::GetModel(ModelType type, NAME_VIEW name)
{
    if (name == NAME_VIEW("time"))
    {
        if (type != TIME_MODEL_TYPE && type != GENERIC_MODEL_TYPE)
            OBJSYS_REPORT("ModelType == TIME_MODEL_TYPE || ModelType == GENERIC_MODEL_TYPE");
        // The part stays with this model until its destruction, so later requests get the same
        // pointer.
        if (mTime == nullptr)
            mTime = new TIME_PART(this);
        return mTime;
    }
    if (name == NAME_VIEW("date"))
    {
        if (type != DATE_MODEL_TYPE && type != GENERIC_MODEL_TYPE)
            OBJSYS_REPORT("ModelType == DATE_MODEL_TYPE || ModelType == GENERIC_MODEL_TYPE");
        if (mDate == nullptr)
            mDate = new DATE_PART(this);
        return mDate;
    }
    return TYPED_MODEL<DATETIMETYPE>::GetModel(type, name);
}

// ---------------------------------------------------------------- GENERIC_MODEL

MODEL* GENERIC_MODEL::GetRealModel(ModelType type)
{
    // A generic model behind this one is asked in turn, so nested generic models are unwrapped
    // until a real one or null is reached.
    if (mRealModel != nullptr && mRealModel->GetType() == GENERIC_MODEL_TYPE)
    {
        UNTYPED_MODEL* generic = dynamic_cast<UNTYPED_MODEL*>(mRealModel);
        return generic != nullptr ? generic->GetRealModel(type) : nullptr;
    }
    if (type != GENERIC_MODEL_TYPE && (mRealModel == nullptr || type != mRealModel->GetType()))
        OBJSYS_REPORT("ModelType == GENERIC_MODEL_TYPE || !mRealModel || ModelType == mRealModel->GetType()");
    // A type mismatch is reported but the model is returned all the same;
    // CURRENT_ITEM_MODEL::Resolve, for one, compares the type itself.
    return mRealModel;
}

MODEL* GENERIC_MODEL::GetModel(ModelType type, NAME_VIEW path)
{
    NAME_VIEW head, rest;
    path.SplitAt('.', head, rest);
    const auto it =
        mChildren.find(std::string(head.data() != nullptr ? head.data() : "", size_t(head.length())));
    if (it != mChildren.end())
    {
        MODEL* child = it->second;
        if (!rest.empty())
            return child->GetModel(type, rest);
        if (type != GENERIC_MODEL_TYPE && child->GetType() != GENERIC_MODEL_TYPE && child->GetType() != type)
            return nullptr;
        return child;
    }
    // The real model gets the whole path, a child only what follows its name: for "a.b", a child
    // "a" is asked for "b", but without one the real model is asked for "a.b".
    return mRealModel != nullptr ? mRealModel->GetModel(type, path) : nullptr;
}

void GENERIC_MODEL::SetChild(MODEL* model, NAME_VIEW name)
{
    const std::string key(name.data() != nullptr ? name.data() : "", size_t(name.length()));
    // A null model removes the name; neither this nor replacing an entry deletes the child that
    // was there.
    if (model == nullptr)
        mChildren.erase(key);
    else
        mChildren[key] = model;
}
