/*
 * Checks the codecs behind the DATA_CODEC interface: a stream cipher, a block scrambler and a
 * plain copy. Output arrays are allocated with new[], replaced by later calls through the same
 * pointer, and finally freed by the test. RC4 keeps a stream position between calls, so its tests
 * call Reset before they decode or compare again, while the scrambler gives the same result for
 * the same input without it. Apply wraps the allocating calls and NewCopy prepares arrays for the
 * in-place ones.
 */
#include "baselib/codecs/data_codec.h"

#include "baselib/debugtools/assert.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using BYTES = std::vector<uint8_t>;

// Turns pairs of hex digits into bytes and stops at the end or at a single leftover digit.
BYTES FromHex(const char* hex)
{
    BYTES out;
    for (const char* p = hex; p[0] != 0 && p[1] != 0; p += 2)
    {
        if (*p == ' ')
        {
            // One step back plus the loop's two steps forward skips exactly the space: in "b2 39"
            // the position goes from 2 to 1 and then to 3.
            --p;
            continue;
        }
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

BYTES FromText(const char* text)
{
    // The terminating zero is left out, so keys and texts have their visible length.
    return BYTES(text, text + std::strlen(text));
}

// Encodes or decodes through the codec, owning the output array.
BYTES Apply(DATA_CODEC& codec, const BYTES& in, bool encode = true)
{
    uint8_t* out = nullptr;
    // A start value that differs from the input lengths used, so a codec that never writes the
    // length fails the check below.
    size_t outLength = 99;
    const bool ok = encode ? codec.Encode(in.data(), in.size(), &out, &outLength)
                           : codec.Decode(in.data(), in.size(), &out, &outLength);
    EXPECT_TRUE(ok);
    EXPECT_EQ(outLength, in.size());
    // After a failure the range is empty, so neither out nor outLength is relied on.
    BYTES result(out, out + (ok ? outLength : 0));
    delete[] out;
    return result;
}

// Gives repeatable test bytes: equal lengths give equal data, and a shorter pattern is the start
// of a longer one. The first byte is 0xDC.
BYTES Pattern(size_t length)
{
    BYTES data(length);
    uint32_t x = 12345;
    for (auto& b : data)
    {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the lowest bits of such a generator repeat after very short
        // cycles.
        b = uint8_t(x >> 16);
    }
    return data;
}

// A caller's new[] array holding data.
uint8_t* NewCopy(const BYTES& data)
{
    // Even empty data gets one byte, so the in-place calls receive a real array.
    uint8_t* p = new uint8_t[data.empty() ? 1 : data.size()];
    if (!data.empty())
        std::memcpy(p, data.data(), data.size());
    return p;
}

} // namespace

// RFC 6229 key stream (zero plaintext) at offsets 0 and 16, and the classic
// text vectors; the stream must run on across calls.
TEST(Rc4Codec, PublishedVectors)
{
    struct CASE
    {
        const char* key;
        const char* at0;
        const char* at16;
    };
    const CASE cases[] = {
        {"0102030405", "b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97",
         "5248c4959014126a6e8a84f11d1a9e1c"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.key);
        const BYTES key = FromHex(c.key);
        RC4_CODEC codec(key.data(), key.size());
        // XOR with zero leaves the key stream itself as output, which can be compared with the
        // published bytes.
        const BYTES zeros(16, 0);
        EXPECT_EQ(Apply(codec, zeros), FromHex(c.at0));
        EXPECT_EQ(Apply(codec, zeros), FromHex(c.at16)); // continues the stream
        codec.Reset();
        EXPECT_EQ(Apply(codec, zeros), FromHex(c.at0));
    }

    struct TEXT_CASE
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const TEXT_CASE texts[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const TEXT_CASE& t : texts)
    {
        SCOPED_TRACE(t.key);
        const BYTES key = FromText(t.key);
        RC4_CODEC codec(key.data(), key.size());
        EXPECT_EQ(Apply(codec, FromText(t.plain)), FromHex(t.cipher));
        // Encoding moved the stream on; decoding needs the same key stream from its start.
        codec.Reset();
        EXPECT_EQ(Apply(codec, FromHex(t.cipher), false), FromText(t.plain));
    }
}

TEST(Rc4Codec, CopyTakesKeyNotPositionAndInPlaceRoundTrips)
{
    const BYTES key = FromText("some key");
    const BYTES data = Pattern(1000);
    RC4_CODEC a(key.data(), key.size());
    const BYTES first = Apply(a, data);
    const BYTES second = Apply(a, data);
    // The second call uses stream bytes 1000 to 1999, so equal input gives different output.
    EXPECT_NE(first, second);

    RC4_CODEC b(a); // starts from the key schedule, not from a's position
    EXPECT_EQ(Apply(b, data), first);

    uint8_t* buffer = NewCopy(data);
    a.Reset();
    ASSERT_TRUE(a.EncodeInPlace(&buffer, data.size()));
    EXPECT_EQ(BYTES(buffer, buffer + data.size()), first);
    a.Reset();
    ASSERT_TRUE(a.DecodeInPlace(&buffer, data.size()));
    EXPECT_EQ(BYTES(buffer, buffer + data.size()), data);
    delete[] buffer;
}

TEST(Rc4Codec, EmptyKeyIsRefused)
{
    // Takes in the assertion reports that the refused calls raise, so that the test can count them
    // at its end.
    ASSERTION_CAPTURE capture;
    RC4_CODEC codec(nullptr, 0);
    EXPECT_FALSE(codec.HasKey());
    const uint8_t key = 1;
    RC4_CODEC zeroLength(&key, 0);
    EXPECT_FALSE(zeroLength.HasKey());

    const BYTES data = Pattern(8);
    uint8_t* out = nullptr;
    size_t outLength = 0;
    EXPECT_FALSE(codec.Encode(data.data(), data.size(), &out, &outLength));
    EXPECT_EQ(out, nullptr);
    // A copy of a codec without a key has none either, so its Decode must fail too.
    RC4_CODEC copy(codec);
    EXPECT_FALSE(copy.Decode(data.data(), data.size(), &out, &outLength));
    EXPECT_GE(capture.Count(), 4u);
}

TEST(BlockScrambler, RoundTripsAcrossBlockBoundaries)
{
    BLOCK_SCRAMBLER scrambler;
    // The lengths sit on and beside the 16-byte and 4,096-byte edges. The last is 4,198,407 bytes:
    // 1,025 full blocks and a tail of 7.
    for (size_t length : {0, 1, 3, 15, 16, 17, 4095, 4096, 4097, 8191, 8192, 8193, 4096 * 1025 + 7})
    {
        SCOPED_TRACE(length);
        const BYTES data = Pattern(length);
        const BYTES encoded = Apply(scrambler, data);
        // An empty input equals its encoding, so a difference is demanded only from 16 bytes on.
        if (length >= 16)
        {
            EXPECT_NE(encoded, data);
        }
        EXPECT_EQ(Apply(scrambler, encoded, false), data);

        uint8_t* buffer = NewCopy(data);
        ASSERT_TRUE(scrambler.EncodeInPlace(&buffer, length));
        EXPECT_EQ(BYTES(buffer, buffer + length), encoded);
        ASSERT_TRUE(scrambler.DecodeInPlace(&buffer, length));
        EXPECT_EQ(BYTES(buffer, buffer + length), data);
        delete[] buffer;
    }
}

TEST(BlockScrambler, FirstBlockIsTableXorAndLaterBlocksUseTheSeed)
{
    const SCRAMBLE_TABLE& table = DefaultScrambleTable();
    BLOCK_SCRAMBLER scrambler;

    // Short data: a plain XOR with the start of the table, byte by byte.
    const BYTES shortData = Pattern(11);
    const BYTES shortEncoded = Apply(scrambler, shortData);
    // Table words are used lowest byte first: byte 6 is XORed with bits 16 to 23 of table[1].
    for (size_t n = 0; n < shortData.size(); ++n)
        EXPECT_EQ(shortEncoded[n], uint8_t(shortData[n] ^ (table[n / 4] >> (8 * (n % 4)))));

    // Block 1 depends on word 3 of the encoded block 0, and the first 4,096
    // bytes do not depend on later ones.
    BYTES data = Pattern(2 * 4096);
    const BYTES encoded = Apply(scrambler, data);
    // Byte 12 is the lowest byte of word 3, so this changes the seed for block 1.
    data[12] ^= 0x01;
    const BYTES changed = Apply(scrambler, data);
    EXPECT_NE(BYTES(encoded.begin() + 4096, encoded.end()), BYTES(changed.begin() + 4096, changed.end()));
    // Undoes the first change, so the next comparison shows the effect of byte 4096 alone.
    data[12] ^= 0x01;
    data[4096] ^= 0x80;
    const BYTES later = Apply(scrambler, data);
    EXPECT_EQ(BYTES(encoded.begin(), encoded.begin() + 4096), BYTES(later.begin(), later.begin() + 4096));

    // Word 0 of block 1 by the formula: (w + (1 + seed)) ^ T[1].
    auto word = [](const BYTES& b, size_t at)
    {
        // Builds the word lowest byte first, independent of the machine: 01 02 00 00 gives 0x0201.
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    // A fresh pattern is needed because data still carries the changed byte 4096, while encoded
    // came from the unchanged one.
    const BYTES plain = Pattern(2 * 4096);
    EXPECT_EQ(word(encoded, 4096), (word(plain, 4096) + 1u + word(encoded, 12)) ^ table[1]);

    // Another table gives another result and still round-trips.
    SCRAMBLE_TABLE other = table;
    other[0] ^= 0xFFu;
    BLOCK_SCRAMBLER otherScrambler(other);
    const BYTES otherEncoded = Apply(otherScrambler, plain);
    EXPECT_NE(otherEncoded, encoded);
    EXPECT_EQ(Apply(otherScrambler, otherEncoded, false), plain);
}

TEST(Codecs, OutputMayAliasInputAndOldOutputIsReplaced)
{
    const BYTES key = FromText("k");
    RC4_CODEC rc4(key.data(), key.size());
    BLOCK_SCRAMBLER scrambler;
    COPY_CODEC copy;
    DATA_CODEC* codecs[] = {&rc4, &scrambler, &copy};
    const BYTES data = Pattern(5000);
    for (DATA_CODEC* codec : codecs)
    {
        // Only the same stream position makes the RC4 results comparable, hence a Reset before
        // both runs.
        codec->Reset();
        const BYTES expected = Apply(*codec, data);
        codec->Reset();
        // The output pointer holds the input array itself.
        uint8_t* buffer = NewCopy(data);
        size_t length = data.size();
        // The codec has to finish reading the input before it frees or replaces the array, since
        // both are the same memory here.
        ASSERT_TRUE(codec->Encode(buffer, length, &buffer, &length));
        EXPECT_EQ(BYTES(buffer, buffer + length), expected);
        // An old output array of another size is freed (ASan reports a leak otherwise).
        ASSERT_TRUE(codec->Decode(data.data(), 3, &buffer, &length));
        EXPECT_EQ(length, 3u);
        delete[] buffer;
    }
    EXPECT_EQ(Apply(copy, data), data);
}

TEST(Codecs, BadArgumentsFailAndLeaveBuffersAlone)
{
    ASSERTION_CAPTURE capture;
    const BYTES key = FromText("k");
    RC4_CODEC rc4(key.data(), key.size());
    BLOCK_SCRAMBLER scrambler;
    COPY_CODEC copy;
    DATA_CODEC* codecs[] = {&rc4, &scrambler, &copy};
    const BYTES data = Pattern(8);
    for (DATA_CODEC* codec : codecs)
    {
        size_t length = 0;
        uint8_t* out = nullptr;
        // Four bad calls per codec: no output pointer, no length pointer, null data with a length
        // of 5, and no buffer address.
        EXPECT_FALSE(codec->Encode(data.data(), data.size(), nullptr, &length));
        EXPECT_FALSE(codec->Encode(data.data(), data.size(), &out, nullptr));
        EXPECT_FALSE(codec->Decode(nullptr, 5, &out, &length));
        EXPECT_EQ(out, nullptr);
        EXPECT_FALSE(codec->EncodeInPlace(nullptr, 4));

        // A null input is fine when there is nothing to read.
        ASSERT_TRUE(codec->Encode(nullptr, 0, &out, &length));
        EXPECT_EQ(length, 0u);
        delete[] out;
    }
    // A length whose padded copy would wrap around is refused before any read.
    uint8_t* buffer = NewCopy(data);
    uint8_t* const before = buffer;
    // Adding 2 to this length already wraps to 0. The array holds just 8 bytes, so the refusal
    // must come from the length alone.
    EXPECT_FALSE(scrambler.EncodeInPlace(&buffer, SIZE_MAX - 1));
    EXPECT_EQ(buffer, before);
    delete[] buffer;
    // Three codecs with four bad calls each, plus the oversized length, make 13.
    EXPECT_GE(capture.Count(), 13u);
}
