// 64-bit text-to-integer parsers in the manner of strtoll and strtoull.
//
// Leading white space is skipped; '-' negates, '+' is skipped. Base 0 picks 16
// for "0x" followed by a hex digit, 8 for a leading '0', else 10. A digit that
// would make the value smaller than before (an overflow) ends the number
// there, so *end then points at that digit.
#pragma once

#include <cstdint>

int64_t ParseInt64(const char* text, const char** end, int base);
uint64_t ParseUInt64(const char* text, const char** end, int base);
int64_t ParseInt64(const char16_t* text, const char16_t** end, int base);
uint64_t ParseUInt64(const char16_t* text, const char16_t** end, int base);
