// SINGLETON<T>: the holder of one process-wide instance per type.
//
// Get makes the instance on first use; InitedGet is for code that must not
// be the first user and reports when it is. The holder takes no lock: the
// instance must be made before a second thread can reach it.
#pragma once

#include "baselib/debugtools/assert.h"

template <class T> class SINGLETON
{
public:
    static T* Get()
    {
        if (Instance == nullptr)
            Instance = new T();
        return Instance;
    }

    // The instance without making it. Reached before Get it is reported, and
    // then made after all: every caller dereferences the result.
    static T* InitedGet()
    {
        if (Instance == nullptr)
        {
            ASSERT_MSG(Instance != 0, "InitedGet(): before initializing with Get()");
            return Get();
        }
        return Instance;
    }

    static bool Exists() { return Instance != nullptr; }

    // Deletes the instance (teardown, tests); the next Get makes a new one.
    static void Destroy()
    {
        delete Instance;
        Instance = nullptr;
    }

private:
    static inline T* Instance = nullptr;
};
