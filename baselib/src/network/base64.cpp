/*
 * Converts between raw bytes and Base64 text with '=' padding. Encoding turns three bytes into
 * four characters through kAlphabet; decoding maps characters back with Value and collects their
 * bits until a byte is full. Both buffer functions return malloc memory, which the caller must
 * free, unless the encoder was handed a buffer of its own. The string overloads wrap them and free
 * that memory themselves.
 */
#include "baselib/network/base64.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

bool IsBase64Char(char c)
{
    // The padding sign '=' has no value in the alphabet, so it gives false here although
    // Base64Decode accepts it.
    return c != 0 && Value(c) >= 0;
}

char* Base64Encode(const unsigned char* bytes, std::size_t count, std::size_t* outLength, char* output)
{
    const std::size_t length = Base64EncodedLength(count);
    // The text gets no terminating zero, so a caller finds its end only through outLength.
    if (output == nullptr)
        output = static_cast<char*>(std::malloc(length ? length : 1));
    if (output == nullptr)
        return nullptr;
    std::size_t o = 0, i = 0;
    // Tested as i + 2 < count because the unsigned count - 2 would wrap around for counts of 0 and
    // 1.
    for (; i + 2 < count; i += 3)
    {
        output[o++] = kAlphabet[bytes[i] >> 2];
        output[o++] = kAlphabet[((bytes[i] & 3) << 4) | (bytes[i + 1] >> 4)];
        output[o++] = kAlphabet[((bytes[i + 1] & 15) << 2) | (bytes[i + 2] >> 6)];
        output[o++] = kAlphabet[bytes[i + 2] & 63];
    }
    // One byte is left over: 0x4D (77) gives 77 >> 2 = 19, 'T', then (77 & 3) << 4 = 16, 'Q', so
    // the text is "TQ==".
    if (count - i == 1)
    {
        output[o++] = kAlphabet[bytes[i] >> 2];
        output[o++] = kAlphabet[(bytes[i] & 3) << 4];
        output[o++] = '=';
        output[o++] = '=';
    }
    else if (count - i == 2)
    {
        output[o++] = kAlphabet[bytes[i] >> 2];
        output[o++] = kAlphabet[((bytes[i] & 3) << 4) | (bytes[i + 1] >> 4)];
        output[o++] = kAlphabet[(bytes[i + 1] & 15) << 2];
        output[o++] = '=';
    }
    if (outLength)
        *outLength = o;
    return output;
}

unsigned char* Base64Decode(const char* text, std::size_t length, std::size_t* outLength)
{
    // Newlines are skipped only later, so they count towards the multiple of four.
    if (text == nullptr || length == 0 || length % 4 != 0)
        return nullptr;
    auto* output = static_cast<unsigned char*>(std::malloc(Base64DecodedLength(length)));
    if (output == nullptr)
        return nullptr;
    uint32_t bits = 0;
    int held = 0;
    std::size_t o = 0;
    for (std::size_t i = 0; i < length && text[i] != 0; ++i)
    {
        const char c = text[i];
        if (c == '=' || c == '\n')
            continue;
        const int v = Value(c);
        if (v < 0)
        {
            std::free(output);
            if (outLength)
                *outLength = 0;
            return nullptr;
        }
        // At most 12 bits are held, so what is shifted out at the top has been written already.
        // "TQ==" gives 19 and 16, together 1232; 1232 >> 4 is 77, and the four bits left over are
        // dropped.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8)
        {
            held -= 8;
            output[o++] = static_cast<unsigned char>((bits >> held) & 0xFF);
        }
    }
    if (outLength)
        *outLength = o;
    return output;
}

CSTRING Base64EncodeString(const unsigned char* bytes, std::size_t count)
{
    if (count == 0)
        return CSTRING();
    std::size_t length = 0;
    char* text = Base64Encode(bytes, count, &length);
    CSTRING result(text, static_cast<int>(length));
    std::free(text);
    return result;
}

CSTRING Base64EncodeString(const CSTRING& bytes)
{
    return Base64EncodeString(reinterpret_cast<const unsigned char*>(bytes.c_str()),
                              static_cast<std::size_t>(bytes.length()));
}

CSTRING Base64DecodeString(const char* text, std::size_t length)
{
    std::size_t n = 0;
    unsigned char* bytes = Base64Decode(text, length, &n);
    if (bytes == nullptr)
        return CSTRING();
    CSTRING result(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
    std::free(bytes);
    return result;
}

CSTRING Base64DecodeString(const CSTRING& text)
{
    return Base64DecodeString(text.c_str(), static_cast<std::size_t>(text.length()));
}
