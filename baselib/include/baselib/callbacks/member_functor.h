// Callback objects bound to an object and one of its member functions.
//
// IFUNCTOR is the callback interface of the back end: event subscriptions take
// the event form, asynchronous operations the completion form (see
// zev_functor.h). MEMBER_FUNCTOR implements it for any signature; the same
// file holds the base library's FUNCTOR_BASE binder and the dialog delegates.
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
    virtual ~IFUNCTOR() = default;
    virtual R Invoke(A... args) = 0;
    // True exactly when the callback is bound to object.
    virtual bool IsBoundTo(const void* object) const = 0;
    // {member function, object}; {0, 0} when the callback does not say.
    virtual FUNCTOR_TARGET GetTarget() const { return {}; }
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

private:
    C* mObject;
    MEMBER mMember;
};

// A new MEMBER_FUNCTOR for (object, member) as its interface, or null when no
// memory is left. The member may belong to a base class of the object's class.
template <class C, class B, class R, class... A>
IFUNCTOR<R(A...)>* MakeMemberFunctor(C* object, R (B::*member)(A...))
{
    static_assert(std::is_base_of_v<B, C>);
    return new (std::nothrow) MEMBER_FUNCTOR<C, R(A...)>(object, member);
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
