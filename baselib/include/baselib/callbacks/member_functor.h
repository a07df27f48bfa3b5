// Callback objects bound to an object and one of its member functions.
//
// IFUNCTOR is the callback interface of the back end: event subscriptions take
// the event form, asynchronous operations the completion form (see
// zev_functor.h). MEMBER_FUNCTOR implements it for any signature, with the
// member fixed at compile time (MakeMemberFunctor<&C::OnEvent>(this): the hub
// reaches it with one indirect call) or chosen at run time
// (MakeMemberFunctor(this, member)). The same file holds the base library's
// FUNCTOR_BASE binder and the dialog delegates.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "baselib/functor.h"

namespace functor_detail
{
// The first word of a member-function pointer: its code address (or, for a
// virtual member, its table offset plus one). Enough to tell targets apart.
template <class M> uintptr_t MemberWord(M member)
{
    static_assert(sizeof(M) >= sizeof(uintptr_t));
    uintptr_t word = 0;
    std::memcpy(&word, &member, sizeof(word));
    return word;
}
} // namespace functor_detail

template <class SIGNATURE> class IFUNCTOR;

template <class R, class... A> class IFUNCTOR<R(A...)>
{
public:
    // A plain function that runs the callback and drops its result, and the
    // context it takes: what a caller calling often (the event hub) keeps, so
    // that one indirect call reaches the callback. {null, null}: call Invoke.
    struct DIRECT_CALL
    {
        void (*call)(void* context, A... args) = nullptr;
        void* context = nullptr;
    };

    virtual ~IFUNCTOR() = default;
    virtual R Invoke(A... args) = 0;
    // True exactly when the callback is bound to object.
    virtual bool IsBoundTo(const void* object) const = 0;
    // {member function, object}; {0, 0} when the callback does not say.
    virtual FUNCTOR_TARGET GetTarget() const { return {}; }
    // Valid while the functor lives; it runs what Invoke runs.
    virtual DIRECT_CALL GetDirectCall() { return {}; }
};

template <class C, class SIGNATURE> class MEMBER_FUNCTOR;

template <class C, class R, class... A> class MEMBER_FUNCTOR<C, R(A...)> final : public IFUNCTOR<R(A...)>
{
public:
    using MEMBER = R (C::*)(A...);

    MEMBER_FUNCTOR(C* object, MEMBER member) : mObject(object), mMember(member) {}

    // Calls the member with the arguments unchanged and returns what it returns.
    R Invoke(A... args) override { return (mObject->*mMember)(args...); }
    bool IsBoundTo(const void* object) const override { return object == mObject; }
    FUNCTOR_TARGET GetTarget() const override
    {
        return {functor_detail::MemberWord(mMember), reinterpret_cast<uintptr_t>(mObject)};
    }
    // Skips the table; the member is still reached through its pointer.
    typename IFUNCTOR<R(A...)>::DIRECT_CALL GetDirectCall() override { return {&Call, this}; }

private:
    static void Call(void* context, A... args)
    {
        MEMBER_FUNCTOR* self = static_cast<MEMBER_FUNCTOR*>(context);
        (self->mObject->*self->mMember)(args...);
    }

    C* mObject;
    MEMBER mMember;
};

// The member fixed at compile time: the direct call is a function of its own
// per (class, member), with the member inlined in it.
template <class C, auto MEMBER, class SIGNATURE> class BOUND_MEMBER_FUNCTOR;

template <class C, auto MEMBER, class R, class... A>
class BOUND_MEMBER_FUNCTOR<C, MEMBER, R(A...)> final : public IFUNCTOR<R(A...)>
{
public:
    explicit BOUND_MEMBER_FUNCTOR(C* object) : mObject(object) {}

    R Invoke(A... args) override { return (mObject->*MEMBER)(args...); }
    bool IsBoundTo(const void* object) const override { return object == mObject; }
    FUNCTOR_TARGET GetTarget() const override
    {
        return {functor_detail::MemberWord(MEMBER), reinterpret_cast<uintptr_t>(mObject)};
    }
    typename IFUNCTOR<R(A...)>::DIRECT_CALL GetDirectCall() override { return {&Call, mObject}; }

private:
    static void Call(void* context, A... args) { (static_cast<C*>(context)->*MEMBER)(args...); }

    C* mObject;
};

namespace functor_detail
{
template <class M> struct MEMBER_TRAITS;
template <class B, class R, class... A> struct MEMBER_TRAITS<R (B::*)(A...)>
{
    using BASE = B;
    using SIGNATURE = R(A...);
};
} // namespace functor_detail

// A new MEMBER_FUNCTOR for (object, member) as its interface, or null when no
// memory is left. The member may belong to a base class of the object's class.
template <class C, class B, class R, class... A>
IFUNCTOR<R(A...)>* MakeMemberFunctor(C* object, R (B::*member)(A...))
{
    static_assert(std::is_base_of_v<B, C>);
    return new (std::nothrow) MEMBER_FUNCTOR<C, R(A...)>(object, member);
}

// The same with the member as a template argument (MakeMemberFunctor<&C::OnEvent>(this)):
// prefer it where the member is known, as it costs a delivery one indirect call less.
template <auto MEMBER, class C>
IFUNCTOR<typename functor_detail::MEMBER_TRAITS<decltype(MEMBER)>::SIGNATURE>* MakeMemberFunctor(C* object)
{
    using TRAITS = functor_detail::MEMBER_TRAITS<decltype(MEMBER)>;
    static_assert(std::is_base_of_v<typename TRAITS::BASE, C>);
    return new (std::nothrow) BOUND_MEMBER_FUNCTOR<C, MEMBER, typename TRAITS::SIGNATURE>(object);
}

// FUNCTOR_BASE bound to an object's member taking nothing and returning int
// (the main frame's typed commands).
template <class C> class MEMBER_FUNCTOR_BASE final : public FUNCTOR_BASE
{
public:
    using MEMBER = int (C::*)();

    MEMBER_FUNCTOR_BASE(C* object, MEMBER member) : mObject(object), mMember(member) {}

    int Call() override { return (mObject->*mMember)(); }
    bool IsBoundTo(const void* object) const override { return object == mObject; }
    FUNCTOR_TARGET GetTarget() const override
    {
        return {functor_detail::MemberWord(mMember), reinterpret_cast<uintptr_t>(mObject)};
    }

private:
    C* mObject;
    MEMBER mMember;
};

// A new FUNCTOR_BASE for (object, member), or null when no memory is left.
template <class C, class B> FUNCTOR_BASE* MakeFunctorBase(C* object, int (B::*member)())
{
    static_assert(std::is_base_of_v<B, C>);
    return new (std::nothrow) MEMBER_FUNCTOR_BASE<C>(object, member);
}

// A data-model viewer's way to call a dialog member with the model's value V
// (double or WSTRING). The value is passed by value, so the member gets its
// own copy and the caller's stays untouched.
template <class V> class DIALOG_DELEGATE
{
public:
    virtual ~DIALOG_DELEGATE() = default;
    virtual void Invoke(V value) = 0;
    virtual bool IsBoundTo(const void* object) const = 0;
    virtual FUNCTOR_TARGET GetTarget() const { return {}; }
};

template <class D, class V> class DIALOG_MEMBER_DELEGATE final : public DIALOG_DELEGATE<V>
{
public:
    using MEMBER = void (D::*)(V);

    DIALOG_MEMBER_DELEGATE(D* dialog, MEMBER member) : mDialog(dialog), mMember(member) {}

    void Invoke(V value) override { (mDialog->*mMember)(std::move(value)); }
    bool IsBoundTo(const void* object) const override { return object == mDialog; }
    FUNCTOR_TARGET GetTarget() const override
    {
        return {functor_detail::MemberWord(mMember), reinterpret_cast<uintptr_t>(mDialog)};
    }

private:
    D* mDialog;
    MEMBER mMember;
};

// A new delegate for (dialog, member), or null when no memory is left. The
// member may belong to any base of the dialog's class: the member pointer
// carries the this-adjustment itself.
template <class V, class D, class B> DIALOG_DELEGATE<V>* MakeDialogDelegate(D* dialog, void (B::*member)(V))
{
    static_assert(std::is_base_of_v<B, D>);
    return new (std::nothrow) DIALOG_MEMBER_DELEGATE<D, V>(dialog, member);
}
