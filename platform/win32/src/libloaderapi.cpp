/*
 * Carries the Win32 library calls over to the dynamic loader: the HMODULE is the dlopen handle
 * itself, passed unchanged to dlsym and dlclose, and failures leave their code in the last error.
 */
#include "win32/libloaderapi.h"
#include "win32/utf8.h"
#include "win32/winerror.h"

#include <dlfcn.h>
#include <string>

HMODULE LoadLibraryW(const char16_t* fileName)
{
    if (!fileName || !fileName[0])
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = utf::ToUtf8(fileName, std::char_traits<char16_t>::length(fileName));
    // RTLD_NOW makes a library with unresolved functions fail here, not at a later call.
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

void* GetProcAddress(HMODULE module, const char* procName)
{
    if (!module || !procName)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* proc = ::dlsym(module, procName);
    if (!proc)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return proc;
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module || ::dlclose(module) != 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}
