// Objects that a module exports by name, and the one global object the module's
// log sink reaches the program's session logger through.
#pragma once

#include <map>

#include "baselib/thread/native_critical_section.h"

// Gets objects from exported functions (`void* Name()`) of a library or of the
// program itself, and remembers which library each object came from.
class MODULE_LOADER
{
public:
    // With a path: loads that library; without one: the program's own exports
    // (they must be exported dynamically). Calls the function of that name and
    // returns its result; null when the library, the name or the object is
    // missing. A library that gave no object is unloaded again.
    void* GetObject(const char16_t* modulePath, const char* exportName);
    // True when the object came from a library this loader loaded; that library
    // is then unloaded.
    bool ReleaseObject(void* object);

private:
    NATIVE_CRITICAL_SECTION mLock;
    std::map<void*, void*> mModules; // object -> library handle
};

// The program's "LoggerFactory" object, shared by reference count.
class RK_GLOBAL_OBJECT_SERVER
{
public:
    // Gets the object on the first acquisition; counts every acquisition.
    static void Acquire();
    // The last release gives the object back and forgets it.
    static void Release();
    // The object; a missing one is reported and yields null.
    static void* Get();
};
