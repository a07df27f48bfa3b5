// Platform helpers beside the message box: the last system error shown in a
// box, default device names, typed registry readers and writers (on the
// registry store) with wrappers for the machine-wide key "SOFTWARE\Ako8", and
// a C file opened from wide names.
#pragma once

#include "win32/winerror.h"
#include "win32/winreg.h"

#include <cstddef>
#include <cstdio>

// The text of errno in a box captioned "Error".
void ShowLastError();

// "DefaultDeviceName" and a fixed 12-digit identifier; a null buffer reports "ret".
void DefaultDeviceName(char16_t* ret);
void DefaultDeviceId(char16_t* ret);

bool RegistryWriteBinary(HKEY root, const char16_t* subKey, const char16_t* name, const void* data,
                         DWORD size);
bool RegistryWriteByte(HKEY root, const char16_t* subKey, const char16_t* name, unsigned char byte);
bool RegistryWriteDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD value);
bool RegistryWriteString(HKEY root, const char16_t* subKey, const char16_t* name, const char16_t* text);
bool RegistryReadBinary(HKEY root, const char16_t* subKey, const char16_t* name, void* buffer, DWORD* size);
bool RegistryReadByte(HKEY root, const char16_t* subKey, const char16_t* name, unsigned char* buffer);
bool RegistryReadDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD* buffer);
// Empties the buffer first; reads at most maxChars characters and terminates them.
bool RegistryReadString(HKEY root, const char16_t* subKey, const char16_t* name, char16_t* buffer,
                        std::size_t maxChars);

// The machine-wide key: HKEY_LOCAL_MACHINE\SOFTWARE\Ako8 (read-only on this platform).
bool RegistryWriteDword(const char16_t* name, DWORD value);
bool RegistryWriteByte(const char16_t* name, unsigned char byte);
bool RegistryWriteString(const char16_t* name, const char16_t* text);
bool RegistryWriteString(const char16_t* name, const char* text);
bool RegistryWriteBinary(const char16_t* name, const void* data, DWORD size);
bool RegistryReadDword(const char16_t* name, DWORD* buffer);
bool RegistryReadByte(const char16_t* name, unsigned char* buffer);
bool RegistryReadString(const char16_t* name, char16_t* buffer, std::size_t maxChars);
bool RegistryReadString(const char16_t* name, char* buffer, std::size_t maxChars);
bool RegistryReadBinary(const char16_t* name, void* buffer, DWORD* size);

// fopen of a wide path (as UTF-8) and mode; leading blanks of the mode are skipped.
FILE* OpenFileWide(const char16_t* path, const char16_t* mode);
