#pragma once
// Country codes of the navigation software (three capital letters in the style
// of sports federations: ALG, BAH, HUN) to ISO 3166 (alpha-2 or alpha-3) and
// back, from tables compiled into the library; and thin wrappers for loading
// shared libraries.
#include <cstddef>
#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "win32/types.h"

// A code packed five bits a letter (A = 1 .. Z = 26), first letter most
// significant; every character's low five bits count, whatever its length.
uint32_t PackCode(const char* text);
// PackCode after one leading "_"; a text starting with a lower-case letter is
// one of the short forms: a AUS, c CAN, i IND, k CHN, n NZL, r ARG, u USA, any
// other 0.
uint32_t PackNavCode(const char* text);
// Writes at most size letters, then a 0 when room is left; 0 unpacks to "".
void UnpackCode(uint32_t packed, char* out, size_t size);

// ISO alpha-2 or alpha-3 to the navigation code. An unknown code is reported
// and fails. The buffer forms do nothing for size 0, else empty the buffer
// first and always leave it terminated (a short buffer gets a cut code).
bool IsoToNavCode(const char* iso, char* out, size_t size);
// The navigation code to ISO: variant 0 alpha-2, otherwise alpha-3.
bool NavCodeToIso(const char* nav, int variant, char* out, size_t size);
// Between the two ISO forms; an unknown code leaves out empty (size > 0).
void IsoAlpha3ToAlpha2(const char* iso, char* out, size_t size);
void IsoAlpha2ToAlpha3(const char* iso, char* out, size_t size);
// The same with the result in a string (emptied first).
bool IsoToNavCode(const char* iso, CSTRING& out);
bool NavCodeToIso(const char* nav, int variant, CSTRING& out);
void IsoAlpha3ToAlpha2(const char* iso, CSTRING& out);
void IsoAlpha2ToAlpha3(const char* iso, CSTRING& out);

// Shared libraries: a handle or null; a function or null; nonzero when freed.
HMODULE LoadDynamicLibrary(const char16_t* path);
void* GetLibraryProc(HMODULE module, const char* name);
BOOL FreeDynamicLibrary(HMODULE module);
// "GetLastError = <code>" of the calling thread's last error.
void LastErrorText(CSTRING& out);
