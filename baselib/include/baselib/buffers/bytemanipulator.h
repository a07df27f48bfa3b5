// Byte-order writers and readers over a DATABUFFER, and FillUInt16.
//
// The writers put a value at the cursor and move it; the readers take a value
// at an offset and leave the cursor alone. BE: high byte first; LE: low first.
#pragma once

#include "baselib/buffers/databuffer.h"

#include <cstdint>

// Each writer writes the whole value or, when it does not fit before the
// size, reports and writes nothing; true when written.
bool WriteByte(uint8_t value, DATABUFFER& buffer);
bool WriteU16BE(uint16_t value, DATABUFFER& buffer);
bool WriteU32BE(uint32_t value, DATABUFFER& buffer);
bool WriteU16LE(uint16_t value, DATABUFFER& buffer);
bool WriteU32LE(uint32_t value, DATABUFFER& buffer);

// A value that does not lie inside the buffer is reported and reads as 0.
uint8_t ReadByteAt(const DATABUFFER& buffer, int offset);
uint16_t ReadU16BE(const DATABUFFER& buffer, int offset);
uint32_t ReadU32BE(const DATABUFFER& buffer, int offset);
uint16_t ReadU16LE(const DATABUFFER& buffer, int offset);
uint32_t ReadU32LE(const DATABUFFER& buffer, int offset);

// Writes count copies of value from destination on, in 32-bit pairs and
// 32-byte blocks where the address allows; any alignment is accepted.
// Count 0 or below writes nothing.
void FillUInt16(uint16_t* destination, uint16_t value, int count);
