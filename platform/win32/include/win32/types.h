#pragma once
// The Win32 scalar types the system's interfaces are written in, with their
// Windows widths (DWORD is 32 bits, LONG is 32 bits) on every platform.
#include <cstdint>

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int BOOL;
typedef void* HANDLE;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// 100-nanosecond intervals since 1601-01-01 UTC, split as Windows keeps it.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

typedef void* HMODULE;
