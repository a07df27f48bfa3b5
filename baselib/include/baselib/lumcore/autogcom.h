// AUTOGCOM: holds one acquisition of a framework component for its scope.
#pragma once

#include "baselib/debugtools/assert.h"
#include "baselib/lumcore/gcom.h"

// Acquires I from the repository in the global slot when constructed and gives
// it back exactly once, by Release or by the destructor. Not copyable.
template <class I> class AUTOGCOM
{
public:
    AUTOGCOM() : mObject(g_pRepository != nullptr ? g_pRepository->Get<I>() : nullptr) {}
    ~AUTOGCOM() { Release(); }
    AUTOGCOM(const AUTOGCOM&) = delete;
    AUTOGCOM& operator=(const AUTOGCOM&) = delete;

    // Gives the component back; nothing happens when none is held.
    void Release()
    {
        if (mObject != nullptr && g_pRepository != nullptr)
            g_pRepository->Release<I>(mObject);
        mObject = nullptr;
    }

    // The component; a missing one is reported and yields null.
    I* operator->() const
    {
        ASSERT(mObject != 0);
        return mObject;
    }
    I* Get() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

    I* mObject;
};
