// Byte-buffer codecs behind one interface: the RC4 stream cipher, the
// library's block scrambler and a pass-through copy.
//
// Every codec turns an input buffer into a new array of the same length
// (Encode/Decode) or replaces a caller's array (EncodeInPlace/DecodeInPlace).
// Arrays handed in or out are new[] arrays; the codec frees the old one with
// delete[] only after the new one is complete, so the output may alias the
// input. A failure (null pointers, a key-less RC4 codec, a length that cannot
// be allocated) reports, returns false and leaves the caller's arrays alone.
//
// The scrambler is obfuscation with a fixed table, not encryption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class DATA_CODEC
{
public:
    virtual ~DATA_CODEC() = default;

    // Frees *output, sets it to a new array of length bytes holding the
    // encoded input and *outputLength to length.
    virtual bool Encode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) = 0;
    // Encode into a new array that replaces *buffer; *buffer is untouched on failure.
    virtual bool EncodeInPlace(uint8_t** buffer, size_t length);
    virtual bool Decode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) = 0;
    virtual bool DecodeInPlace(uint8_t** buffer, size_t length);
    // Back to the state right after construction.
    virtual void Reset() = 0;

protected:
    // Checks the arguments of Encode/Decode (reports what is wrong).
    static bool CheckArguments(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength);
    // Frees the old *output and hands out fresh.
    static void ReplaceOutput(uint8_t* fresh, size_t length, uint8_t** output, size_t* outputLength);
};

// The RC4 key schedule and stream; Encode and Decode are one operation and the
// key stream runs on from call to call until Reset.
class RC4_CODEC : public DATA_CODEC
{
public:
    // An empty key (or a null one) is refused with a report; such a codec
    // fails every Encode/Decode instead of producing a degenerate stream.
    RC4_CODEC(const uint8_t* key, size_t keyLength);
    // Takes the other codec's key, not its stream position.
    RC4_CODEC(const RC4_CODEC& other);
    RC4_CODEC& operator=(const RC4_CODEC&) = delete;

    bool Encode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) override;
    bool Decode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) override;
    void Reset() override;

    bool HasKey() const { return !mState.key.empty(); }

private:
    struct RC4_STATE
    {
        std::vector<uint8_t> key;
        uint8_t S[256] = {};
        uint8_t i = 0;
        uint8_t j = 0;
    };

    void Schedule();
    bool Crypt(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength);

    RC4_STATE mState;
};

// Number of 32-bit words in a scramble table.
inline constexpr size_t SCRAMBLE_TABLE_WORDS = 1024;
using SCRAMBLE_TABLE = std::array<uint32_t, SCRAMBLE_TABLE_WORDS>;

// The library's own scramble table, the scrambler's default.
const SCRAMBLE_TABLE& DefaultScrambleTable();

// Blocks of 4,096 bytes as little-endian 32-bit words: block 0 XORed with the
// table, later blocks also offset by the block number plus a seed taken from
// word 3 of the encoded block 0.
class BLOCK_SCRAMBLER : public DATA_CODEC
{
public:
    static constexpr size_t BLOCK_BYTES = 4096;

    // The table must outlive the scrambler; encoder and decoder need the same one.
    explicit BLOCK_SCRAMBLER(const SCRAMBLE_TABLE& table = DefaultScrambleTable()) : mTable(table) {}

    // Encodes when encode is true, decodes otherwise. The output array holds
    // length + 4 bytes (the last word is processed whole); *outputLength is length.
    bool Transform(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength, bool encode);

    bool Encode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) override;
    bool Decode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) override;
    void Reset() override {}

private:
    const SCRAMBLE_TABLE& mTable;
};

// Copies the input unchanged.
class COPY_CODEC : public DATA_CODEC
{
public:
    bool Encode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) override;
    bool Decode(const uint8_t* input, size_t length, uint8_t** output, size_t* outputLength) override;
    void Reset() override {}
};
