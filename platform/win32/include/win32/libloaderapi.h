#pragma once
// Loading shared libraries by name and looking up their functions. Names are
// passed to the dynamic loader as given (UTF-8), so a Windows library name
// such as "rapi.dll" is simply not found here.
#include "win32/types.h"

// The library's handle, or null with the last error ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(const char16_t* fileName);
// The function's address, or null with the last error ERROR_PROC_NOT_FOUND.
void* GetProcAddress(HMODULE module, const char* procName);
// Nonzero when the library was released.
BOOL FreeLibrary(HMODULE module);
