// Call models: models that stand for an action. Calling one runs a bound
// native function with the arguments of an argument list, after checking
// their number against the function's range.
//
//   CALL_ARGS            the argument list interface (typed getters)
//   EMPTY_CALL_ARGS      no arguments
//   TEXT_CALL_ARGS       one narrow string
//   CALL_MODEL           the call-model interface, with its "valid" child
//   CALL_BINDER          the bound function behind a BOUND_CALL_MODEL
//   BOUND_CALL_MODEL     a call model that owns its binder
//   MakeCallModel        binds a member or a context function
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datamodel/gcoor.h"
#include "baselib/datamodel/model.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/datamodel/packed_ptr_w_flags.h"
#include "baselib/datetime/datetime.h"

class MULTI_MODEL;

// The type codes of call arguments (GetArgType): 270 minus the position of
// the type's getter in CALL_ARGS.
enum CALL_ARG_TYPE : int32_t
{
    CALL_ARG_NONE = 0,
    CALL_ARG_BOOL = 269,
    CALL_ARG_WSTRING = 268,
    CALL_ARG_DATE = 267,
    CALL_ARG_DATETIME = 266,
    CALL_ARG_TIME = 265,
    CALL_ARG_TIMESPAN = 264,
    CALL_ARG_GCOOR = 263,
    CALL_ARG_DOUBLE = 262,
    CALL_ARG_MODEL = 261,
    CALL_ARG_CSTRING = 260,
    CALL_ARG_INT64 = 259,
    CALL_ARG_UINT32 = 258,
    CALL_ARG_INT32 = 257,
};

// An argument list, made by the caller for one call. Each getter answers true
// and fills out when argument index exists and has (or converts to) that
// type. The setters are optional: the defaults report and store nothing.
class CALL_ARGS
{
public:
    virtual ~CALL_ARGS() = default;

    virtual bool GetArg(int32_t index, bool& out) { return false; }
    virtual bool GetArg(int32_t index, WSTRING& out) { return false; }
    virtual bool GetArg(int32_t index, DATETYPE& out) { return false; }
    virtual bool GetArg(int32_t index, DATETIMETYPE& out) { return false; }
    virtual bool GetArg(int32_t index, TIMETYPE& out) { return false; }
    virtual bool GetArg(int32_t index, TIMESPANTYPE& out) { return false; }
    virtual bool GetArg(int32_t index, GCOOR& out) { return false; }
    virtual bool GetArg(int32_t index, double& out) { return false; }
    virtual bool GetArg(int32_t index, MODEL*& out) { return false; }
    virtual bool GetArg(int32_t index, CSTRING& out) { return false; }
    virtual bool GetArg(int32_t index, int64_t& out) { return false; }
    virtual bool GetArg(int32_t index, uint32_t& out) { return false; }
    virtual bool GetArg(int32_t index, int32_t& out) { return false; }

    virtual void SetArg(int32_t index, bool value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const WSTRING& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const DATETYPE& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const DATETIMETYPE& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const TIMETYPE& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const TIMESPANTYPE& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const GCOOR& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const double& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, MODEL* value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, const CSTRING& value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, int64_t value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, uint32_t value) { SetNotImplemented(); }
    virtual void SetArg(int32_t index, int32_t value) { SetNotImplemented(); }
    // A text would otherwise choose the bool setter.
    void SetArg(int32_t index, const char* value) = delete;

    virtual int32_t GetCount() = 0;

private:
    static void SetNotImplemented();
};

// No arguments.
class EMPTY_CALL_ARGS : public CALL_ARGS
{
public:
    int32_t GetCount() override { return 0; }
};

// One narrow string. Asking argument 0 as another type is reported.
class TEXT_CALL_ARGS : public CALL_ARGS
{
public:
    explicit TEXT_CALL_ARGS(const CSTRING& text) : mText(text) {}

    bool GetArg(int32_t index, CSTRING& out) override;
    bool GetArg(int32_t index, bool& out) override { return WrongType(index); }
    bool GetArg(int32_t index, WSTRING& out) override { return WrongType(index); }
    bool GetArg(int32_t index, DATETYPE& out) override { return WrongType(index); }
    bool GetArg(int32_t index, DATETIMETYPE& out) override { return WrongType(index); }
    bool GetArg(int32_t index, TIMETYPE& out) override { return WrongType(index); }
    bool GetArg(int32_t index, TIMESPANTYPE& out) override { return WrongType(index); }
    bool GetArg(int32_t index, GCOOR& out) override { return WrongType(index); }
    bool GetArg(int32_t index, double& out) override { return WrongType(index); }
    bool GetArg(int32_t index, MODEL*& out) override { return WrongType(index); }
    bool GetArg(int32_t index, int64_t& out) override { return WrongType(index); }
    bool GetArg(int32_t index, uint32_t& out) override { return WrongType(index); }
    bool GetArg(int32_t index, int32_t& out) override { return WrongType(index); }
    int32_t GetCount() override { return 1; }

private:
    static bool WrongType(int32_t index);
    CSTRING mText;
};

// The call-model interface. Its "valid" child tells callers whether the
// action is currently possible; calling an invalid call model still calls.
class CALL_MODEL : public MODEL
{
public:
    ~CALL_MODEL() override;

    void NotifyChange() override { NotifyViewers(); }
    // Only "valid", created on first request with the value true.
    MODEL* GetModel(ModelType type, NAME_VIEW name) override;
    ModelType GetType() const override { return CALL_MODEL_TYPE; }
    bool IsValid() override;
    void SetValid(bool valid) override;
    MODEL_ENUMERATOR* CreateEnumerator() override { return nullptr; }
    int32_t GetClassId() const override { return ModelClassId<CALL_MODEL>(); }

    // Checks the number of arguments (reported, the call goes ahead) and
    // calls; the function's integer result (0 for none).
    virtual int32_t Call(CALL_ARGS& arguments) = 0;
    virtual int32_t GetMaxArgs() = 0;
    virtual int32_t GetMinArgs() = 0;
    // The type code of argument index.
    virtual int32_t GetArgType(int32_t index) = 0;
    // The preset value of argument index, or null.
    virtual const void* GetDefaultArg(int32_t index) = 0;

    // Takes model as the valid child without owning it; an owned child held
    // so far is deleted.
    void SetExternalValid(BOOL_MODEL* model);

protected:
    CALL_MODEL() = default;

private:
    // Flag bit 0: the child came from outside and is not owned.
    packed_ptr_w_flags<BOOL_MODEL> mValid;
};

// The bound native function behind a BOUND_CALL_MODEL, owned by it. The
// bound object must outlive the binder.
class CALL_BINDER
{
public:
    // {maximum, minimum} argument counts.
    struct ARG_RANGE
    {
        uint16_t max;
        uint16_t min;
    };

    virtual ~CALL_BINDER() = default;
    virtual ARG_RANGE GetArgRange() = 0;
    // Reads each argument with its type's getter (a missing one leaves the
    // zero value or the preset) and calls the function.
    virtual int32_t Invoke(CALL_ARGS& arguments) = 0;
    // Past the last argument: reported, 0.
    virtual int32_t GetArgType(int32_t index) = 0;
    virtual const void* GetDefaultArg(int32_t index) { return nullptr; }

protected:
    static int32_t NoSuchArg();
};

class BOUND_CALL_MODEL : public CALL_MODEL
{
public:
    // Valid; the valid child is made on demand.
    explicit BOUND_CALL_MODEL(CALL_BINDER* binder) : mBinder(binder) {}
    // Invalid from the start when valid is false.
    BOUND_CALL_MODEL(CALL_BINDER* binder, bool valid);
    // With an external valid model, not owned.
    BOUND_CALL_MODEL(CALL_BINDER* binder, BOOL_MODEL* externalValid);
    // Added to parent under name (not owned by the parent).
    BOUND_CALL_MODEL(CALL_BINDER* binder, MULTI_MODEL* parent, NAME_VIEW name);
    ~BOUND_CALL_MODEL() override { delete mBinder; }

    int32_t Call(CALL_ARGS& arguments) override;
    int32_t GetMaxArgs() override;
    int32_t GetMinArgs() override;
    int32_t GetArgType(int32_t index) override;
    const void* GetDefaultArg(int32_t index) override;

    // No arguments for an empty text, else the text as the one argument.
    int32_t CallWithText(const CSTRING& text);

private:
    CALL_BINDER* mBinder;
};

// ---------------------------------------------------------------- binders

namespace call_detail
{
// The integer result of the call, 0 for a function without one.
template <class OBJECT, class MEMBER, class... A>
int32_t CallMember(OBJECT* object, MEMBER member, A&... args)
{
    using R = decltype((object->*member)(args...));
    if constexpr (std::is_void_v<R>)
    {
        (object->*member)(args...);
        return 0;
    }
    else
        return int32_t((object->*member)(args...));
}
template <class R, class FUNCTION, class CONTEXT>
int32_t CallFunction(FUNCTION function, CONTEXT* context, int32_t value)
{
    if constexpr (std::is_void_v<R>)
    {
        function(context, value);
        return 0;
    }
    else
        return int32_t(function(context, value));
}
} // namespace call_detail

// A member function of an object, no arguments. {0, 0}.
template <class OBJECT, class MEMBER> class MEMBER_CALL_BINDER0 : public CALL_BINDER
{
public:
    MEMBER_CALL_BINDER0(OBJECT* object, MEMBER member) : mObject(object), mMember(member) {}
    ARG_RANGE GetArgRange() override { return {0, 0}; }
    int32_t Invoke(CALL_ARGS&) override { return call_detail::CallMember(mObject, mMember); }
    int32_t GetArgType(int32_t) override { return NoSuchArg(); }

private:
    OBJECT* mObject;
    MEMBER mMember;
};

// A member function taking three narrow strings. {3, 3}.
template <class OBJECT, class MEMBER> class MEMBER_CALL_BINDER3S : public CALL_BINDER
{
public:
    MEMBER_CALL_BINDER3S(OBJECT* object, MEMBER member) : mObject(object), mMember(member) {}
    ARG_RANGE GetArgRange() override { return {3, 3}; }
    int32_t Invoke(CALL_ARGS& arguments) override
    {
        CSTRING a, b, c;
        arguments.GetArg(0, a);
        arguments.GetArg(1, b);
        arguments.GetArg(2, c);
        return call_detail::CallMember(mObject, mMember, a, b, c);
    }
    int32_t GetArgType(int32_t index) override
    {
        return index >= 0 && index < 3 ? CALL_ARG_CSTRING : NoSuchArg();
    }

private:
    OBJECT* mObject;
    MEMBER mMember;
};

// A member function taking one 32-bit integer: {1, 1}; with a preset used
// when the call passes no argument: {1, 0}.
template <class OBJECT, class MEMBER> class MEMBER_CALL_BINDER1I : public CALL_BINDER
{
public:
    MEMBER_CALL_BINDER1I(OBJECT* object, MEMBER member) : mObject(object), mMember(member) {}
    MEMBER_CALL_BINDER1I(OBJECT* object, MEMBER member, int32_t preset)
        : mObject(object), mMember(member), mPreset(preset), mHasPreset(true)
    {
    }
    ARG_RANGE GetArgRange() override { return {1, uint16_t(mHasPreset ? 0 : 1)}; }
    int32_t Invoke(CALL_ARGS& arguments) override
    {
        int32_t value = 0;
        if (!arguments.GetArg(0, value) && mHasPreset)
            value = mPreset;
        return call_detail::CallMember(mObject, mMember, value);
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? CALL_ARG_INT32 : NoSuchArg(); }
    const void* GetDefaultArg(int32_t index) override
    {
        return mHasPreset && index == 0 ? &mPreset : nullptr;
    }

private:
    OBJECT* mObject;
    MEMBER mMember;
    int32_t mPreset = 0;
    bool mHasPreset = false;
};

// A plain function taking a context pointer (fixed when made) and one 32-bit
// integer. {1, 1}.
template <class CONTEXT, class R> class CONTEXT_CALL_BINDER1I : public CALL_BINDER
{
public:
    using FUNCTION = R (*)(CONTEXT* context, int32_t value);
    CONTEXT_CALL_BINDER1I(CONTEXT* context, FUNCTION function) : mContext(context), mFunction(function) {}
    ARG_RANGE GetArgRange() override { return {1, 1}; }
    int32_t Invoke(CALL_ARGS& arguments) override
    {
        int32_t value = 0;
        arguments.GetArg(0, value);
        if (mFunction == nullptr)
            return 0;
        return call_detail::CallFunction<R>(mFunction, mContext, value);
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? CALL_ARG_INT32 : NoSuchArg(); }

private:
    CONTEXT* mContext;
    FUNCTION mFunction;
};

// ---------------------------------------------------------------- makers
// Each returns a new call model owned by the caller. A member may be const.

template <class OBJECT, class C, class R> BOUND_CALL_MODEL* MakeCallModel(OBJECT* object, R (C::*function)())
{
    return new BOUND_CALL_MODEL(new MEMBER_CALL_BINDER0<OBJECT, R (C::*)()>(object, function));
}
template <class OBJECT, class C, class R>
BOUND_CALL_MODEL* MakeCallModel(OBJECT* object, R (C::*function)() const)
{
    return new BOUND_CALL_MODEL(new MEMBER_CALL_BINDER0<OBJECT, R (C::*)() const>(object, function));
}

template <class OBJECT, class C, class R, class A1, class A2, class A3>
requires std::is_same_v<std::decay_t<A1>, CSTRING> && std::is_same_v<std::decay_t<A2>, CSTRING> &&
    std::is_same_v<std::decay_t<A3>, CSTRING>
        BOUND_CALL_MODEL* MakeCallModel(OBJECT* object, R (C::*function)(A1, A2, A3))
{
    return new BOUND_CALL_MODEL(new MEMBER_CALL_BINDER3S<OBJECT, R (C::*)(A1, A2, A3)>(object, function));
}

template <class OBJECT, class C, class R>
BOUND_CALL_MODEL* MakeCallModel(OBJECT* object, R (C::*function)(int32_t))
{
    return new BOUND_CALL_MODEL(new MEMBER_CALL_BINDER1I<OBJECT, R (C::*)(int32_t)>(object, function));
}

template <class CONTEXT, class R>
BOUND_CALL_MODEL* MakeCallModel(CONTEXT* context, R (*function)(CONTEXT*, int32_t))
{
    return new BOUND_CALL_MODEL(new CONTEXT_CALL_BINDER1I<CONTEXT, R>(context, function));
}

// The optional-integer binder alone (preset used when no argument is given),
// for owners that wrap it in a call model of their own.
template <class OBJECT, class C, class R>
CALL_BINDER* MakeCallBinder(OBJECT* object, R (C::*function)(int32_t), int32_t preset)
{
    return new MEMBER_CALL_BINDER1I<OBJECT, R (C::*)(int32_t)>(object, function, preset);
}
