/*
 * Implements an event that scripts can subscribe to and fire. Register stores handlers under
 * rising numbers, and Trigger calls the enabled ones in that order, then the default handler.
 * While a trigger runs, handlers may stop the remaining calls or prevent the default through
 * SetFlag, provided the event is cancellable. Other properties are kept in a plain map, and Call
 * turns script method calls into these operations and pushes their integer result.
 */
#include "baselib/object_system/event_hook.h"

#include "baselib/object_system/report.h"
#include "baselib/object_system/tuple.h"

bool EVENT_HOOK::GetProperty(TOKEN key, VALUE* out)
{
    if (out == nullptr)
        return false;
    if (key == TOKENS::CANCELLABLE || key == TOKENS::CANCELABLE)
    {
        out->setInt(mCancellable);
        return true;
    }
    if (key == TOKENS::DEFAULT)
    {
        out->setObject(mDefault.get());
        return true;
    }
    if (key == EVENT_HOOK_INTERFACE_ID)
    {
        out->setRaw(uintptr_t(this), VALUE::T_INTERFACE);
        return true;
    }
    // Method names are refused before the map is searched, matching SetProperty, which does not
    // store them.
    if (IsMethod(key))
        return false;
    const auto it = mProperties.find(key);
    if (it != mProperties.end())
    {
        out->assign(it->second);
        return true;
    }
    return OBJECT::GetProperty(key, out);
}

bool EVENT_HOOK::SetProperty(TOKEN key, const VALUE& value)
{
    if (IsMethod(key))
    {
        OBJSYS_REPORT("Methods are not properties.");
        return false;
    }
    if (key == TOKENS::CANCELLABLE || key == TOKENS::CANCELABLE)
    {
        if (!value.isInteger())
        {
            OBJSYS_REPORT("(\"!aValue.isInteger()\", false)");
            return false;
        }
        // Stored as 0 or 1, so reading the property back may give another number than was written:
        // 5 comes back as 1.
        mCancellable = value.getInt() != 0 ? 1 : 0;
        return true;
    }
    if (key == TOKENS::DEFAULT)
    {
        if (!value.isCallableObject() && !value.isEmpty())
        {
            OBJSYS_REPORT("(\"!aValue.isCallableObject() && !aValue.isEmpty()\", false)");
            return false;
        }
        // An empty value removes the default handler.
        mDefault = OBJECT_REF(value.isEmpty() ? nullptr : value.getObject());
        return true;
    }
    mProperties[key].assign(value);
    return true;
}

uint32_t EVENT_HOOK::GetPropertyFlags(TOKEN key)
{
    // Tested ahead of IsMethod, so that asking whether the event itself can be called is not
    // reported as an error.
    if (key == TOKENS::__call)
        return PROPERTY_CALLABLE;
    if (IsMethod(key))
    {
        OBJSYS_REPORT("Methods are not properties.");
        return 0;
    }
    return PROPERTY_READ | PROPERTY_WRITE;
}

// Returns the new registration's number, or 0 if the handler is unusable or already registered. A
// paused handler counts as registered, so registering it again does not wake it.
int32_t EVENT_HOOK::Register(OBJECT* handler)
{
    if (handler == nullptr || !handler->IsCallable())
    {
        OBJSYS_REPORT("(\"aCallback == NULL || !aCallback->IsCallable()\", false)");
        return 0;
    }
    VALUE identity;
    handler->GetIdentity(identity);
    for (const REGISTRATION& r : mRegistrations)
        if (r.handler.get()->Equals(handler, identity))
            return 0;
    const int32_t number = mNextNumber++;
    // Numbers rise and new entries go to the end, which keeps the vector sorted by number. The
    // binary search in ChangeRegistration depends on this.
    mRegistrations.push_back({number, OBJECT_REF(handler), true});
    return number;
}

void EVENT_HOOK::CallHandler(OBJECT* handler, const std::vector<VALUE>& arguments)
{
    // Each call gets a fresh stack with the event first and the arguments after it, so one
    // handler's stack changes do not reach the next.
    VALUE_STACK stack;
    stack.PushObject(this);
    for (const VALUE& argument : arguments)
        stack.Push(argument);
    handler->CallAsFunction(stack, 0);
}

int EVENT_HOOK::Trigger(const VALUE* arguments, int32_t count)
{
    // A handler cannot fire the same event again while it is running; the nested call returns 0.
    if (mTriggering != 0)
    {
        OBJSYS_REPORT("(\"mTriggering\", false)");
        return 0;
    }
    // Held for the whole trigger: a handler may release the last reference.
    const OBJECT_REF self(this);
    mTriggering = 1;
    // Both flags are cleared at the start, so a stop or prevention from an earlier trigger has no
    // effect on this one.
    mPropagationStopped = 0;
    mDefaultPrevented = 0;
    const std::vector<VALUE> args(arguments, arguments + (count > 0 ? count : 0));
    // Changes made by the handlers take effect from the next trigger on.
    const std::vector<REGISTRATION> registrations = mRegistrations;
    for (const REGISTRATION& r : registrations)
    {
        if (!r.enabled)
            continue;
        CallHandler(r.handler.get(), args);
        if (mPropagationStopped != 0)
            break;
    }
    // Stopping propagation ends only the loop above; the default handler still runs unless it was
    // prevented separately.
    if (mDefault && mDefaultPrevented == 0)
    {
        // This reference keeps the handler alive if its own call replaces or clears mDefault.
        const OBJECT_REF handler = mDefault;
        CallHandler(handler.get(), args);
    }
    mTriggering = 0;
    return 1;
}

// Sets one of Trigger's two flags and returns 1. Outside a trigger, or for an event that is not
// cancellable, it reports, leaves the flag alone and returns 0.
int EVENT_HOOK::SetFlag(uint8_t& flag)
{
    if (mTriggering == 0)
    {
        OBJSYS_REPORT("(\"!mTriggering\", false)");
        return 0;
    }
    if (mCancellable == 0)
    {
        OBJSYS_REPORT("(\"!mCancellable\", false)");
        return 0;
    }
    flag = 1;
    return 1;
}

// Takes a registration number or the handler itself. Returns 1 if the change was made, 0 if
// nothing matched and -1 for a missing or unsuitable argument, which Call turns into no result at
// all.
int EVENT_HOOK::ChangeRegistration(FRAME& frame, CHANGE change)
{
    if (frame.NumParams < 1)
    {
        OBJSYS_REPORT("(\"arg != last\", false)");
        return -1;
    }
    const VALUE& arg = frame.Arg(0);
    auto found = mRegistrations.end();
    if (arg.isInteger())
    {
        const int32_t number = arg.getInt();
        found = std::lower_bound(mRegistrations.begin(), mRegistrations.end(), number,
                                 [](const REGISTRATION& r, int32_t n) { return r.number < n; });
        // The search finds the first number that is not smaller. With 5, 6 and 8 registered,
        // looking for 7 lands on 8, which must count as not found.
        if (found != mRegistrations.end() && found->number != number)
            found = mRegistrations.end();
    }
    else if (arg.isCallableObject())
    {
        OBJECT* handler = arg.getObject();
        VALUE identity;
        handler->GetIdentity(identity);
        for (auto it = mRegistrations.begin(); it != mRegistrations.end(); ++it)
            if (it->handler.get()->Equals(handler, identity))
            {
                found = it;
                break;
            }
    }
    else
    {
        OBJSYS_REPORT("0");
        return -1;
    }
    if (found == mRegistrations.end())
        return 0;
    if (change == CHANGE::Remove)
        mRegistrations.erase(found);
    else
        found->enabled = change == CHANGE::Resume;
    return 1;
}

int EVENT_HOOK::Call(TOKEN method, FRAME& frame)
{
    int result = 0;
    switch (method)
    {
    case TOKENS::__call:
    case TOKENS::trigger:
    {
        // The arguments are copied: the handlers' calls may move the stack.
        std::vector<VALUE> args;
        for (int32_t i = 0; i < frame.NumParams; ++i)
            args.push_back(frame.Arg(i));
        result = Trigger(args.data(), int32_t(args.size()));
        break;
    }
    case TOKENS::register_:
        if (frame.NumParams < 1 || !frame.Arg(0).isCallableObject())
        {
            OBJSYS_REPORT("(\"arg != last && arg->isCallableObject()\", false)");
            return 0;
        }
        result = Register(frame.Arg(0).getObject());
        break;
    case TOKENS::unregister:
    case TOKENS::pause:
    case TOKENS::resume:
        result = ChangeRegistration(frame, method == TOKENS::unregister ? CHANGE::Remove
                                           : method == TOKENS::pause    ? CHANGE::Pause
                                                                        : CHANGE::Resume);
        if (result < 0)
            return 0;
        break;
    case TOKENS::prevent_default:
        result = SetFlag(mDefaultPrevented);
        break;
    case TOKENS::stop_propagation:
        result = SetFlag(mPropagationStopped);
        break;
    default:
        return OBJECT::Call(method, frame);
    }
    // Reached by the methods that yield an integer, so the return value 1 announces this single
    // result.
    frame.Stack.PushInt(result);
    return 1;
}
