#include "win32/libloaderapi.h"
#include "win32/winerror.h"

#include <dlfcn.h>
#include <string>

namespace
{

std::string ToUtf8(const char16_t* text)
{
    std::string out;
    for (size_t i = 0; text[i]; ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
    }
    return out;
}

} // namespace

HMODULE LoadLibraryW(const char16_t* fileName)
{
    if (!fileName || !fileName[0])
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* module = ::dlopen(ToUtf8(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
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
