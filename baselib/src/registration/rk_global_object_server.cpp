/*
 * Keeps one object for the whole process under a reference count, and ties objects obtained from
 * modules to the module they came from. Acquire fetches the object through MODULE_LOADER when none
 * is held, Release forgets it once the count falls below one, and Get returns it without counting.
 * The global lock guards both object and count.
 */
#include "baselib/registration/rk_global_object_server.h"

#include <dlfcn.h>

#include "baselib/debugtools/assert.h"
#include "win32/libloaderapi.h"

namespace
{

using EXPORTED_FUNCTION = void* (*)();

struct GLOBAL_OBJECT
{
    NATIVE_CRITICAL_SECTION lock;
    MODULE_LOADER loader;
    void* object = nullptr;
    int references = 0;
};

// Lives to the end of the process: sinks release it from exit handlers.
GLOBAL_OBJECT& Global()
{
    static GLOBAL_OBJECT* global = new GLOBAL_OBJECT();
    return *global;
}

} // namespace

void* MODULE_LOADER::GetObject(const char16_t* modulePath, const char* exportName)
{
    if (exportName == nullptr)
        return nullptr;
    // Without a path the export is looked up in the running program itself.
    const bool own = modulePath != nullptr;
    void* module = own ? LoadLibraryW(modulePath) : dlopen(nullptr, RTLD_NOW);
    if (module == nullptr)
        return nullptr;
    void* object = nullptr;
    if (void* address = own ? GetProcAddress(module, exportName) : dlsym(module, exportName))
        object = reinterpret_cast<EXPORTED_FUNCTION>(address)();
    if (!own)
    {
        // Gives back only the handle; the program stays loaded, so the object remains usable.
        dlclose(module);
        return object;
    }
    if (object == nullptr)
    {
        FreeLibrary(module);
        return nullptr;
    }
    CRITICAL_SECTION_LOCKER locker(mLock);
    // ReleaseObject needs this entry to find the module that has to stay loaded for the object.
    mModules[object] = module;
    return object;
}

bool MODULE_LOADER::ReleaseObject(void* object)
{
    void* module = nullptr;
    {
        CRITICAL_SECTION_LOCKER locker(mLock);
        auto it = mModules.find(object);
        if (it == mModules.end())
            return false;
        module = it->second;
        mModules.erase(it);
    }
    // Done outside the lock, as unloading can run the module's own exit code.
    FreeLibrary(module);
    return true;
}

void RK_GLOBAL_OBJECT_SERVER::Acquire()
{
    GLOBAL_OBJECT& global = Global();
    CRITICAL_SECTION_LOCKER locker(global.lock);
    if (global.object == nullptr)
        global.object = global.loader.GetObject(nullptr, "LoggerFactory");
    // Counts even if no object was found, so each call needs its Release; the next Acquire tries
    // again.
    ++global.references;
}

void RK_GLOBAL_OBJECT_SERVER::Release()
{
    GLOBAL_OBJECT& global = Global();
    CRITICAL_SECTION_LOCKER locker(global.lock);
    if (--global.references < 1)
    {
        // This object came from the program itself and has no module entry, so nothing is
        // unloaded.
        if (global.object != nullptr)
            global.loader.ReleaseObject(global.object);
        global.object = nullptr;
        // Keeps a surplus Release from leaving a negative count.
        global.references = 0;
    }
}

void* RK_GLOBAL_OBJECT_SERVER::Get()
{
    GLOBAL_OBJECT& global = Global();
    CRITICAL_SECTION_LOCKER locker(global.lock);
    ASSERT_MSG(global.object != nullptr, "sObject");
    return global.object;
}
