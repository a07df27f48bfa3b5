// The framework's cipher factory: Blowfish ciphers made from a key.
#pragma once

#include <cstdint>

#include "baselib/lumcore/gcom.h"

// A Blowfish cipher used as a key stream (counter mode): Encipher changes
// exactly `length` bytes in place, whatever the block size, and applying it
// again with the same position gives the bytes back. `position` is the offset
// of buffer[0] in the stream; callers that encipher each message on its own pass 0.
class IBLOWFISH
{
public:
    virtual ~IBLOWFISH() = default;

    virtual void Encipher(void* buffer, uint32_t length, uint32_t position) = 0;
    virtual void Decipher(void* buffer, uint32_t length, uint32_t position) = 0;
    // One 8-byte block through the plain block cipher (halves big-endian).
    virtual void EncipherBlock(uint8_t (&block)[8]) = 0;
    virtual void DecipherBlock(uint8_t (&block)[8]) = 0;
};

class IBLOWFISHFACTORY
{
public:
    GCOM_INTERFACE_NAME(IBLOWFISHFACTORY)

    // A new cipher for the key (1 to 56 bytes), owned by the caller; null for
    // a null or empty key or one longer than 56 bytes.
    virtual IBLOWFISH* CreateCipher(const void* key, uint32_t length) = 0;

protected:
    ~IBLOWFISHFACTORY() = default;
};
