// Base64 (RFC 4648, "=" padding) on narrow texts and byte buffers.
//
// Buffers returned by Base64Encode (when it allocates) and Base64Decode come
// from malloc; the caller frees them.
#pragma once

#include "baselib/buffers/string_tmpl.h"

#include <cstddef>

inline std::size_t Base64EncodedLength(std::size_t n)
{
    return (n + 2) / 3 * 4;
}
inline std::size_t Base64DecodedLength(std::size_t n)
{
    return (n + 3) / 4 * 3;
}

bool IsBase64Char(char c);
// Writes Base64EncodedLength(count) characters, no terminator, into output
// (allocated when null); returns output.
char* Base64Encode(const unsigned char* bytes, std::size_t count, std::size_t* outLength,
                   char* output = nullptr);
// Null for a null or empty text, a length that is no multiple of 4 or a
// character outside the alphabet (outLength 0 then); "=" and line feeds are skipped.
unsigned char* Base64Decode(const char* text, std::size_t length, std::size_t* outLength);

CSTRING Base64EncodeString(const CSTRING& bytes);
CSTRING Base64EncodeString(const unsigned char* bytes, std::size_t count);
CSTRING Base64DecodeString(const CSTRING& text);
CSTRING Base64DecodeString(const char* text, std::size_t length);
