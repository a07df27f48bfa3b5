/*
 * Encodes and decodes byte arrays with an RC4 stream, a block scrambler or a plain copy. Each
 * codec checks its arguments, builds the result in a fresh array and swaps that in as its last
 * step, so a failed call leaves the caller's output alone and the input may be the old output
 * array. RC4 keeps its key stream running between calls, so both sides must start from the same
 * point; the scrambler's seed lives within one call.
 */
#include "baselib/codecs/data_codec.h"

#include "baselib/debugtools/assert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace
{

// Any fixed table works as long as encoder and decoder share it; this one is
// a splitmix32 sequence from a fixed seed, computed at compile time.
constexpr SCRAMBLE_TABLE MakeScrambleTable()
{
    SCRAMBLE_TABLE table{};
    // Encoder and decoder rebuild nothing at run time, so changing this seed or a constant below
    // makes data scrambled with the old table undecodable.
    uint32_t state = 0x5C7A3B19u;
    for (uint32_t& word : table)
    {
        state += 0x9E3779B9u;
        uint32_t z = state;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        word = z ^ (z >> 16);
    }
    return table;
}

constexpr SCRAMBLE_TABLE kScrambleTable = MakeScrambleTable();

// Gives null instead of throwing when memory runs out. A length of 0 still gets one byte, so an
// empty result is a real array.
uint8_t* NewArray(size_t length)
{
    // value-initialised: the scrambler's padding bytes must not be garbage
    uint8_t* p = new (std::nothrow) uint8_t[length == 0 ? 1 : length]();
    ASSERT_MSG(p != nullptr, "codec: cannot allocate %zu bytes", length);
    return p;
}

uint32_t LoadWord(const uint8_t* p)
{
    // Built byte by byte, so p need not be aligned and the order is little-endian on any machine:
    // 01 02 00 00 gives 0x0201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreWord(uint8_t* p, uint32_t w)
{
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

} // namespace

const SCRAMBLE_TABLE& DefaultScrambleTable()
{
    return kScrambleTable;
}

// ---------------------------------------------------------------- DATA_CODEC

bool DATA_CODEC::CheckArguments(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    if (!ASSERT_MSG(output != nullptr && outputLength != nullptr, "codec: no output"))
        return false;
    return ASSERT_MSG(input != nullptr || length == 0, "codec: no input for %zu bytes", length);
}

// Takes ownership of fresh. *output must be null or come from new[], because it is deleted here.
void DATA_CODEC::ReplaceOutput(uint8_t* fresh, size_t length, uint8_t** output, size_t* outputLength)
{
    // Freed only now: the old array may be the input that was just read.
    delete[] std::exchange(*output, fresh);
    *outputLength = length;
}

bool DATA_CODEC::EncodeInPlace(uint8_t** buffer, size_t length)
{
    if (!ASSERT(buffer != nullptr))
        return false;
    // Starts as null so that Encode has no old output to delete; *buffer stays intact until the
    // encoding has succeeded.
    uint8_t* fresh = nullptr;
    // The new length is not passed on to the caller, which fits the codecs here because their
    // output is as long as their input.
    size_t freshLength = 0;
    if (!Encode(*buffer, length, &fresh, &freshLength))
        return false;
    delete[] std::exchange(*buffer, fresh);
    return true;
}

bool DATA_CODEC::DecodeInPlace(uint8_t** buffer, size_t length)
{
    if (!ASSERT(buffer != nullptr))
        return false;
    uint8_t* fresh = nullptr;
    size_t freshLength = 0;
    if (!Decode(*buffer, length, &fresh, &freshLength))
        return false;
    delete[] std::exchange(*buffer, fresh);
    return true;
}

// ----------------------------------------------------------------- RC4_CODEC

RC4_CODEC::RC4_CODEC(const uint8_t* key, size_t keyLength)
{
    // An empty key is reported and mState.key stays empty; Schedule then stops after the identity
    // table.
    if (ASSERT_MSG(key != nullptr && keyLength > 0, "RC4_CODEC: empty key"))
        mState.key.assign(key, key + keyLength);
    Schedule();
}

RC4_CODEC::RC4_CODEC(const RC4_CODEC& other) : DATA_CODEC(other)
{
    // Just the key is copied: the new codec begins its key stream at the start, however far other
    // has got.
    mState.key = other.mState.key;
    Schedule();
}

void RC4_CODEC::Schedule()
{
    for (int k = 0; k < 256; ++k)
        mState.S[k] = uint8_t(k);
    mState.i = 0;
    mState.j = 0;
    const size_t keyLength = mState.key.size();
    if (keyLength == 0)
        return;
    uint8_t j = 0;
    for (size_t k = 0; k < 256; ++k)
    {
        // The uint8_t sum wraps at 256, and a short key repeats: with five key bytes, k = 7 uses
        // key[2].
        j = uint8_t(j + mState.S[k] + mState.key[k % keyLength]);
        std::swap(mState.S[k], mState.S[j]);
    }
}

void RC4_CODEC::Reset()
{
    Schedule();
}

// One routine serves both directions, since XOR with the same key stream undoes itself. Two calls
// of 10 bytes use the same stream as one call of 20; Reset goes back to its start.
bool RC4_CODEC::Crypt(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    if (!CheckArguments(input, length, output, outputLength))
        return false;
    if (!ASSERT_MSG(HasKey(), "RC4_CODEC: no key"))
        return false;
    uint8_t* fresh = NewArray(length);
    if (fresh == nullptr)
        return false;
    uint8_t* S = mState.S;
    uint8_t i = mState.i;
    uint8_t j = mState.j;
    for (size_t n = 0; n < length; ++n)
    {
        i = uint8_t(i + 1);
        j = uint8_t(j + S[i]);
        std::swap(S[i], S[j]);
        // The index wraps to a byte: 200 + 100 = 300 picks S[44].
        fresh[n] = uint8_t(input[n] ^ S[uint8_t(S[i] + S[j])]);
    }
    // Stored after the loop, so a call refused above does not advance the stream.
    mState.i = i;
    mState.j = j;
    ReplaceOutput(fresh, length, output, outputLength);
    return true;
}

bool RC4_CODEC::Encode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    return Crypt(input, length, output, outputLength);
}

bool RC4_CODEC::Decode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    return Crypt(input, length, output, outputLength);
}

// ----------------------------------------------------------- BLOCK_SCRAMBLER

bool BLOCK_SCRAMBLER::Transform(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength,
                                bool encode)
{
    if (!CheckArguments(input, length, output, outputLength))
        return false;
    if (!ASSERT_MSG(length <= SIZE_MAX - 4, "BLOCK_SCRAMBLER: length %zu too large", length))
        return false;
    // Four spare bytes let the last word be loaded and stored whole: 5 bytes of data are handled
    // as 2 words, or 8 bytes.
    uint8_t* data = NewArray(length + 4);
    if (data == nullptr)
        return false;
    if (length > 0)
        std::memcpy(data, input, length);

    // Carries and borrows run towards the high bytes only, so the padding of
    // the last word never changes a byte inside the data.
    uint32_t seed = 0;
    size_t pos = 0;
    // A block shorter than BLOCK_BYTES ends the loop. When length is an exact multiple, a last
    // pass with 0 bytes and no words does it.
    for (size_t n = 0;; ++n)
    {
        const size_t blockBytes = std::min(length - pos, BLOCK_BYTES);
        const size_t words = (blockBytes + 3) / 4;
        const uint32_t addend = uint32_t(n % SCRAMBLE_TABLE_WORDS) + seed;
        uint8_t* block = data + pos;
        for (size_t k = 0; k < words; ++k)
        {
            // The table start moves on by one word per block, so equal words at the same place in
            // neighbouring blocks meet different table words.
            const uint32_t t = mTable[(n + k) % SCRAMBLE_TABLE_WORDS];
            uint32_t w = LoadWord(block + 4 * k);
            // The seed is the fourth word of the first block in its encoded form. The decoder must
            // take it before the XOR, the encoder after it, or the two would use different
            // addends.
            if (n == 0 && k == 3 && !encode)
                seed = w;
            // The first block is XORed alone because the seed is not known yet. Later blocks undo
            // the steps in reverse order: with w = 5, addend 3 and t = 6, encoding gives 8 ^ 6 =
            // 14 and decoding gives 8 - 3 = 5.
            if (n == 0)
                w ^= t;
            else if (encode)
                w = (w + addend) ^ t;
            else
                w = (w ^ t) - addend;
            if (n == 0 && k == 3 && encode)
                seed = w;
            StoreWord(block + 4 * k, w);
        }
        pos += blockBytes;
        if (blockBytes < BLOCK_BYTES)
            break;
    }
    ReplaceOutput(data, length, output, outputLength);
    return true;
}

bool BLOCK_SCRAMBLER::Encode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    return Transform(input, length, output, outputLength, true);
}

bool BLOCK_SCRAMBLER::Decode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    return Transform(input, length, output, outputLength, false);
}

// ---------------------------------------------------------------- COPY_CODEC

bool COPY_CODEC::Encode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    if (!CheckArguments(input, length, output, outputLength))
        return false;
    uint8_t* fresh = NewArray(length);
    if (fresh == nullptr)
        return false;
    if (length > 0)
        std::memcpy(fresh, input, length);
    ReplaceOutput(fresh, length, output, outputLength);
    return true;
}

bool COPY_CODEC::Decode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength)
{
    // A copy is its own inverse.
    return Encode(input, length, output, outputLength);
}
