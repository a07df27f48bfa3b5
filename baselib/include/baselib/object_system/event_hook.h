// EVENT_HOOK: callable objects register as handlers; a trigger calls every
// enabled handler in registration order with the hook and the trigger's
// arguments, then the default handler. On a cancellable hook a handler may
// stop the propagation to later handlers and prevent the default handler.
// Everything is reached through OBJECT: methods trigger, register,
// unregister, pause, resume, prevent_default, stop_propagation and __call;
// properties CANCELLABLE, CANCELABLE, DEFAULT, and any other key stored.
#pragma once

#include <vector>

#include "baselib/flatmap.h"
#include "baselib/object_system/object.h"

class EVENT_HOOK : public OBJECT
{
public:
    explicit EVENT_HOOK(bool cancellable = false) : OBJECT(KIND_LIBRARY), mCancellable(cancellable ? 1 : 0) {}

    const char* GetClassName() override { return "EVENT_HOOK"; }
    bool GetProperty(TOKEN key, VALUE* out) override;
    bool SetProperty(TOKEN key, const VALUE& value) override;
    int Call(TOKEN method, FRAME& frame) override;
    uint32_t GetPropertyFlags(TOKEN key) override;

    // The registration number, 0 when refused or already registered.
    int32_t Register(OBJECT* handler);
    // 1 when the trigger ran, 0 when refused (re-entry).
    int Trigger(const VALUE* arguments, int32_t count);
    int32_t GetRegistrationCount() const { return int32_t(mRegistrations.size()); }

private:
    struct REGISTRATION
    {
        int32_t number;
        OBJECT_REF handler;
        bool enabled;
    };
    enum class CHANGE
    {
        Remove,
        Pause,
        Resume
    };
    // By number or by handler; -1 when the argument is refused, else 0 or 1.
    int ChangeRegistration(FRAME& frame, CHANGE change);
    int SetFlag(uint8_t& flag);
    static bool IsMethod(TOKEN key) { return key >= TOKENS::trigger && key <= TOKENS::stop_propagation; }
    void CallHandler(OBJECT* handler, const std::vector<VALUE>& arguments);

    OBJECT_REF mDefault;
    int32_t mNextNumber = 1;
    std::vector<REGISTRATION> mRegistrations;
    uint8_t mCancellable;
    uint8_t mTriggering = 0;
    uint8_t mDefaultPrevented = 0;
    uint8_t mPropagationStopped = 0;
    FLATMAP<TOKEN, VALUE> mProperties;
};
