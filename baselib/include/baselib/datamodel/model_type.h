// Typed value models: the leaves of a model tree, each holding (or giving
// access to) one value of one type and telling its viewers only of real
// changes.
//
//   BOOL_MODEL ... GCOOR_MODEL     the interface of one value type
//   TYPED_MODEL<T>                 a stored value with change handler, a lazy
//                                  "valid" child and a read-only flag
//   SIMPLE_BOOL_MODEL              the minimal stored boolean ("valid" child)
//   BOUND_..._MODEL                a value read and written through an owner
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datamodel/gcoor.h"
#include "baselib/datamodel/model.h"
#include "baselib/datamodel/model_handlers.h"
#include "baselib/datamodel/packed_ptr_w_flags.h"
#include "baselib/datetime/datetime.h"
#include "baselib/functor.h"

// Strings travel by const reference, every other value type by value.
template <class T>
using MODEL_PARAM = std::conditional_t<std::is_same_v<T, CSTRING> || std::is_same_v<T, WSTRING>, const T&, T>;

// The interface of the models of one value type. Its defaults: no children,
// always valid, nothing to enumerate.
template <class T, ModelType TYPE> class MODEL_OF_TYPE : public MODEL
{
public:
    using value_type = T;
    using param_type = MODEL_PARAM<T>;
    static constexpr ModelType MODEL_TYPE = TYPE;

    void NotifyChange() override { NotifyViewers(); }
    MODEL* GetModel(ModelType, NAME_VIEW) override { return nullptr; }
    ModelType GetType() const override { return TYPE; }
    bool IsValid() override { return true; }
    void SetValid(bool) override {}
    MODEL_ENUMERATOR* CreateEnumerator() override { return nullptr; }
    int32_t GetClassId() const override { return ModelClassId<MODEL_OF_TYPE>(); }

    // The model that holds the value: this one.
    virtual MODEL* GetRealModel(ModelType) { return this; }
    virtual T GetValue() = 0;
    virtual void SetValue(param_type value) = 0;
};

class BOOL_MODEL : public MODEL_OF_TYPE<bool, BOOL_MODEL_TYPE>
{
};
class QWORD_MODEL : public MODEL_OF_TYPE<int64_t, QWORD_MODEL_TYPE>
{
};
class DOUBLE_MODEL : public MODEL_OF_TYPE<double, DOUBLE_MODEL_TYPE>
{
};
class STR_MODEL : public MODEL_OF_TYPE<CSTRING, STR_MODEL_TYPE>
{
};
class WSTR_MODEL : public MODEL_OF_TYPE<WSTRING, WSTR_MODEL_TYPE>
{
};
class DATE_MODEL : public MODEL_OF_TYPE<DATETYPE, DATE_MODEL_TYPE>
{
};
class DATETIME_MODEL : public MODEL_OF_TYPE<DATETIMETYPE, DATETIME_MODEL_TYPE>
{
};
class TIME_MODEL : public MODEL_OF_TYPE<TIMETYPE, TIME_MODEL_TYPE>
{
};
class TIMESPAN_MODEL : public MODEL_OF_TYPE<TIMESPANTYPE, TIMESPAN_MODEL_TYPE>
{
};
class GCOOR_MODEL : public MODEL_OF_TYPE<GCOOR, GCOOR_MODEL_TYPE>
{
};

// The integer interface, with a range that every integer model in the system
// leaves at the full 32 bits.
class INT_MODEL : public MODEL_OF_TYPE<int32_t, INT_MODEL_TYPE>
{
public:
    int32_t GetClassId() const override { return ModelClassId<INT_MODEL>(); }
    virtual int32_t GetMin() { return INT32_MIN; }
    virtual int32_t GetMax() { return INT32_MAX; }
    virtual void SetRange(int32_t min, int32_t max) {}
};

// The interface of a value type: MODEL_INTERFACE<int32_t> is INT_MODEL.
template <class T> struct MODEL_INTERFACE_OF;
template <> struct MODEL_INTERFACE_OF<bool>
{
    using type = BOOL_MODEL;
};
template <> struct MODEL_INTERFACE_OF<int32_t>
{
    using type = INT_MODEL;
};
template <> struct MODEL_INTERFACE_OF<int64_t>
{
    using type = QWORD_MODEL;
};
template <> struct MODEL_INTERFACE_OF<double>
{
    using type = DOUBLE_MODEL;
};
template <> struct MODEL_INTERFACE_OF<CSTRING>
{
    using type = STR_MODEL;
};
template <> struct MODEL_INTERFACE_OF<WSTRING>
{
    using type = WSTR_MODEL;
};
template <> struct MODEL_INTERFACE_OF<DATETYPE>
{
    using type = DATE_MODEL;
};
template <> struct MODEL_INTERFACE_OF<DATETIMETYPE>
{
    using type = DATETIME_MODEL;
};
template <> struct MODEL_INTERFACE_OF<TIMETYPE>
{
    using type = TIME_MODEL;
};
template <> struct MODEL_INTERFACE_OF<TIMESPANTYPE>
{
    using type = TIMESPAN_MODEL;
};
template <> struct MODEL_INTERFACE_OF<GCOOR>
{
    using type = GCOOR_MODEL;
};
template <class T> using MODEL_INTERFACE = typename MODEL_INTERFACE_OF<T>::type;

// A stored boolean that notifies only when its value changes; the "valid"
// child of leaf models.
class SIMPLE_BOOL_MODEL : public BOOL_MODEL
{
public:
    explicit SIMPLE_BOOL_MODEL(bool value = false) : mValue(value) {}
    int32_t GetClassId() const override { return ModelClassId<SIMPLE_BOOL_MODEL>(); }
    bool GetValue() override { return mValue; }
    void SetValue(bool value) override;

private:
    bool mValue;
};

// The "valid" child of a leaf model, created on first need and held in a
// pointer with flags whose flag bits belong to the owner.
//   GetModel: the child for the name "valid" (created with true), else null;
//   IsValid: true without a child, else its value;
//   SetValid: true without a child does nothing; else the child is set.
// Owner-held flag bit 0 tells whether the child is owned (see the owners).
namespace model_valid
{
MODEL* GetChild(packed_ptr_w_flags<BOOL_MODEL>& valid, NAME_VIEW name);
bool IsValid(const packed_ptr_w_flags<BOOL_MODEL>& valid);
void SetValid(packed_ptr_w_flags<BOOL_MODEL>& valid, bool value);
} // namespace model_valid

// A stored value of type T: with its change handler (called before the
// viewers), its lazily made "valid" child and its read-only flag.
template <class T> class TYPED_MODEL : public MODEL_INTERFACE<T>
{
public:
    using param_type = MODEL_PARAM<T>;

    TYPED_MODEL() = default;
    explicit TYPED_MODEL(param_type value) : mValue(value) {}
    ~TYPED_MODEL() override
    {
        delete mChangeHandler;
        delete mValid.get();
    }

    void NotifyChange() override
    {
        if (mChangeHandler != nullptr)
            mChangeHandler->Call();
        this->NotifyViewers();
    }
    // Only "valid" (exactly), whatever the type asked.
    MODEL* GetModel(ModelType, NAME_VIEW name) override { return model_valid::GetChild(mValid, name); }
    bool IsValid() override { return model_valid::IsValid(mValid); }
    // Tells the "valid" child's viewers, not this model's.
    void SetValid(bool valid) override { model_valid::SetValid(mValid, valid); }

    T GetValue() override { return mValue; }
    // A read-only model is reported and keeps its value.
    void SetValue(param_type value) override
    {
        if (IsReadOnly())
        {
            ASSERT(!IsReadOnly());
            return;
        }
        StoreAndNotify(value);
    }

    virtual bool IsReadOnly() { return mValid.get_flag0(); }
    // No notification.
    virtual void SetReadOnly(bool readOnly) { mValid.set_flag0(readOnly); }

    // Stores value and notifies when it differs from the stored one, without
    // the read-only check (for owners that keep this model inside
    // themselves); whether it changed.
    bool StoreAndNotify(param_type value)
    {
        if (!Changed(mValue, value))
            return false;
        mValue = value;
        NotifyChange();
        return true;
    }

    // Integer models: stores a different value without telling anybody;
    // whether it changed.
    bool StoreValue(int32_t value) requires std::is_same_v<T, int32_t>
    {
        if (mValue == value)
            return false;
        mValue = value;
        return true;
    }

    // Takes ownership of handler (null clears), deleting the one held so far.
    void SetChangeHandler(FUNCTOR_BASE* handler)
    {
        if (handler == mChangeHandler)
            return;
        delete mChangeHandler;
        mChangeHandler = handler;
    }
    // Keeps handler beside the one held: the old is called first.
    void AddChangeHandler(FUNCTOR_BASE* handler);
    FUNCTOR_BASE* GetChangeHandler() const { return mChangeHandler; }

    TYPED_MODEL(const TYPED_MODEL&) = delete;
    TYPED_MODEL& operator=(const TYPED_MODEL&) = delete;

private:
    // NaN never equals itself, so a NaN always counts as a change; 0.0 and
    // -0.0 compare equal, so they do not.
    static bool Changed(const T& stored, const T& value) { return !(stored == value); }

    FUNCTOR_BASE* mChangeHandler = nullptr;
    // The "valid" child; flag bit 0 is the read-only flag, bit 1 stays 0.
    packed_ptr_w_flags<BOOL_MODEL> mValid;
    T mValue{};
};

using BOOL_TYPED_MODEL = TYPED_MODEL<bool>;
using INT_TYPED_MODEL = TYPED_MODEL<int32_t>;
using QWORD_TYPED_MODEL = TYPED_MODEL<int64_t>;
using DOUBLE_TYPED_MODEL = TYPED_MODEL<double>;
using STR_TYPED_MODEL = TYPED_MODEL<CSTRING>;
using WSTR_TYPED_MODEL = TYPED_MODEL<WSTRING>;
using DATE_TYPED_MODEL = TYPED_MODEL<DATETYPE>;
using DATETIME_TYPED_MODEL = TYPED_MODEL<DATETIMETYPE>;
using TIME_TYPED_MODEL = TYPED_MODEL<TIMETYPE>;
using TIMESPAN_TYPED_MODEL = TYPED_MODEL<TIMESPANTYPE>;
using GCOOR_TYPED_MODEL = TYPED_MODEL<GCOOR>;

// Bound models keep no value: they read and write it through a getter and an
// optional setter of an owner, which creates them and deletes them before it
// dies. Without an owner they read the type's default and ignore SetValue.
template <class OWNER, class T> class BOUND_MODEL : public MODEL_INTERFACE<T>
{
public:
    using param_type = MODEL_PARAM<T>;
    using GETTER = std::function<T(OWNER&)>;
    using SETTER = std::function<void(OWNER&, param_type)>;

    // getter and setter may be member functions of OWNER (const or not).
    BOUND_MODEL(OWNER* owner, GETTER getter, SETTER setter = nullptr)
        : mOwner(owner), mGetter(std::move(getter)), mSetter(std::move(setter))
    {
    }

    T GetValue() override { return mOwner != nullptr && mGetter ? mGetter(*mOwner) : T{}; }
    // Calls the setter and notifies only when the value differs.
    void SetValue(param_type value) override
    {
        if (mOwner == nullptr || !mSetter)
            return;
        if (GetValue() == value)
            return;
        mSetter(*mOwner, value);
        this->NotifyChange();
    }

private:
    OWNER* mOwner;
    GETTER mGetter;
    SETTER mSetter;
};

template <class OWNER> using BOUND_BOOL_MODEL = BOUND_MODEL<OWNER, bool>;
template <class OWNER> using BOUND_INT_MODEL = BOUND_MODEL<OWNER, int32_t>;
template <class OWNER> using BOUND_DATE_MODEL = BOUND_MODEL<OWNER, DATETYPE>;
template <class OWNER> using BOUND_TIME_MODEL = BOUND_MODEL<OWNER, TIMETYPE>;

// A bound integer whose validity is a bound boolean of the same owner, which
// is also its "valid" child.
template <class OWNER> class BOUND_INT_MODEL_WITH_VALID : public BOUND_INT_MODEL<OWNER>
{
public:
    BOUND_INT_MODEL_WITH_VALID(OWNER* owner, typename BOUND_INT_MODEL<OWNER>::GETTER getter,
                               typename BOUND_BOOL_MODEL<OWNER>::GETTER validGetter,
                               typename BOUND_INT_MODEL<OWNER>::SETTER setter = nullptr,
                               typename BOUND_BOOL_MODEL<OWNER>::SETTER validSetter = nullptr)
        : BOUND_INT_MODEL<OWNER>(owner, std::move(getter), std::move(setter)),
          mValid(owner, std::move(validGetter), std::move(validSetter))
    {
    }

    MODEL* GetModel(ModelType, NAME_VIEW name) override
    {
        return name == NAME_VIEW("valid") ? &mValid : nullptr;
    }
    bool IsValid() override { return mValid.GetValue(); }
    void SetValid(bool valid) override { mValid.SetValue(valid); }
    // Own viewers first, then the "valid" child's.
    void NotifyChange() override
    {
        this->NotifyViewers();
        mValid.NotifyChange();
    }

private:
    BOUND_BOOL_MODEL<OWNER> mValid;
};

// ---------------------------------------------------------------- implementation

template <class T> void TYPED_MODEL<T>::AddChangeHandler(FUNCTOR_BASE* handler)
{
    if (handler == nullptr)
        return;
    if (mChangeHandler == nullptr)
        mChangeHandler = handler;
    else
        mChangeHandler = new PAIR_HANDLER(mChangeHandler, handler);
}
